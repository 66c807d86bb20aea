#include "core/tools/text_buffer.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/string_room.h"

namespace kestrava {

// Most values are a few characters long, and the library's copy costs more
// than the copy (measured: a host job of a million rows took 1.7 times as
// long with it from 5 units on), so short ones are copied here: eight units
// at a time where the processor has the instructions, and below eight as
// two overlapping loads of the first and last units.
void CopyChars(QChar* to, const QChar* from, qsizetype n) {
    if (n > 256) {
        std::memcpy(to, from, static_cast<size_t>(n) * sizeof(QChar));
        return;
    }
#if defined(__SSE2__)
    if (n >= 8) {
        const auto move8 = [to, from](qsizetype at) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
        };
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            move8(i);
        }
        if (i < n) {
            move8(n - 8);
        }
        return;
    }
#endif
    const auto moveBoth = [to, from, n](auto unit) {
        decltype(unit) head;
        decltype(unit) tail;
        constexpr qsizetype k = sizeof(unit) / sizeof(QChar);
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + n - k, sizeof tail);
        std::memcpy(static_cast<void*>(to), &head, sizeof head);
        std::memcpy(static_cast<void*>(to + n - k), &tail, sizeof tail);
    };
    if (n >= 4) {
        moveBoth(std::uint64_t());
    } else if (n >= 2) {
        moveBoth(std::uint32_t());
    } else if (n == 1) {
        to[0] = from[0];
    }
}

void CopyText(QString& to, QStringView from) {
    const qsizetype n = from.size();
    if (rtl::RoomOf(to) > n) {
        CopyChars(reinterpret_cast<QChar*>(to.data_ptr().data()), from.data(), n);
        rtl::SetSizeInRoom(to, n);
        return;
    }
    if (rtl::RoomOf(to) < n) {
        // A new buffer, with room for the steps of the inline copy of a
        // string for the next rows' values.
        to = QString();
        to.reserve(std::max<qsizetype>(n, 32) + 1);
    }
    to.resize(n);
    if (n > 0) {
        CopyChars(to.data(), from.data(), n);
    }
}

void CopyNumber(QString& to, std::int64_t n) {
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
        *--p = u'-';
    }
    CopyText(to, QStringView(p, end - p));
}

}  // namespace kestrava
