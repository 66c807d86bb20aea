/*
 * Converts between wire bytes and text, and finds the character set an HL7 message names.
 * DecodeWireText tries the named charset, then strict UTF-8, then the code page, and reports its
 * choice as a TWireCodec. EncodeWireText takes that codec to answer in the same encoding and turns
 * to UTF-8 when the text does not fit it.
 */
#include "reader/sources/listeners/wire_text.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/rtl/ansi_code_page.h"

namespace kestrava::listeners {

namespace {

bool IsUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to a QString, so hasError means nothing
    // before this line. Stateless makes a sequence cut off at the end an error too.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace

QString DecodeWireText(QByteArrayView bytes, QByteArrayView charset, TWireCodec* used) {
    TWireCodec codec;
    QString text;
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toByteArray().constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            text = decoder.decode(bytes);
            // Bytes that are invalid in the named charset drop this text, and the rule below
            // decodes them afresh.
            if (!decoder.hasError()) {
                codec = {TWireCodec::Kind::Named, charset.toByteArray()};
                if (used != nullptr) {
                    *used = codec;
                }
                return text;
            }
        }
    }
    if (IsUtf8(bytes)) {
        codec.kind = TWireCodec::Kind::Utf8;
        text = QString::fromUtf8(bytes);
    } else {
        codec.kind = TWireCodec::Kind::Ansi;
        text = rtl::AnsiToString(bytes);
    }
    if (used != nullptr) {
        *used = codec;
    }
    return text;
}

QByteArray EncodeWireText(const QString& text, const TWireCodec& codec) {
    switch (codec.kind) {
        case TWireCodec::Kind::Named: {
            QStringEncoder encoder(codec.name.constData(), QStringEncoder::Flag::Stateless);
            if (encoder.isValid()) {
                QByteArray bytes = encoder.encode(text);
                if (!encoder.hasError()) {
                    return bytes;
                }
            }
            return text.toUtf8();
        }
        case TWireCodec::Kind::Utf8:
            return text.toUtf8();
        case TWireCodec::Kind::Ansi: {
            qint64 replaced = 0;
            QByteArray bytes = rtl::StringToAnsi(text, &replaced);
            // One character the code page cannot hold switches the whole answer to UTF-8.
            return replaced == 0 ? bytes : text.toUtf8();
        }
    }
    return text.toUtf8();
}

QByteArray HL7Charset(QByteArrayView message) {
    const qsizetype start = message.indexOf("MSH");
    if (start < 0 || start + 3 >= message.size()) {
        return {};
    }
    // Only the MSH segment is split, as segments end with CR.
    qsizetype end = message.indexOf('\r', start);
    if (end < 0) {
        end = message.size();
    }
    const char separator = message[start + 3];
    const QList<QByteArray> fields =
        message.sliced(start, end - start).toByteArray().split(separator);
    // MSH-1 is the separator itself, so MSH-n is field n - 1.
    if (fields.size() < 18) {
        return {};
    }
    QByteArray name = fields[17];
    // MSH-2 starts with the component separator, so with "^" a field "8859/1^x" is cut to
    // "8859/1".
    if (fields[1].size() > 0) {
        const qsizetype component = name.indexOf(fields[1][0]);
        if (component >= 0) {
            name.truncate(component);
        }
    }
    name = name.trimmed().toUpper();
    if (name.startsWith("8859/")) {
        return "ISO-8859-" + name.mid(5);
    }
    if (name == "UNICODE UTF-8" || name == "UNICODE") {
        return "UTF-8";
    }
    return {};
}

}  // namespace kestrava::listeners
