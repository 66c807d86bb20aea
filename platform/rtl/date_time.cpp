/*
 * Converts between TDateTime doubles and calendar parts. The encoders check the parts, turn the
 * date into a day count from 1970, shift it to the 1899-12-30 base and join the time as a
 * fraction. The decoders go the other way: InRange turns away values that cannot be split,
 * SplitValue rounds to whole milliseconds, and its two halves become the date and the time.
 * IncMonth and the Qt conversions build on these pairs, so the sign rule for days before
 * 1899-12-30 has to stay the same in SplitValue and in both date-time encoders.
 */
#include "platform/rtl/date_time.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/exception.h"
#include "platform/rtl/messages.h"

namespace kestrava::rtl {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from 1 March, so the leap day comes last and one formula gives the start
    // of each month; January and February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DateParts CivilFromDays(std::int64_t z) {
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative days, so doe stays
    // within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// The margin of a day is needed because 0001-01-01 06:00 is stored as -693593.25, below
// kMinDateTime. The bounds also keep the millisecond count in SplitValue well within 64 bits.
bool InRange(TDateTime value) {
    return !std::isnan(value) && value > kMinDateTime - 1.0 && value < kMaxDateTime + 1.0;
}

// Whole days (signed, towards zero) and milliseconds of the time of day, after
// rounding the value to the millisecond.
struct Split {
    std::int64_t days;
    std::int64_t msecs;
};

// -1.25 gives -108000000 ms, which splits into day -1 and 21600000 ms, or 06:00. The remainder
// comes from the absolute value, so the time is never negative.
Split SplitValue(TDateTime value) {
    const auto total = static_cast<std::int64_t>(std::llround(value * kMSecsPerDay));
    return {total / kMSecsPerDay, (total < 0 ? -total : total) % kMSecsPerDay};
}

}  // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// On false, result keeps the value it had.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    result = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixDateDelta;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result)) {
        throw ConvertError(QString::fromLatin1(messages::kDateEncode));
    }
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        millisecond < 0 || millisecond >= 1000) {
        return false;
    }
    // At most 86399999, so the fraction stays below 1 and cannot reach the next day.
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    result = static_cast<double>(ms) / kMSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime result = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, result)) {
        throw ConvertError(QString::fromLatin1(messages::kTimeEncode));
    }
    return result;
}

bool TryEncodeDateTime(const DateParts& date, const TimeParts& time, TDateTime& result) {
    TDateTime d = 0;
    TDateTime t = 0;
    if (!TryEncodeDate(date.year, date.month, date.day, d) ||
        !TryEncodeTime(time.hour, time.minute, time.second, time.millisecond, t)) {
        return false;
    }
    // Day -1 with 0.25 gives -1.25; adding would give -0.75, which decodes as 1899-12-30 18:00.
    result = d < 0 ? d - t : d + t;
    return true;
}

TDateTime EncodeDateTime(const DateParts& date, const TimeParts& time) {
    const TDateTime d = EncodeDate(date.year, date.month, date.day);
    const TDateTime t = EncodeTime(time.hour, time.minute, time.second, time.millisecond);
    return d < 0 ? d - t : d + t;
}

DateParts DecodeDate(TDateTime value) {
    if (!InRange(value)) {
        return {};
    }
    const DateParts parts = CivilFromDays(SplitValue(value).days - 25569);
    // The margin of InRange lets 2958466.5 through, which falls in the year 10000.
    if (parts.year < 1 || parts.year > 9999) {
        return {};
    }
    return parts;
}

TimeParts DecodeTime(TDateTime value) {
    if (!InRange(value)) {
        return {};
    }
    std::int64_t ms = SplitValue(value).msecs;
    TimeParts t;
    t.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.second = static_cast<int>(ms % 60);
    ms /= 60;
    t.minute = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    return t;
}

int DayOfWeek(TDateTime value) {
    if (!InRange(value)) {
        return 0;
    }
    // 1899-12-30 was a Saturday.
    const std::int64_t days = SplitValue(value).days;
    // The remainder is negative before 1899-12-30, hence the 7; the 6 puts day 0 on Saturday. Day
    // -1 gives (-1 + 13) % 7 + 1 = 6, a Friday.
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime IncMonth(TDateTime value, int months) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    // Months are counted from year 0: 2020-01-31 plus 1 gives 24241, which is year 2020, remainder
    // 1, so February, and the day is cut to 29.
    const std::int64_t index = static_cast<std::int64_t>(d.year) * 12 + (d.month - 1) + months;
    // Year 0 means the value did not decode; without this test a large months could still carry it
    // into the valid range.
    if (d.year == 0 || index < 12 || index >= 10000LL * 12) {
        throw ConvertError(QString::fromLatin1(messages::kDateEncode));
    }
    DateParts r{static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, d.day};
    r.day = std::min(r.day, DaysInMonth(r.year, r.month));
    return EncodeDateTime(r, t);
}

TDateTime Now() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

// Floor finds the day only for values that are not negative; -1.25 would become -2.
TDateTime Date() {
    return std::floor(Now());
}

// Reads the clock on its own, so Date() and Time() called around midnight can belong to different
// days.
TDateTime Time() {
    const TDateTime now = Now();
    return now - std::floor(now);
}

// A value that does not decode gives the date 0-0-0, which Qt treats as not valid.
QDateTime DateTimeToQDateTime(TDateTime value) {
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    return QDateTime(QDate(d.year, d.month, d.day),
                     QTime(t.hour, t.minute, t.second, t.millisecond));
}

// Takes the date and time as the object shows them, with no zone conversion. A year outside 1 to
// 9999 also gives 0, the same number as 1899-12-30 00:00.
TDateTime QDateTimeToDateTime(const QDateTime& value) {
    if (!value.isValid()) {
        return 0;
    }
    const QDate d = value.date();
    const QTime t = value.time();
    TDateTime result = 0;
    if (!TryEncodeDateTime({d.year(), d.month(), d.day()},
                           {t.hour(), t.minute(), t.second(), t.msec()}, result)) {
        return 0;
    }
    return result;
}

}  // namespace kestrava::rtl
