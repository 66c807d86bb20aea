// The texts of the SQL Server bulk-copy target module.
#pragma once

#include <QString>

#include "engine/log/log_value.h"

namespace kestrava::msg {

// The error is joined as it comes, while the three texts below put theirs through LogValue.
inline QString SqlServerConnectFailed(const QString& error) {
    return QStringLiteral("Failed to Connect to Sql Server: ") + error;
}
// Field name and error go through LogValue separately, so the label and the single space between
// them are all that is added here.
inline QString BcpBindFailed(const QString& field, const QString& error) {
    return QStringLiteral("bcp_bind Failed. Field:") + LogValue(field) + QStringLiteral(" ") +
           LogValue(error);
}
inline QString BcpSendRowFailed(const QString& error) {
    return QStringLiteral("bcp_sendrow failed: ") + LogValue(error);
}
inline QString BcpBatchFailed(const QString& error) {
    return QStringLiteral("bcp_batch failed: ") + LogValue(error);
}

}  // namespace kestrava::msg
