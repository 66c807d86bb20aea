// TDateTime: a point in time as days since 1899-12-30 00:00 in a double, the
// fraction being the time of day. Before that day the whole part counts days
// backwards while the fraction still counts the time forwards, so -1.25 is
// 1899-12-29 06:00. Values carry no time zone; Now() is local time.
//
// The encoders raise ConvertError with "Invalid argument to date encode" or
// "Invalid argument to time encode"; the Try forms return false instead.
// All routines are pure functions and thread-safe.
#pragma once

#include <QDateTime>
#include <cstdint>

namespace kestrava::rtl {

using TDateTime = double;

// Days between 0001-01-01 (the first date) and 1899-12-30, and the values of
// the first and the last moment that can be encoded.
inline constexpr double kMinDateTime = -693593.0;
inline constexpr double kMaxDateTime = 2958465.99999999;
// Days from 1899-12-30 to 1970-01-01.
inline constexpr double kUnixDateDelta = 25569.0;
inline constexpr std::int64_t kMSecsPerDay = 86400000;

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const DateParts&, const DateParts&) = default;
};

struct TimeParts {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    friend bool operator==(const TimeParts&, const TimeParts&) = default;
};

bool IsLeapYear(int year);
// Days of a month (month 1 to 12); 0 for a month out of range.
int DaysInMonth(int year, int month);

// Year 1 to 9999, month 1 to 12, day within the month.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);

// Hour below 24, minute and second below 60, millisecond below 1000.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// Date and time together; before 1899-12-30 the time is subtracted, so the
// value decodes to the same parts again.
bool TryEncodeDateTime(const DateParts& date, const TimeParts& time, TDateTime& result);
TDateTime EncodeDateTime(const DateParts& date, const TimeParts& time);

// The value is rounded to the millisecond first, so 23:59:59.9996 decodes as
// the next day. Values before 0001-01-01, after 9999-12-31 or not a number
// decode as the date 0-0-0 (time 00:00 for not a number).
DateParts DecodeDate(TDateTime value);
TimeParts DecodeTime(TDateTime value);

// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime value);

// Adds calendar months, keeping the time of day; a day beyond the end of the
// target month becomes its last day. Raises ConvertError when the result
// leaves the years 1 to 9999.
TDateTime IncMonth(TDateTime value, int months);

// Local date and time of the call, today at 00:00, and the time of day alone.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Conversions to and from Qt's local date-time, to the millisecond. A Qt value
// that is not valid gives 0.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);

}  // namespace kestrava::rtl
