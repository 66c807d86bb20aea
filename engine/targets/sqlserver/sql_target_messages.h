// The texts of the SQL Server bulk-copy target module.
#pragma once

#include <QString>

namespace kestrava::msg {

inline QString SqlServerConnectFailed(const QString& error) {
    return QStringLiteral("Failed to Connect to Sql Server: ") + error;
}
inline QString BcpBindFailed(const QString& field, const QString& error) {
    return QStringLiteral("bcp_bind Failed. Field:") + field + QStringLiteral(" ") + error;
}
inline QString BcpSendRowFailed(const QString& error) {
    return QStringLiteral("bcp_sendrow failed: ") + error;
}
inline QString BcpBatchFailed(const QString& error) {
    return QStringLiteral("bcp_batch failed: ") + error;
}

}  // namespace kestrava::msg
