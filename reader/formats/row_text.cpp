#include "reader/formats/row_text.h"

#include <QStringDecoder>
#include <cstring>

namespace kestrava::formats {

void AssignUtf8(QString& out, QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype ascii = 0;
    while (ascii < n && p[ascii] < 0x80) {
        ++ascii;
    }
    // A UTF-8 text never has more characters than bytes.
    out.resize(n);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < ascii; ++i) {
        dst[i] = p[i];
    }
    if (ascii == n) {
        return;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QChar* end =
        decoder.appendToBuffer(out.data() + ascii, bytes.sliced(ascii));
    out.truncate(end - out.constData());
}

namespace {

template <typename U>
void AssignDigits(QString& out, U magnitude, bool negative) {
    char16_t digits[24];
    int at = 24;
    do {
        digits[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        digits[--at] = u'-';
    }
    out.resize(24 - at);
    std::memcpy(static_cast<void*>(out.data()), digits + at, size_t(24 - at) * sizeof(char16_t));
}

}  // namespace

void AssignNumber(QString& out, std::int64_t value) {
    const bool negative = value < 0;
    AssignDigits(out, negative ? 0 - static_cast<std::uint64_t>(value) : std::uint64_t(value),
                 negative);
}

void AssignNumber(QString& out, std::uint64_t value) {
    AssignDigits(out, value, false);
}

}  // namespace kestrava::formats
