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

}  // namespace kestrava
