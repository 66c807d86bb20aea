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

inline QString ConnectionLost(const QString& error) {
    return QStringLiteral("The connection to the database was lost; the job was stopped: ") +
           LogValue(error);
}

// A batch of the bulk load committed, as it happens, so that the log of a
// job that was killed says how far it came.
inline QString BatchCommitted(std::int64_t first, std::int64_t last, qint64 rows) {
    return QStringLiteral("Records/Lines: %1 to %2 (%3 row(s)) were committed")
        .arg(first)
        .arg(last)
        .arg(rows);
}

// The connection was lost while a batch's commit ran.
inline QString BatchOutcomeUnknown(std::int64_t first, std::int64_t last, qint64 rows,
                                   const QString& error) {
    return QStringLiteral(
               "Records/Lines: %1 to %2 (%3 row(s)): the commit got no answer, so "
               "whether they are in the table is not known: ")
               .arg(first)
               .arg(last)
               .arg(rows) +
           LogValue(error);
}

inline QString NoColumns(const QString& table) {
    return QStringLiteral("Table ") + table + QStringLiteral(" was not found or has no columns");
}

}  // namespace kestrava::msg
