// The texts of field validation. Users and log-scanning tools read them; the
// two blanks in " for  field " are part of the format.
//
// Threading: pure functions.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/log/log_value.h"

namespace kestrava::msg {

inline QString TooLong(const QString& value, const QString& field) {
    return QStringLiteral("Value '") + value + QStringLiteral("' is too long for field ") + field;
}
inline QString TooBig(const QString& value, const QString& dataType, const QString& field) {
    return QStringLiteral("Value '") + value + QStringLiteral("' is too big for type ") + dataType +
           QStringLiteral(" for  field ") + field;
}
// A decimal with more digits before or after the point than its column holds;
// `type` with its precision and scale where known ("NUMERIC(10,2)").
inline QString DoesNotFit(const QString& value, const QString& type, const QString& field) {
    return QStringLiteral("Value '") + value + QStringLiteral("' does not fit type ") + type +
           QStringLiteral(" for  field ") + field;
}
inline QString MandatoryMissing(const QString& field) {
    return QStringLiteral("Mandatory field ") + field + QStringLiteral(" is missing");
}
// The start of every line that rejects a row for one of its fields; `rest`
// quotes the value, so it is escaped.
inline QString RecordRejectedField(std::int64_t recNo, const QString& rest) {
    return QStringLiteral("Record/Line:") + QString::number(recNo) +
           QStringLiteral(" Record Rejected: Field: ") + LogValue(rest);
}

}  // namespace kestrava::msg
