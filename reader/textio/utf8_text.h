// UTF-8 decoded without the library's converter while the bytes are well
// formed: the loop the line readers and the byte splitters share, so both
// give the same characters and stop at the same bytes.
//
// Threading: pure functions of their arguments.
#pragma once

#include <QtGlobal>

namespace kestrava {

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

}  // namespace kestrava
