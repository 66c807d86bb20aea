// The texts of the ODBC target module.
#pragma once

#include <QString>
#include <cstddef>

#include "engine/engine_messages.h"
#include "engine/log/log_value.h"

namespace kestrava::msg {

inline QString CannotGetFields(const QString& table, const QString& error) {
    return QStringLiteral("Cannot get list of fields for table ") + table +
           QStringLiteral(" Error: ") + error;
}

inline QString OdbcConnectFailed(const QString& error) {
    return QStringLiteral("Failed to Connect : ") + error;
}

inline QString TooFewDescriptions(std::size_t described, std::size_t fields) {
    return QStringLiteral("%1 columns or parameters described for %2 fields")
        .arg(described)
        .arg(fields);
}

// The savepoint or transaction around a failed array could not be undone,
// so which of its rows stayed is unknown.
inline QString ArrayNotUndone(const QString& error) {
    return QStringLiteral("The rows of a failed insert could not be rolled back; the job was "
                          "stopped: ") +
           LogValue(error);
}

}  // namespace kestrava::msg
