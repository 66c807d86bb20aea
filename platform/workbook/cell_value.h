// The value of one workbook cell as the reader hands it out, and the plain
// texts of Boolean and error values.
//
// Plain data; safe to copy between threads.
#pragma once

#include <QString>

namespace kestrava::workbook {

enum class CellKind {
    kEmpty,     // a cell the file holds without a value (formatted but blank)
    kNumber,    // `number`
    kDateTime,  // `number` as rtl::TDateTime (days since 1899-12-30)
    kText,      // `text`
    kBoolean,   // `boolean`
    kError,     // `text`: the error as the application writes it ("#DIV/0!")
};

struct CellValue {
    CellKind kind = CellKind::kEmpty;
    // The value is the last computed result of a formula; kEmpty when the file
    // keeps no result for it.
    bool formula = false;
    bool boolean = false;
    double number = 0;
    // kDateTime of a workbook in the 1904 date system: its serials, which
    // durations and the sign of a value are, count from 1904-01-01.
    bool date1904 = false;
    QString text;
};

// "TRUE" and "FALSE".
QString BooleanText(bool value);

}  // namespace kestrava::workbook
