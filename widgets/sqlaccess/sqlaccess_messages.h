// The texts of the access paths and of the query builder's Data page.
#pragma once

#include <QString>

namespace kestrava::shell::sqlmsg {

// The target must read on after "to", as the phrases of AccessTarget do.
inline QString CannotConnect(const QString& target, const QString& reason) {
    return QStringLiteral("Cannot connect to ") + target + QStringLiteral(": ") + reason;
}

inline QString NoSuchParameter(const QString& name) {
    return QStringLiteral("Parameter '%1' not found").arg(name);
}

inline constexpr char kCancelled[] = "Cancelled";
// For a job that throws something other than a std::exception, which brings no text along.
inline constexpr char kUnknownError[] = "The statement failed with an unknown error";
inline constexpr char kNoDatabase[] = "no database is named";

// The Data page.
inline constexpr char kNonSelect[] = "Cannot execute  Non-Select statement.";
inline constexpr char kExecuting[] = "Executing";
// 1 gives "1 record", 0 gives "0 records", and 12 with the limit reached gives "12 records (record
// limit reached)".
inline QString RecordsShown(qint64 rows, bool limitReached) {
    return QString::number(rows) +
           (rows == 1 ? QStringLiteral(" record") : QStringLiteral(" records")) +
           (limitReached ? QStringLiteral(" (record limit reached)") : QString());
}

}  // namespace kestrava::shell::sqlmsg
