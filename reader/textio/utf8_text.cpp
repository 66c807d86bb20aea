#include "reader/textio/utf8_text.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava {

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The ASCII bytes from `i` on, up to n, widened into `out`; returns their
// number. Reads and writes 16 at a time while `readable` allows.
qsizetype WidenAscii(const unsigned char* in, qsizetype n, qsizetype readable, qsizetype i,
                     char16_t* out) {
#if defined(__SSE2__)
    if (i + 16 <= readable) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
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

// The well-formed sequence of an ordinary character that starts at in[i]
// (not ASCII): its length, with its one or two units written to `out` and
// counted in `units`; 0 for anything else.
inline int Sequence(const unsigned char* in, qsizetype n, qsizetype i, char16_t* out, int& units) {
    const unsigned b = in[i];
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && IsContinuation(in[i + 1])) {
        out[0] = static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
        units = 1;
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && i + 2 < n && IsContinuation(in[i + 1]) &&
        IsContinuation(in[i + 2])) {
        const unsigned c = ((b & 0x0F) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3F);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        const bool special = (c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE || c == 0xFEFF;
        if (c < 0x800 || surrogate || special) {
            return 0;
        }
        out[0] = static_cast<char16_t>(c);
        units = 1;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && IsContinuation(in[i + 1]) &&
        IsContinuation(in[i + 2]) && IsContinuation(in[i + 3])) {
        const unsigned c = ((b & 0x07) << 18) | ((in[i + 1] & 0x3Fu) << 12) |
                           ((in[i + 2] & 0x3Fu) << 6) | (in[i + 3] & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE) {
            return 0;
        }
        out[0] = static_cast<char16_t>(0xD7C0 + (c >> 10));
        out[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        units = 2;
        return 4;
    }
    return 0;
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
        if (in[i] < 0x80) {
            continue;
        }
        int units = 0;
        const int length = Sequence(in, n, i, out, units);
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
        const int length = Sequence(in, n, i, units, count);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace kestrava
