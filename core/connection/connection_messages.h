// The message texts of the connection records' readers.
#pragma once

#include <QString>

namespace kestrava::connection_messages {

// A stored number outside the range of the field it is read into.
inline QString NotAValidValue(const QString& text, const char* field) {
    return QStringLiteral("'%1' is not a valid value of %2").arg(text, QLatin1String(field));
}

}  // namespace kestrava::connection_messages
