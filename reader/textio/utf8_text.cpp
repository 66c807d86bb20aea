/*
 * Turns UTF-8 bytes into UTF-16 units by alternating wide steps over ASCII with single sequences
 * checked by Utf8Sequence. The input index and the output pointer advance together and stay at the
 * first byte not taken, which is where DecodeUtf8Line hands the rest to the converter.
 * IsWellFormedUtf8 makes the same walk without output, so both must go on accepting the same
 * sequences.
 */
#include "reader/textio/utf8_text.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava {

namespace {

// The ASCII bytes from `i` on, up to n, widened into `out`; returns their
// number. Reads and writes 16 at a time while `readable` allows.
qsizetype WidenAscii(const unsigned char* in, qsizetype n, qsizetype readable, qsizetype i,
                     char16_t* out) {
#if defined(__SSE2__)
    if (i + 16 <= readable) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i zero = _mm_setzero_si128();
        // Interleaving with zero bytes makes 16 units of 16 bytes. All are stored even if fewer
        // count; the caller's next write covers the surplus.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        // The lowest set bit is the first byte beyond ASCII: for "abc" followed by C3 it is bit 3,
        // so 3 units count. The minimum cuts off bytes read past n, and a zero mask is kept from
        // __builtin_ctz, which is undefined for it.
        return std::min<qsizetype>(high == 0 ? 16 : __builtin_ctz(high), n - i);
    }
#else
    (void)readable;
#endif
    qsizetype k = 0;
    while (i + k < n && in[i + k] < 0x80) {
        out[k] = in[i + k];
        ++k;
    }
    return k;
}

}  // namespace

void DecodeWellFormedUtf8(const unsigned char* in, qsizetype n, qsizetype& i, char16_t*& out) {
    DecodeWellFormedUtf8(in, n, n, i, out);
}

void DecodeWellFormedUtf8(const unsigned char* in, qsizetype n, qsizetype readable, qsizetype& i,
                          char16_t*& out) {
    while (i < n) {
        const qsizetype ascii = WidenAscii(in, n, readable, i, out);
        i += ascii;
        out += ascii;
        if (i == n) {
            return;
        }
        // A wide step takes at most 16 bytes, so a longer ASCII run comes back here; Utf8Sequence
        // would refuse its next byte and end the decoding.
        if (in[i] < 0x80) {
            continue;
        }
        int units = 0;
        const int length = Utf8Sequence(in, n, i, out, units);
        if (length == 0) {
            return;
        }
        i += length;
        out += units;
    }
}

bool IsWellFormedUtf8(const unsigned char* in, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (i + 16 <= n) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            if (high == 0) {
                i += 16;
                continue;
            }
            i += __builtin_ctz(high);
        }
#endif
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        char16_t units[2];
        int count = 0;
        const int length = Utf8Sequence(in, n, i, units, count);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

bool DecodeUtf8Line(QString& line, QByteArrayView bytes, QStringDecoder& converter) {
    // Straight into the line's own buffer: no UTF-8 byte gives more than one
    // UTF-16 unit.
    const qsizetype n = bytes.size();
    // A line of the same length that shares its data with no other string is written over in
    // place.
    if (n != line.size() || !line.isDetached()) {
        line.resize(n);
    }
    char16_t* const begin = reinterpret_cast<char16_t*>(line.data());
    char16_t* out = begin;
    qsizetype i = 0;
    DecodeWellFormedUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), n, i, out);
    if (i == n) {
        // Longer sequences give fewer units than bytes: C3 A9 is two bytes but one unit.
        if (out - begin != n) {
            line.resize(out - begin);
        }
        return false;
    }
    // The converter takes over at the first byte the fast loop leaves, with
    // the same result it gives for the whole line.
    QChar* const end = converter.appendToBuffer(reinterpret_cast<QChar*>(out), bytes.sliced(i));
    line.resize(end - line.constData());
    const bool invalid = converter.hasError();
    // Without the reset the error would still be reported for the next line.
    if (invalid) {
        converter.resetState();
    }
    return invalid;
}

}  // namespace kestrava
