// Date and time parts of a value: the SQL time stamp bound to database
// parameters and the per-letter parts collected while a text is parsed against
// a date/time mask.
//
// Plain values; thread safety is that of any value type.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace kestrava {

// Year, month, day, hour, minute, second and fractions, as the mask parser
// fills it: Fractions counts milliseconds. The layout is that of the ODBC SQL_TIMESTAMP_STRUCT,
// whose fraction counts nanoseconds; binders convert the fraction, not the layout.
struct TSQLTimeStamp {
    std::int16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint32_t Fractions = 0;

    friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};

// True for the stamp a mask left empty: no part of it was read.
inline bool IsZero(const TSQLTimeStamp& t) {
    return t == TSQLTimeStamp{};
}

// One part of a date or time while a text is parsed against a mask.
struct TDTItem {
    QString StrValue;  // letters collected (month names, AM/PM marker)
    // Numeric value built from the digits read; milliseconds for the fraction.
    std::uint16_t value = 0;
    std::uint8_t digits = 0;  // number of digits read
    bool parsed = false;      // at least one digit was read

    friend bool operator==(const TDTItem&, const TDTItem&) = default;
};

// Index of each part in DItems, in the order of the mask letters "YMDHNSFT".
enum DItemIndex : int {
    diYear = 0,
    diMonth = 1,
    diDay = 2,
    diHour = 3,
    diMinute = 4,
    diSecond = 5,
    diFraction = 6,
    diAmPm = 7,
};

// The eight parts of a date/time, indexed by DItemIndex.
using DItems = std::array<TDTItem, 8>;

}  // namespace kestrava
