// Copying values into strings that are written again for every row.
//
// Threading: pure functions of their arguments.
#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/string_room.h"

namespace kestrava {

// Copies n UTF-16 units; the ranges must not overlap.
void CopyChars(QChar* to, const QChar* from, qsizetype n);

// Makes `to` hold the characters of `from` in a buffer of its own. The buffer
// `to` already has is reused when nobody shares it and it is large enough, so
// a value copied row after row allocates only when it grows, and the source's
// buffer is never shared (which would make its next write allocate). `from`
// must not point into `to`.
void CopyText(QString& to, QStringView from);

// The same from a string: a text of up to 32 units is copied inline in two
// or four steps of eight units, reading and writing beyond its end within
// both buffers, as a field's value copied row after row usually can.
inline void CopyText(QString& to, const QString& from) {
#if defined(__SSE2__)
    const qsizetype n = from.size();
    if (n <= 32) {
        // One unit of the room is the text's ending.
        const qsizetype room = std::min(rtl::RoomOf(to) - 1, rtl::ReadableOf(from));
        const qsizetype steps = n <= 16 && room >= 16 ? 2 : room >= 32 ? 4 : 0;
        if (steps != 0) {
            const auto* in = reinterpret_cast<const __m128i*>(from.constData());
            auto* out = reinterpret_cast<__m128i*>(to.data_ptr().data());
            _mm_storeu_si128(out, _mm_loadu_si128(in));
            _mm_storeu_si128(out + 1, _mm_loadu_si128(in + 1));
            if (steps == 4) {
                _mm_storeu_si128(out + 2, _mm_loadu_si128(in + 2));
                _mm_storeu_si128(out + 3, _mm_loadu_si128(in + 3));
            }
            rtl::SetSizeInRoom(to, n);
            return;
        }
    }
#endif
    CopyText(to, QStringView(from));
}

// CopyText of QString::number(n).
void CopyNumber(QString& to, std::int64_t n);

}  // namespace kestrava
