// The texts of the database-layer target module.
#pragma once

#include <QString>

namespace kestrava::msg {

inline const QString kExecutionFailed = QStringLiteral("Execution has failed");
inline const QString kProceduresNotSupported =
    QStringLiteral("Stored procedure targets are not supported for this target type");

inline QString NoColumns(const QString& table) {
    return QStringLiteral("Table ") + table + QStringLiteral(" was not found or has no columns");
}

}  // namespace kestrava::msg
