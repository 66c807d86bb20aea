// Date and time routines of the script function library: dates held as text
// under a format mask, shifted by calendar or clock units, distances between
// two of them, Unix epoch seconds and conversions between UTC and the local
// time zone.
//
// Reading uses the mask letters of the tools' mask reader (Y M D H N S F T,
// upper case only); writing uses rtl::FormatDateTime with the process format
// settings. The routines keep no state and are thread-safe as long as the
// format settings are not replaced.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_DATES_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_DATES_H_

#include <QString>
#include <cstdint>
#include <optional>

#include "core/date_parts.h"
#include "platform/rtl/date_time.h"

namespace kestrava::zub {

enum class DateUnit { kYear, kMonth, kMonthExact, kWeek, kDay, kHour, kMinute, kSecond };

// The unit words of IncDateS ("YEAR" to "SECOND") and of DateDiffS (also
// "MONTH_EXACT"), compared with case; nullopt for any other text.
std::optional<DateUnit> ShiftUnit(const QString& word);
std::optional<DateUnit> DifferenceUnit(const QString& word);

// The text read under the mask, parts as read (no range check; a tolerated
// mismatch leaves the parts read before it). Throws rtl::ConvertError
// "'%s' is not a valid date and/or time (format: %s)".
TSQLTimeStamp ReadDateText(const QString& text, const QString& mask);

// ReadDateText, then the parts encoded. Throws rtl::ConvertError as
// ReadDateText, or "Invalid argument to date encode" / "... time encode".
rtl::TDateTime DateTextToDateTime(const QString& text, const QString& mask);

// `amount` units added: calendar months for kYear and kMonth (the day moved to
// the end of a shorter month), exact lengths for the others. Requires a unit
// other than kMonthExact. Throws rtl::ConvertError when the result leaves the
// years 1 to 9999.
rtl::TDateTime ShiftDateTime(rtl::TDateTime value, DateUnit unit, std::int64_t amount);

// Whole units between the two values, never negative: the millisecond
// distance divided by the unit's length (a year being 365.25 days and a month
// 30.4375), or for kMonthExact the distance of the calendar months.
std::int64_t DateDifference(rtl::TDateTime a, rtl::TDateTime b, DateUnit unit);

// Whole seconds since 1970-01-01 00:00:00 of a value taken as UTC, negative
// before it (counted toward zero).
std::int64_t DateTimeToEpoch(rtl::TDateTime value);
rtl::TDateTime EpochToDateTime(std::int64_t seconds);

// The value taken as UTC, as the local date-time of the system's time zone.
rtl::TDateTime UtcToLocal(rtl::TDateTime value);
// The local value minus the local zone's offset at that time. A time that
// exists twice (when daylight saving time ends) is taken as standard time.
// Throws rtl::ConvertError for a time in the hour skipped when daylight
// saving time starts.
rtl::TDateTime LocalToUtc(rtl::TDateTime value);

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_DATES_H_
