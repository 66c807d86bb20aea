// The texts of the Oracle session.
#pragma once

#include <QString>

namespace kestrava::oramsg {

inline constexpr char kNoDriver[] = "no Oracle ODBC driver is installed";
inline constexpr char kNoPrivilegedLogon[] =
    "SYSDBA and SYSOPER logons are not available through ODBC";
inline constexpr char kNotLoggedOn[] = "Not logged on";
// Used for a row that failed although the driver left no diagnostic that could belong to it.
inline constexpr char kRowFailed[] = "the row failed without a message of the driver";
inline constexpr char kDirectPathNote[] =
    "ODBC has no direct path: the rows are loaded by array inserts with the APPEND_VALUES hint";

inline QString UndeclaredVariable(const QString& name) {
    return QStringLiteral("Variable ") + name + QStringLiteral(" is not declared");
}
// Raised when a declared variable has fewer values than there are rows to run. A null counts as a
// value and does not lead here.
inline QString UnboundVariable(const QString& name) {
    return QStringLiteral("Variable ") + name + QStringLiteral(" has no value");
}
inline QString BadValue(const QString& name, const QString& value) {
    return QStringLiteral("Variable ") + name + QStringLiteral(": the value \"") + value +
           QStringLiteral("\" does not fit its type");
}
// Raised while reading a block of rows, when the length the driver reports does not fit the buffer
// bound for the column.
inline QString ValueTooLong(const QString& column) {
    return QStringLiteral("A value of column ") + column +
           QStringLiteral(" is longer than the column's size");
}

}  // namespace kestrava::oramsg
