// The texts of the ODBC target module.
#pragma once

#include <QString>
#include <cstddef>

#include "engine/engine_messages.h"
#include "engine/log/log_value.h"

namespace kestrava::msg {

// Joined with + rather than arg(), so a percent sign in the table name or the driver's error stays
// as it is.
inline QString CannotGetFields(const QString& table, const QString& error) {
    return QStringLiteral("Cannot get list of fields for table ") + table +
           QStringLiteral(" Error: ") + error;
}

inline QString OdbcConnectFailed(const QString& error) {
    return QStringLiteral("Failed to Connect : ") + error;
}

// Each arg() fills the lowest marker left, so the order of the calls matters: 3 and 4 give "3
// columns or parameters described for 4 fields".
inline QString TooFewDescriptions(std::size_t described, std::size_t fields) {
    return QStringLiteral("%1 columns or parameters described for %2 fields")
        .arg(described)
        .arg(fields);
}

}  // namespace kestrava::msg
