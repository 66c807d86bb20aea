#include "reader/textio/ansi_text.h"

#include <QByteArray>

namespace kestrava::AnsiText {

namespace {

// Windows-1252; the five bytes it leaves undefined map to the C1 controls of
// the same value so that every byte survives a round trip.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t ToUnicode(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

char FromUnicode(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
        return static_cast<char>(u);
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == u) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

}  // namespace

QString Decode(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    QChar* dest = out.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size; ++i) {
        dest[i] = QChar(ToUnicode(bytes[i]));
    }
    return out;
}

qsizetype EncodeInto(const QChar* units, qsizetype count, char* out) {
    qsizetype written = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t u = units[i].unicode();
        // One question mark for a whole surrogate pair, as for any other
        // character outside the code page.
        if (QChar::isHighSurrogate(u) && i + 1 < count && units[i + 1].isLowSurrogate()) {
            ++i;
        }
        out[written++] = FromUnicode(u);
    }
    return written;
}

QByteArray Encode(const QString& value) {
    QByteArray out(value.size(), Qt::Uninitialized);
    out.truncate(EncodeInto(value.constData(), value.size(), out.data()));
    return out;
}

}  // namespace kestrava::AnsiText
