// Text on a listener's wire: the encoding a message names, else UTF-8 when
// the bytes are valid UTF-8, else the 8-bit code page byte for byte, so no
// byte is lost and nothing becomes "?".
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kestrava::listeners {

// How a text was decoded, so an answer can be encoded the same way.
struct TWireCodec {
    enum class Kind { Utf8, Ansi, Named } kind = Kind::Ansi;
    QByteArray name;  // Named: the decoder's name
};

// Decodes `bytes` with `charset` when it names an encoding the system knows,
// otherwise by the UTF-8 / code page rule. `used`, when given, gets the codec.
QString DecodeWireText(QByteArrayView bytes, QByteArrayView charset = {},
                       TWireCodec* used = nullptr);

// Encodes `text` as `codec` says; characters a named 8-bit encoding cannot
// hold fall back to UTF-8 for the whole text rather than to "?".
QByteArray EncodeWireText(const QString& text, const TWireCodec& codec);

// The character set an HL7 message names in MSH-18, as a decoder name
// ("8859/1" gives "ISO-8859-1", "UNICODE UTF-8" gives "UTF-8"); empty when
// the message names none or one this listener does not map.
QByteArray HL7Charset(QByteArrayView message);

}  // namespace kestrava::listeners
