// The texts of the job's expressions (filter, calculated and script fields).
//
// Threading: pure functions.
#pragma once

#include <QString>

namespace kestrava::msg {

inline QString CannotExecuteFilter(const QString& filter, const QString& cause) {
    return QStringLiteral("Cannot execute filter ") + filter + QStringLiteral(" ") + cause;
}
inline QString SourceFieldIndexOutOfRange(int index, int count) {
    return QStringLiteral("Source field index %1 is out of range: the job has %2 source field(s)")
        .arg(index)
        .arg(count);
}

}  // namespace kestrava::msg
