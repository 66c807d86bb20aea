// Filling a row's value texts in place: a row's strings keep their buffers
// from record to record, so once they have grown a record costs no
// allocation. A string that someone else shares is detached first, as any
// change of it would.
//
// Thread-safe: pure functions of their arguments.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <cstring>

namespace kestrava::formats {

// `out` becomes the UTF-8 text of `bytes` (invalid sequences as U+FFFD).
void AssignUtf8(QString& out, QByteArrayView bytes);
// The count of ASCII bytes `bytes` starts with.
qsizetype AsciiPrefix(QByteArrayView bytes);
// When every byte is ASCII: `out` becomes their characters and the answer
// is true; else `out` may hold anything and the answer is false.
bool AssignAscii(QString& out, QByteArrayView bytes);

// Sized to `n` characters, without a call when it is already so.
inline void SetSize(QString& out, qsizetype n) {
    if (out.size() != n || !out.isDetached()) {
        out.resize(n);
    }
}

// `out` becomes a copy of `text`'s characters in its own buffer.
inline void AssignChars(QString& out, QStringView text) {
    const qsizetype n = text.size();
    SetSize(out, n);
    auto* to = reinterpret_cast<char*>(out.data());
    const auto* from = reinterpret_cast<const char*>(text.data());
    const size_t bytes = size_t(n) * sizeof(QChar);
    // Short texts by two overlapping moves of eight bytes, not a call.
    if (bytes >= 8 && bytes <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + bytes - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + bytes - 8, &tail, 8);
    } else if (bytes > 0) {
        std::memcpy(to, from, bytes);
    }
}

// `out` becomes the decimal text of `value`.
void AssignNumber(QString& out, std::int64_t value);
void AssignNumber(QString& out, std::uint64_t value);

}  // namespace kestrava::formats
