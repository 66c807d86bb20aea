// Copying a value into a string that is written again for every row.
//
// Threading: a pure function of its arguments.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>

namespace kestrava {

// Copies n UTF-16 units; below a few units a library call costs more than
// the copy.
inline void CopyChars(QChar* to, const QChar* from, qsizetype n) {
    if (n <= 4) {
        for (qsizetype i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    } else {
        std::memcpy(to, from, static_cast<size_t>(n) * sizeof(QChar));
    }
}

// Makes `to` hold the characters of `from` in a buffer of its own. The buffer
// `to` already has is reused when nobody shares it and it is large enough, so
// a value copied row after row allocates only when it grows, and the source's
// buffer is never shared (which would make its next write allocate). `from`
// must not point into `to`.
inline void CopyText(QString& to, QStringView from) {
    const qsizetype n = from.size();
    if (n != to.size() || !to.isDetached()) {
        to.resize(n);
    }
    if (n > 0) {
        CopyChars(to.data(), from.data(), n);
    }
}

// CopyText of QString::number(n).
inline void CopyNumber(QString& to, std::int64_t n) {
    char16_t digits[20];
    char16_t* const end = digits + 20;
    char16_t* p = end;
    // Negated as unsigned, so the smallest value has its digits too.
    std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    do {
        *--p = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0) {
        to.resize(end - p + 1);
        QChar* out = to.data();
        *out++ = u'-';
        CopyChars(out, reinterpret_cast<const QChar*>(p), end - p);
    } else {
        CopyText(to, QStringView(p, end - p));
    }
}

}  // namespace kestrava
