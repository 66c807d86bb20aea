/*
 * Turns bytes and integers into the text of an existing QString. AssignUtf8 first tries
 * AssignAscii, which checks and widens in one pass; when that meets a high byte, AsciiPrefix finds
 * where the plain part ends and the Qt decoder takes over from there. The block loops finish with
 * a last block that overlaps the one before, so inputs of at least one block need no loop over
 * single bytes.
 */
#include "reader/formats/row_text.h"

#include <QStringDecoder>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>

namespace kestrava::formats {

qsizetype AsciiPrefix(QByteArrayView bytes) {
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // Eight bytes at a time while none has its top bit set.
    const auto high = [p](qsizetype at) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, as the text may start at any address.
        std::memcpy(&word, p + at, 8);
        return word & 0x8080808080808080u;
    };
    for (; i + 8 <= n; i += 8) {
        if (const std::uint64_t h = high(i)) {
            // On a little-endian machine the lowest set bit belongs to the first high byte: for
            // byte 2 it is bit 23, and 23 / 8 = 2.
            return i + std::countr_zero(h) / 8;
        }
    }
    // The rest as the last eight bytes, which overlap those checked.
    if (n >= 8 && i < n) {
        // Shifts out the bytes already checked. With n = 13 and i = 8 the word starts at byte 5,
        // so 24 bits go and bit 0 belongs to byte 8.
        const std::uint64_t h = high(n - 8) >> ((i - (n - 8)) * 8);
        return h ? i + std::countr_zero(h) / 8 : n;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) {
        ++i;
    }
    return i;
}

namespace {

void Widen(char16_t* dst, const char* src, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        dst[i] = static_cast<unsigned char>(src[i]);
    }
}

}  // namespace

bool AssignAscii(QString& out, QByteArrayView bytes) {
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    SetSize(out, n);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
#ifdef __SSE2__
    // Sixteen bytes at a time, the last sixteen overlapping those before.
    if (n >= 16) {
        const __m128i zero = _mm_setzero_si128();
        const auto widen = [&](qsizetype at) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            if (_mm_movemask_epi8(b) != 0) {
                return false;
            }
            // Pairs each byte with a zero byte, so 0x61 becomes the character 0x0061.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_unpacklo_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 8), _mm_unpackhi_epi8(b, zero));
            return true;
        };
        for (qsizetype at = 0; at + 16 <= n; at += 16) {
            if (!widen(at)) {
                return false;
            }
        }
        // For n = 33 the loop covers bytes 0 to 31 and this call 17 to 32; writing the shared ones
        // twice gives the same characters.
        return n % 16 == 0 || widen(n - 16);
    }
    // Eight, and the last eight.
    if (n >= 8) {
        const __m128i zero = _mm_setzero_si128();
        const auto widen = [&](qsizetype at) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
            if ((_mm_movemask_epi8(b) & 0xFF) != 0) {
                return false;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_unpacklo_epi8(b, zero));
            return true;
        };
        // For n = 11 the blocks start at 0 and 3; for n = 8 they are the same block.
        return widen(0) && widen(n - 8);
    }
#endif
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b >= 0x80) {
            return false;
        }
        dst[i] = b;
    }
    return true;
}

void AssignUtf8(QString& out, QByteArrayView bytes) {
    if (AssignAscii(out, bytes)) {
        return;
    }
    const qsizetype n = bytes.size();
    const qsizetype ascii = AsciiPrefix(bytes);
    // A UTF-8 text never has more characters than bytes.
    SetSize(out, n);
    Widen(reinterpret_cast<char16_t*>(out.data()), bytes.data(), ascii);
    // Stateless, so a sequence cut off at the end becomes U+FFFD instead of being held back for
    // more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(out.data() + ascii, bytes.sliced(ascii));
    // Drops the unused room: "café" is five bytes but four characters.
    out.truncate(end - out.constData());
}

namespace {

template <typename U>
void AssignDigits(QString& out, U magnitude, bool negative) {
    // 24 is enough: the largest 64-bit value has 20 digits, and a negative one has at most 19 and
    // a sign.
    char16_t digits[24];
    int at = 24;
    // Runs at least once, so that 0 gives "0".
    do {
        digits[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        digits[--at] = u'-';
    }
    SetSize(out, 24 - at);
    std::memcpy(static_cast<void*>(out.data()), digits + at, size_t(24 - at) * sizeof(char16_t));
}

}  // namespace

void AssignNumber(QString& out, std::int64_t value) {
    const bool negative = value < 0;
    // Negated as unsigned, because the smallest value has no positive counterpart: it becomes
    // 9223372036854775808.
    AssignDigits(out, negative ? 0 - static_cast<std::uint64_t>(value) : std::uint64_t(value),
                 negative);
}

void AssignNumber(QString& out, std::uint64_t value) {
    AssignDigits(out, value, false);
}

}  // namespace kestrava::formats
