// The texts of the database-layer target module.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/log/log_value.h"

namespace kestrava::msg {

inline QString NotBytes(const QString& field) {
    return field + QStringLiteral(" Message: the value holds characters that are not bytes");
}

// Why a job stops at once.
inline QString NoRoomLeft(const QString& error) {
    return QStringLiteral("The database has no room left; the job was stopped: ") + LogValue(error);
}
inline QString TransactionEnded(const QString& error) {
    return QStringLiteral(
               "The database ended the job's transaction by itself; the job was stopped: ") +
           LogValue(error);
}
inline QString TransactionFailed(const QString& error) {
    return QStringLiteral(
               "The database takes no more statements in the job's transaction after a failure; "
               "the job was stopped: ") +
           LogValue(error);
}

inline QString NoColumns(const QString& table) {
    return QStringLiteral("Table ") + table + QStringLiteral(" was not found or has no columns");
}

}  // namespace kestrava::msg
