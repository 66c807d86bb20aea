// Writing a string's text into its own buffer: the room it has, and its size
// set within that room without a call, for texts rewritten for every row.
//
// Threading: as QString; the string must not be used by another thread.
#pragma once

#include <QString>

namespace kestrava::rtl {

namespace detail {
using TextData = QTypedArrayData<char16_t>;
// The text buffer starts right behind its header, which the header's size
// and alignment keep aligned for the units: the library's rounding of that
// address changes nothing.
static_assert(sizeof(QArrayData) % alignof(TextData::AlignmentDummy) == 0 &&
              alignof(QArrayData) >= alignof(TextData::AlignmentDummy));
inline const char16_t* BufferStart(const TextData* header) {
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(header) +
                                             sizeof(QArrayData));
}
}  // namespace detail

// Units `s` may hold from its start without growing: its capacity when
// nobody shares its buffer, 0 otherwise.
inline qsizetype RoomOf(QString& s) {
    // The header read once: the reference count's atomic load would make
    // the compiler read it again for each of the library's accessors.
    const QString::DataPointer& d = s.data_ptr();
    const detail::TextData* const header = d.d;
    if (header == nullptr || header->isShared()) {
        return 0;
    }
    return header->alloc - (d.ptr - detail::BufferStart(header));
}

// Units of `s`'s buffer that may be read from its start, its text and what
// lies behind it in the buffer: 0 without a buffer of its own (null, a
// literal or raw data).
inline qsizetype ReadableOf(const QString& s) {
    const QString::DataPointer& d = s.data_ptr();
    const detail::TextData* const header = d.d;
    return header == nullptr ? 0 : header->alloc - (d.ptr - detail::BufferStart(header));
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
