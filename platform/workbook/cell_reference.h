// A1-style cell references and the sheet areas that named ranges cover.
//
// Pure functions; thread-safe.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace kestrava::workbook {

// The largest row and column a workbook can hold.
inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxCol = 16384;

// Positions count from 1.
struct CellReference {
    int row = 0;
    int col = 0;
    friend bool operator==(const CellReference&, const CellReference&) = default;
};

// Column letters (any case) and a row number, each optionally marked
// absolute with "$": "B3", "$AA$10". Nothing else may surround them. Empty
// for a malformed reference or one beyond kMaxRow or kMaxCol.
std::optional<CellReference> ParseCellReference(QStringView text);

// The column of letters "A" to "XFD"; 0 for anything else.
int ColumnNumber(QStringView letters);

// "B3" for row 3, column 2 (both from 1).
QString CellName(int row, int col);

// A rectangle of one sheet, as written in a defined name: a sheet name
// (quoted with ' when needed, '' standing for one quote), "!", and a cell,
// a range of cells, whole columns ("$B:$D") or whole rows ("$3:$5").
struct SheetArea {
    QString sheet;
    CellReference first;
    CellReference last;
};
std::optional<SheetArea> ParseSheetArea(QStringView text);

}  // namespace kestrava::workbook
