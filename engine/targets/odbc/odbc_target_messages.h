// The texts of the ODBC target module.
#pragma once

#include <QString>

namespace kestrava::msg {

inline const QString kRolledBack = QStringLiteral("Transformation was rolled back");
inline const QString kNoRowMatched =
    QStringLiteral("No row with the key values was found; record rejected");

inline QString CannotGetFields(const QString& table, const QString& error) {
    return QStringLiteral("Cannot get list of fields for table ") + table +
           QStringLiteral(" Error: ") + error;
}
inline QString RecordFailed(std::int32_t record, const QString& error) {
    return QStringLiteral("Record/Line: %1 ").arg(record) + error;
}

}  // namespace kestrava::msg
