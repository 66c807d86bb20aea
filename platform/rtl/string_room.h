// Writing a string's text into its own buffer: the room it has, and its size
// set within that room without a call, for texts rewritten for every row.
//
// Threading: as QString; the string must not be used by another thread.
#pragma once

#include <QString>

namespace kestrava::rtl {

// Units `s` may hold from its start without growing: its capacity when
// nobody shares its buffer, 0 otherwise.
inline qsizetype RoomOf(QString& s) {
    return s.isDetached() ? s.capacity() - s.data_ptr().freeSpaceAtBegin() : 0;
}

// The first n units written into the room of `s` become its text, ended as
// a string is: what resize does within the room. Requires n <= RoomOf(s);
// the ending goes one unit beyond the capacity, where QString's own resize
// writes it too.
inline void SetSizeInRoom(QString& s, qsizetype n) {
    QString::DataPointer& d = s.data_ptr();
    d.size = n;
    d.data()[n] = u'\0';
}

}  // namespace kestrava::rtl
