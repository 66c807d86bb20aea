// UTF-8 decoded without the library's converter while the bytes are well
// formed: the loop the line readers and the byte splitters share, so both
// give the same characters and stop at the same bytes.
//
// Threading: pure functions of their arguments.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace kestrava {

inline bool IsUtf8Continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The well-formed sequence of an ordinary character that starts at in[i]
// (not ASCII), within in[0, n): its length, with its one or two units written to `out` and
// counted in `units`; 0 for anything else.
[[gnu::always_inline]] inline int Utf8Sequence(const unsigned char* in, qsizetype n, qsizetype i,
                                               char16_t* out, int& units) {
    const unsigned b = in[i];
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && IsUtf8Continuation(in[i + 1])) {
        out[0] = static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
        units = 1;
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && i + 2 < n && IsUtf8Continuation(in[i + 1]) &&
        IsUtf8Continuation(in[i + 2])) {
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
    if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && IsUtf8Continuation(in[i + 1]) &&
        IsUtf8Continuation(in[i + 2]) && IsUtf8Continuation(in[i + 3])) {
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

// Decodes in[i, n) into `out` while the bytes are ASCII or well-formed
// sequences of ordinary characters; stops at the first byte that starts
// anything else (a malformed or cut sequence, a byte-order mark, a
// non-character), which the converter then decides. `out` must hold n - i
// units: it never runs ahead of the input, though it may write up to 16
// units ahead of what it returns within that room.
void DecodeWellFormedUtf8(const unsigned char* in, qsizetype n, qsizetype& i, char16_t*& out);

// The same, for a value inside a longer text: it may read the bytes up to
// in[readable) (readable >= n) and write up to 16 units beyond the n - i it
// may decode to, so short runs of ASCII are widened in wide steps too.
void DecodeWellFormedUtf8(const unsigned char* in, qsizetype n, qsizetype readable, qsizetype& i,
                          char16_t*& out);

// Whether DecodeWellFormedUtf8 takes all of in[0, n).
bool IsWellFormedUtf8(const unsigned char* in, qsizetype n);

// A line's bytes decoded as the line reader decodes them, into `line`'s own
// buffer: well-formed runs by DecodeWellFormedUtf8, the rest by `converter`
// (stateless UTF-8 that keeps a byte-order mark as a character), with the
// result it gives for the whole line. Returns whether the converter met
// bytes it replaced.
bool DecodeUtf8Line(QString& line, QByteArrayView bytes, QStringDecoder& converter);

}  // namespace kestrava
