/*
 * Exercises the date routines with concrete dates, chosen around the points where the arithmetic
 * changes character: month ends, leap days, 1899-12-30, the Unix epoch and the two clock changes
 * of a year. Moments are built by one helper and compared after rounding to milliseconds. The time
 * zone tests run under a fixture that fixes the system zone, so their results do not depend on the
 * machine.
 */
#include "core/zubfunctions/dates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "testing/scoped_env.h"

namespace kestrava::zub {
namespace {

using rtl::EncodeDateTime;
using rtl::TDateTime;

// The defaults stand for midnight, so date-only cases stay short. The encoding rejects impossible
// parts, so a mistyped date shows up as an exception and not as a wrong expectation.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDateTime({y, mo, d}, {h, mi, s, ms});
}

// Equal to the millisecond.
MATCHER_P(SameMoment, expected, "") {
    // Fractions such as 1/24 are not exact in binary, so two routes to the same moment can differ
    // in the last bits. Rounding both sides removes that noise, yet still tells apart times one
    // millisecond from each other.
    return std::llround(arg * 86400000.0) == std::llround(expected * 86400000.0);
}

// ShiftUnit must refuse MONTH_EXACT, which only DifferenceUnit knows.
TEST(ZubDates, UnitWordsAreUpperCaseOnly) {
    EXPECT_EQ(ShiftUnit("YEAR"), DateUnit::kYear);
    EXPECT_EQ(ShiftUnit("SECOND"), DateUnit::kSecond);
    EXPECT_EQ(ShiftUnit("year"), std::nullopt);
    EXPECT_EQ(ShiftUnit("MONTH_EXACT"), std::nullopt);
    EXPECT_EQ(DifferenceUnit("MONTH_EXACT"), DateUnit::kMonthExact);
    EXPECT_EQ(DifferenceUnit("Day"), std::nullopt);
}

TEST(ZubDates, Shifting) {
    struct Row {
        const char* what;
        TDateTime from;
        DateUnit unit;
        std::int64_t amount;
        TDateTime expected;
    };
    // The two rows around 1899-12-30 catch plain floating-point addition: 1899-12-29 06:00 is
    // -1.25, and adding 1 would give -0.25 where the expected value is 0.25. The minutes row spans
    // the 366 days of the leap year 2000, which is 527,040 minutes.
    const Row rows[] = {
        {"month end", At(2020, 1, 31), DateUnit::kMonth, 1, At(2020, 2, 29)},
        {"leap day plus a year", At(2020, 2, 29, 8), DateUnit::kYear, 1, At(2021, 2, 28, 8)},
        {"back a month", At(2020, 3, 31), DateUnit::kMonth, -1, At(2020, 2, 29)},
        {"weeks", At(2020, 12, 28), DateUnit::kWeek, 1, At(2021, 1, 4)},
        {"day before 1899-12-30", At(1899, 12, 29, 6), DateUnit::kDay, 1, At(1899, 12, 30, 6)},
        {"hours across 1899-12-30", At(1899, 12, 30, 1), DateUnit::kHour, -2, At(1899, 12, 29, 23)},
        {"seconds", At(2020, 12, 31, 23, 59, 59), DateUnit::kSecond, 1, At(2021, 1, 1)},
        {"many minutes", At(2000, 1, 1), DateUnit::kMinute, 60LL * 24 * 366, At(2001, 1, 1)},
    };
    for (const auto& r : rows) {
        EXPECT_THAT(ShiftDateTime(r.from, r.unit, r.amount), SameMoment(r.expected)) << r.what;
    }
}

// Each line meets a different guard: the upper date limit, the overflow of seconds times 1000, and
// the limit on months, as 2,000,000,000 years make 24,000,000,000 of them.
TEST(ZubDates, ShiftingOutOfRangeFails) {
    EXPECT_THROW(ShiftDateTime(At(9999, 12, 31), DateUnit::kDay, 1), rtl::ConvertError);
    EXPECT_THROW(ShiftDateTime(At(2000, 1, 1), DateUnit::kSecond, INT64_MAX), rtl::ConvertError);
    EXPECT_THROW(ShiftDateTime(At(2000, 1, 1), DateUnit::kYear, 2'000'000'000), rtl::ConvertError);
}

TEST(ZubDates, Differences) {
    const TDateTime jan1 = At(2021, 1, 1);
    const TDateTime dec31 = At(2021, 12, 31);
    struct Row {
        DateUnit unit;
        std::int64_t expected;
    };
    // The span is 364 days, which is short of a 365.25-day year and hence 0 years, and exactly 52
    // weeks.
    const Row rows[] = {
        {DateUnit::kYear, 0},
        {DateUnit::kMonth, 11},
        {DateUnit::kMonthExact, 11},
        {DateUnit::kWeek, 52},
        {DateUnit::kDay, 364},
        {DateUnit::kHour, 364 * 24},
        {DateUnit::kMinute, 364 * 24 * 60},
        {DateUnit::kSecond, 364LL * 24 * 3600},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(DateDifference(jan1, dec31, r.unit), r.expected) << static_cast<int>(r.unit);
        // Swapping the arguments must not change the result, as the distance has no sign.
        EXPECT_EQ(DateDifference(dec31, jan1, r.unit), r.expected) << static_cast<int>(r.unit);
    }
    // Whole years of 365.25 days; calendar months ignore the days.
    EXPECT_EQ(DateDifference(At(2000, 1, 1), At(2004, 1, 1, 12), DateUnit::kYear), 4);
    // Four years of 365.25 days are 1,461 days, exactly the span from 2000-01-01 to 2004-01-01.
    // This span is one hour shorter and so gives 3.
    EXPECT_EQ(DateDifference(At(2000, 1, 1), At(2003, 12, 31, 23), DateUnit::kYear), 3);
    EXPECT_EQ(DateDifference(At(2020, 1, 31), At(2020, 2, 1), DateUnit::kMonthExact), 1);
    // Across 1899-12-30 the distance is still the real one.
    EXPECT_EQ(DateDifference(At(1899, 12, 29, 23), At(1899, 12, 30, 1), DateUnit::kHour), 2);
}

TEST(ZubDates, EpochSeconds) {
    EXPECT_EQ(DateTimeToEpoch(At(1970, 1, 1, 0, 0, 1)), 1);
    EXPECT_EQ(DateTimeToEpoch(At(1969, 12, 31, 23, 59, 59)), -1);
    // One second more than a 32-bit signed count can hold, so a narrowing anywhere on the way
    // would show.
    EXPECT_EQ(DateTimeToEpoch(At(2038, 1, 19, 3, 14, 8)), 2147483648LL);
    EXPECT_THAT(EpochToDateTime(0), SameMoment(At(1970, 1, 1)));
    // 90,000 seconds are 25 hours, which crosses a day boundary before the epoch and lands on
    // 23:00 two dates earlier.
    EXPECT_THAT(EpochToDateTime(-86400 - 3600), SameMoment(At(1969, 12, 30, 23)));
    EXPECT_THAT(EpochToDateTime(INT32_MAX), SameMoment(At(2038, 1, 19, 3, 14, 7)));
}

// Runs with the system time zone set to Berlin and restores it afterwards.
class BerlinTime : public ::testing::Test {
  private:
    // As a member it is set up before the test body and undone after it, even when an assertion
    // ends the test early.
    kestrava::testing::ScopedTimeZone berlin_{"Europe/Berlin"};
};

// Berlin is one hour ahead of UTC in January and two in July, so a fixed offset could not satisfy
// both pairs.
TEST_F(BerlinTime, UtcAndLocal) {
    EXPECT_THAT(UtcToLocal(At(2024, 1, 15, 12)), SameMoment(At(2024, 1, 15, 13)));
    EXPECT_THAT(UtcToLocal(At(2024, 7, 1, 12)), SameMoment(At(2024, 7, 1, 14)));
    // The first UTC moment of summer time.
    EXPECT_THAT(UtcToLocal(At(2024, 3, 31, 1)), SameMoment(At(2024, 3, 31, 3)));
    EXPECT_THAT(LocalToUtc(At(2024, 1, 15, 13, 0, 0, 250)),
                SameMoment(At(2024, 1, 15, 12, 0, 0, 250)));
    EXPECT_THAT(LocalToUtc(At(2024, 7, 1, 14)), SameMoment(At(2024, 7, 1, 12)));
    // 03:00 is the first wall-clock time after the skipped hour and must still convert; only the
    // offset found a day later fits it.
    EXPECT_THAT(LocalToUtc(At(2024, 3, 31, 3)), SameMoment(At(2024, 3, 31, 1)));
    // 02:30 on the last Sunday of October happens twice: taken as standard time.
    EXPECT_THAT(LocalToUtc(At(2024, 10, 27, 2, 30)), SameMoment(At(2024, 10, 27, 1, 30)));
}

// On that day clocks go from 02:00 straight to 03:00, so 02:30 does not occur.
TEST_F(BerlinTime, LocalTimeInTheSpringGapFails) {
    try {
        LocalToUtc(At(2024, 3, 31, 2, 30));
        FAIL() << "no error";
    } catch (const rtl::ConvertError& e) {
        // The message begins with the date as DateTimeToStr writes it, so only its fixed ending is
        // compared.
        EXPECT_THAT(
            e.message().toStdString(),
            ::testing::EndsWith(
                "local time is invalid (situated within the missing period prior to DST)."));
    }
}

}  // namespace
}  // namespace kestrava::zub
