// The texts every database target module gives at the end of a job, or
// when the job cannot go on.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/log/log_value.h"

namespace kestrava::msg {

inline const QString kRolledBack = QStringLiteral("Transformation was rolled back");
inline const QString kExecutionFailed = QStringLiteral("Execution has failed");

inline QString RefusesWrites(const QString& error) {
    return QStringLiteral("The database refuses writes; the job was stopped: ") + LogValue(error);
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

// The savepoint or transaction around a failed piece of rows could not be
// undone, so which of its rows stayed is unknown.
inline QString ArrayNotUndone(const QString& error) {
    return QStringLiteral("The rows of a failed insert could not be rolled back; the job was "
                          "stopped: ") +
           LogValue(error);
}

// Why rows taken after a failure that ended the load were not sent.
inline constexpr char kLoadEnded[] = "the load had ended at an earlier failure";

// The loader thread failed in a way no database reports.
inline QString LoaderFailed(const QString& error) {
    return QStringLiteral("The loader failed; the job was stopped: ") + LogValue(error);
}

}  // namespace kestrava::msg
