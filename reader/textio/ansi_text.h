// AnsiText: the 8-bit text of the process's ANSI code page, as the text
// reader decodes it and the text writer encodes it.
//
// Threading: stateless; safe from any thread.
#pragma once

#include <QString>

namespace kestrava::AnsiText {

// Decodes `size` bytes; every byte maps to one character.
QString Decode(const char* data, qsizetype size);
// Encodes `count` units into `out` (room for `count` bytes); characters the
// code page lacks become '?'. Returns the bytes written.
qsizetype EncodeInto(const QChar* units, qsizetype count, char* out);
QByteArray Encode(const QString& value);

}  // namespace kestrava::AnsiText
