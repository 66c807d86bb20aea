/*
 * Does its calendar and clock arithmetic by turning a date-time into a signed count of
 * milliseconds, working on that integer and turning it back. This avoids the break in the
 * floating-point form, where the fraction of a negative value still runs forward in time. Clock
 * units go through AddMillis, which checks overflow and range, while months and years go through
 * rtl::IncMonth because their lengths vary. The zone conversions use the same count, shifted to
 * the Unix epoch so that Qt can supply the offsets.
 */
#include "core/zubfunctions/dates.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "core/tools/date_mask.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/messages.h"

namespace kestrava::zub {
namespace {

using rtl::kMSecsPerDay;
using rtl::TDateTime;

constexpr std::int64_t kMSecsPerSecond = 1000;
constexpr std::int64_t kMSecsPerMinute = 60 * kMSecsPerSecond;
constexpr std::int64_t kMSecsPerHour = 60 * kMSecsPerMinute;
constexpr std::int64_t kMSecsPerWeek = 7 * kMSecsPerDay;

// Milliseconds on one line from 1899-12-30 00:00: the whole part of a
// date-time counts days, its fraction (even before 1899-12-30) the time
// forward from that day's midnight.
std::int64_t ToMillis(TDateTime value) {
    // For 1899-12-29 06:00 the value is -1.25: the day is -1, the fraction 0.25 gives 21,600,000,
    // and the sum is -64,800,000. A fraction that rounds up to a full day carries into the next
    // day by the addition.
    const double day = std::trunc(value);
    const auto time = static_cast<std::int64_t>(std::llround(std::abs(value - day) * kMSecsPerDay));
    return static_cast<std::int64_t>(day) * kMSecsPerDay + time;
}

// Inverse of ToMillis. -64,800,000 divides to day 0 with a negative remainder, which becomes day
// -1 and 21,600,000, and so -1.25 again.
TDateTime FromMillis(std::int64_t millis) {
    std::int64_t day = millis / kMSecsPerDay;
    std::int64_t time = millis % kMSecsPerDay;
    // Division truncates toward zero, so a negative remainder must borrow a day to give a time
    // counted forward from midnight.
    if (time < 0) {
        --day;
        time += kMSecsPerDay;
    }
    const double fraction = static_cast<double>(time) / kMSecsPerDay;
    // Before day 0 the fraction is subtracted, since the sign belongs to the whole number; adding
    // it would turn -1.25 into -0.75.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

// The limits are kept in milliseconds so that AddMillis can compare before converting back.
const std::int64_t kMinMillis = ToMillis(rtl::kMinDateTime);
const std::int64_t kMaxMillis = ToMillis(rtl::kMaxDateTime);
const std::int64_t kUnixEpochMillis = ToMillis(rtl::kUnixDateDelta);

[[noreturn]] void FailDateEncode() {
    throw rtl::ConvertError(QString::fromLatin1(rtl::messages::kDateEncode));
}

// `base` plus `amount` units of `unit_millis`, within the years 1 to 9999.
TDateTime AddMillis(TDateTime base, std::int64_t amount, std::int64_t unit_millis) {
    std::int64_t delta = 0;
    std::int64_t result = 0;
    // The order matters: delta is used only if the product fitted, and result is compared only if
    // the sum did. A huge amount therefore ends in the same ConvertError as a date past year 9999.
    if (__builtin_mul_overflow(amount, unit_millis, &delta) ||
        __builtin_add_overflow(ToMillis(base), delta, &result) || result < kMinMillis ||
        result > kMaxMillis) {
        FailDateEncode();
    }
    return FromMillis(result);
}

// The range test must come before the cast, which would otherwise cut a large count down to an
// unrelated int.
TDateTime AddMonths(TDateTime base, std::int64_t months) {
    // Beyond 10,000 years no result fits, and IncMonth takes an int.
    if (months < -120'000 || months > 120'000) {
        FailDateEncode();
    }
    return rtl::IncMonth(base, static_cast<int>(months));
}

// Names UTC explicitly, so the instant does not depend on the machine's own zone.
QDateTime UtcAt(std::int64_t millis_since_unix_epoch) {
    return QDateTime::fromMSecsSinceEpoch(millis_since_unix_epoch, QTimeZone::utc());
}

}  // namespace

std::optional<DateUnit> ShiftUnit(const QString& word) {
    static const std::pair<const char*, DateUnit> kWords[] = {
        {"YEAR", DateUnit::kYear},     {"MONTH", DateUnit::kMonth}, {"WEEK", DateUnit::kWeek},
        {"DAY", DateUnit::kDay},       {"HOUR", DateUnit::kHour},   {"MINUTE", DateUnit::kMinute},
        {"SECOND", DateUnit::kSecond},
    };
    for (const auto& [text, unit] : kWords) {
        if (word == QLatin1String(text)) {
            return unit;
        }
    }
    return std::nullopt;
}

// MONTH_EXACT is handled here and not in ShiftUnit because it only has a meaning of its own for
// distances.
std::optional<DateUnit> DifferenceUnit(const QString& word) {
    if (word == QLatin1String("MONTH_EXACT")) {
        return DateUnit::kMonthExact;
    }
    return ShiftUnit(word);
}

TSQLTimeStamp ReadDateText(const QString& text, const QString& mask) {
    TSQLTimeStamp stamp;
    StrToSQLTimeStampFmt(text, mask, stamp);
    return stamp;
}

// Parts that the reader left out of range are rejected by the encoding step, not by the reading
// step. Fractions are passed on as milliseconds.
TDateTime DateTextToDateTime(const QString& text, const QString& mask) {
    const TSQLTimeStamp s = ReadDateText(text, mask);
    return rtl::EncodeDateTime({s.Year, s.Month, s.Day},
                               {s.Hour, s.Minute, s.Second, static_cast<int>(s.Fractions)});
}

TDateTime ShiftDateTime(TDateTime value, DateUnit unit, std::int64_t amount) {
    switch (unit) {
        case DateUnit::kYear:
            return AddMonths(value, amount * 12);
        case DateUnit::kMonth:
        case DateUnit::kMonthExact:
            return AddMonths(value, amount);
        case DateUnit::kWeek:
            return AddMillis(value, amount, kMSecsPerWeek);
        case DateUnit::kDay:
            return AddMillis(value, amount, kMSecsPerDay);
        case DateUnit::kHour:
            return AddMillis(value, amount, kMSecsPerHour);
        case DateUnit::kMinute:
            return AddMillis(value, amount, kMSecsPerMinute);
        case DateUnit::kSecond:
            return AddMillis(value, amount, kMSecsPerSecond);
    }
    // Reached only with a value outside the enumerators, since each of them returns above.
    return value;
}

std::int64_t DateDifference(TDateTime a, TDateTime b, DateUnit unit) {
    if (unit == DateUnit::kMonthExact) {
        // Only year and month take part, so 2020-01-31 to 2020-02-01 counts as 1 month. The
        // absolute value is taken of the whole sum, as its two terms can have opposite signs.
        const rtl::DateParts pa = rtl::DecodeDate(a);
        const rtl::DateParts pb = rtl::DecodeDate(b);
        return std::abs((pb.year - pa.year) * 12LL + (pb.month - pa.month));
    }
    // Subtracting the raw values would be wrong across 1899-12-30; on the millisecond line the
    // distance is the true one.
    const std::int64_t distance = std::abs(ToMillis(b) - ToMillis(a));
    switch (unit) {
        case DateUnit::kYear:
            return distance / 31'557'600'000LL;
        case DateUnit::kMonth:
            // From 2021-01-01 to 2021-12-31 are 31,449,600,000 ms, which is 11.96 such months and
            // gives 11.
            return distance / 2'629'800'000LL;
        case DateUnit::kWeek:
            return distance / kMSecsPerWeek;
        case DateUnit::kDay:
            return distance / kMSecsPerDay;
        case DateUnit::kHour:
            return distance / kMSecsPerHour;
        case DateUnit::kMinute:
            return distance / kMSecsPerMinute;
        case DateUnit::kSecond:
        case DateUnit::kMonthExact:
            break;
    }
    return distance / kMSecsPerSecond;
}

std::int64_t DateTimeToEpoch(TDateTime value) {
    // Integer division drops the part second: 1,500 ms before the epoch gives -1, and 500 ms
    // before it gives 0.
    return (ToMillis(value) - kUnixEpochMillis) / kMSecsPerSecond;
}

TDateTime EpochToDateTime(std::int64_t seconds) {
    // Passing through AddMillis means that seconds leading outside the years 1 to 9999 throw.
    return AddMillis(rtl::kUnixDateDelta, seconds, kMSecsPerSecond);
}

TDateTime UtcToLocal(TDateTime value) {
    const std::int64_t millis = ToMillis(value);
    // The offset is asked for at the instant itself, so daylight saving time is applied as it
    // stood on that date.
    const int offset = QTimeZone::systemTimeZone().offsetFromUtc(UtcAt(millis - kUnixEpochMillis));
    return FromMillis(millis + offset * kMSecsPerSecond);
}

// Tries the offsets found a day before and a day after, and keeps those that prove consistent. For
// an ordinary time both probes lead to the same instant.
TDateTime LocalToUtc(TDateTime value) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The wall-clock time read as if it were UTC.
    const std::int64_t wall = ToMillis(value) - kUnixEpochMillis;
    // Every offset in force a day around that time; an instant whose own
    // offset gives back the wall-clock time is a reading of it.
    std::optional<std::int64_t> chosen;
    for (std::int64_t probe : {wall - kMSecsPerDay, wall + kMSecsPerDay}) {
        const int offset = zone.offsetFromUtc(UtcAt(probe));
        const std::int64_t instant = wall - offset * kMSecsPerSecond;
        // In Berlin, 2024-03-31 02:30 fails twice: offset +1 leads to 01:30 UTC, where +2 applies,
        // and +2 leads to 00:30 UTC, where +1 applies. Nothing is chosen and the error below
        // follows.
        if (zone.offsetFromUtc(UtcAt(instant)) != offset) {
            continue;
        }
        // For 2024-10-27 02:30 in Berlin the first probe yields 00:30 UTC in summer time, and the
        // second yields 01:30 UTC in standard time and replaces it.
        if (!chosen || !zone.isDaylightTime(UtcAt(instant))) {
            chosen = instant;
        }
    }
    if (!chosen) {
        throw rtl::ConvertError(
            QStringLiteral("The given \"%1\" local time is invalid (situated within the missing "
                           "period prior to DST).")
                .arg(rtl::DateTimeToStr(value)));
    }
    return FromMillis(*chosen + kUnixEpochMillis);
}

}  // namespace kestrava::zub
