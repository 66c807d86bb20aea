// Copying values into strings that are written again for every row.
//
// Threading: pure functions of their arguments.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace kestrava {

// Copies n UTF-16 units; the ranges must not overlap.
void CopyChars(QChar* to, const QChar* from, qsizetype n);

// Makes `to` hold the characters of `from` in a buffer of its own. The buffer
// `to` already has is reused when nobody shares it and it is large enough, so
// a value copied row after row allocates only when it grows, and the source's
// buffer is never shared (which would make its next write allocate). `from`
// must not point into `to`.
void CopyText(QString& to, QStringView from);

// CopyText of QString::number(n).
void CopyNumber(QString& to, std::int64_t n);

// Units `s` may hold from its start without growing: its capacity when
// nobody shares its buffer, 0 otherwise.
inline qsizetype RoomOf(QString& s) {
    return s.isDetached() ? s.capacity() - s.data_ptr().freeSpaceAtBegin() : 0;
}

// The first n units written into the room of `s` become its text, ended as
// a string is: what resize does within the room, without a call. Requires
// RoomOf(s) > n.
inline void SetSizeInRoom(QString& s, qsizetype n) {
    QString::DataPointer& d = s.data_ptr();
    d.size = n;
    d.data()[n] = u'\0';
}

}  // namespace kestrava
