// The texts of the Oracle target module.
#pragma once

#include <QString>

namespace kestrava::msg {

inline constexpr char kOracleBlobsArrayInsert[] =
    "Target table has blobs using array insert, BatchSize=1";

inline QString OracleNoFields(const QString& table) {
    return QStringLiteral("Cannot get list of fields for table ") + table;
}

inline QString OracleNoLoaderColumn(const QString& field) {
    return QStringLiteral("The direct path loader has no column ") + field;
}

// One failed row of an array batch or loader buffer: Oracle's code and
// message.
inline QString OracleRowError(int code, const QString& message) {
    return QString::number(code) + u' ' + message;
}

}  // namespace kestrava::msg
