// The texts of the database-layer target module.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/log/log_value.h"

namespace kestrava::msg {

inline QString NotBytes(const QString& field) {
    return field + QStringLiteral(" Message: the value holds characters that are not bytes");
}

// A batch of the bulk load failed; none of its rows stayed in the table.
inline QString BatchFailed(std::int32_t first, std::int32_t last, qint64 rows,
                           const QString& error) {
    return QStringLiteral("Records/Lines: %1 to %2 (%3 row(s)) were not loaded: ")
               .arg(first)
               .arg(last)
               .arg(rows) +
           LogValue(error);
}

// Why rows taken after a failure that ended the load were not sent.
inline constexpr char kLoadEnded[] = "the load had ended at an earlier failed batch";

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

// The loader thread failed in a way no database reports.
inline QString LoaderFailed(const QString& error) {
    return QStringLiteral("The loader failed; the job was stopped: ") + LogValue(error);
}

inline QString NoColumns(const QString& table) {
    return QStringLiteral("Table ") + table + QStringLiteral(" was not found or has no columns");
}

}  // namespace kestrava::msg
