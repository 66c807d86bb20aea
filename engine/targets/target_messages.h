// The texts every database target module gives at the end of a job.
#pragma once

#include <QString>

namespace kestrava::msg {

inline const QString kRolledBack = QStringLiteral("Transformation was rolled back");
inline const QString kExecutionFailed = QStringLiteral("Execution has failed");

}  // namespace kestrava::msg
