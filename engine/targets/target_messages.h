// The texts every database target module gives at the end of a job, or
// when the job cannot go on.
#pragma once

#include <QString>

#include "engine/log/log_value.h"

namespace kestrava::msg {

inline const QString kRolledBack = QStringLiteral("Transformation was rolled back");
inline const QString kExecutionFailed = QStringLiteral("Execution has failed");

inline QString RefusesWrites(const QString& error) {
    return QStringLiteral("The database refuses writes; the job was stopped: ") + LogValue(error);
}

}  // namespace kestrava::msg
