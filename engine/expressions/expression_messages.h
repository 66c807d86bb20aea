// The texts of the job's expressions (filter, calculated and script fields).
//
// Threading: pure functions.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/log/log_value.h"

namespace kestrava::msg {

inline QString CannotExecuteFilter(const QString& filter, const QString& cause) {
    return QStringLiteral("Cannot execute filter ") + LogExcerpt(filter) + QStringLiteral(" ") +
           cause;
}
// The filter as its user wrote it and the record it failed for.
inline QString CannotExecuteFilterAt(const QString& filter, std::int64_t record,
                                     const QString& cause) {
    return QStringLiteral("Cannot execute filter ") + LogExcerpt(filter) +
           QStringLiteral(" at Record/Line:%1 ").arg(record) + cause;
}
// A calculated field or the filter that does not parse; `reason` names the
// place in the text as the script writes it.
inline QString CannotCompileCalculation(const QString& field, const QString& reason) {
    return QStringLiteral("The calculation of field %1 can't be compiled: %2").arg(field, reason);
}
inline QString CannotCompileFilter(const QString& reason) {
    return QStringLiteral("The filter can't be compiled: %1").arg(reason);
}
inline QString SourceFieldIndexOutOfRange(int index, int count) {
    return QStringLiteral("Source field index %1 is out of range: the job has %2 source field(s)")
        .arg(index)
        .arg(count);
}

}  // namespace kestrava::msg
