/*
 * Checks the date arithmetic against known day numbers, calendar limits and round trips. Most
 * cases encode parts, decode the result and compare the parts, so an error made in one direction
 * shows up. Special weight lies on days before 1899-12-30, where the time is subtracted from the
 * day, and on rounding to the millisecond.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/exception.h"

namespace kestrava::rtl {
namespace {

// Whole day numbers are exact in a double, so plain equality works in both directions. 2000 and
// 1600 are leap years through the rule for multiples of 400.
TEST(DateTimeTest, EncodeAndDecodeKnownDays) {
    const struct {
        DateParts date;
        double days;
    } cases[] = {
        {{1899, 12, 30}, 0},      {{1899, 12, 31}, 1},   {{1900, 1, 1}, 2},
        {{1899, 12, 29}, -1},     {{1970, 1, 1}, 25569}, {{2000, 2, 29}, 36585},
        {{2015, 12, 25}, 42363},  {{1, 1, 1}, -693593},  {{9999, 12, 31}, 2958465},
        {{1600, 2, 29}, -109512},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.date.year, c.date.month, c.date.day), c.days) << c.days;
        EXPECT_EQ(DecodeDate(c.days), c.date) << c.days;
    }
}

// 1900-02-29 fails because a century year not divisible by 400 has no leap day.
TEST(DateTimeTest, InvalidPartsRaiseTheEncodeErrors) {
    const DateParts badDates[] = {{2015, 2, 29}, {1900, 2, 29}, {2015, 13, 1}, {2015, 0, 1},
                                  {2015, 4, 31}, {0, 1, 1},     {10000, 1, 1}, {2015, 1, 0}};
    for (const auto& d : badDates) {
        try {
            EncodeDate(d.year, d.month, d.day);
            // Reached only when the encoder returns without raising.
            ADD_FAILURE() << d.year << "-" << d.month << "-" << d.day;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), "Invalid argument to date encode");
        }
    }
    const TimeParts badTimes[] = {
        {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : badTimes) {
        try {
            EncodeTime(t.hour, t.minute, t.second, t.millisecond);
            ADD_FAILURE() << t.hour << ":" << t.minute << ":" << t.second << "." << t.millisecond;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), "Invalid argument to time encode");
        }
    }
}

// Most fractions of a day are not exact in a double; the decoder's rounding to the millisecond
// brings the parts back.
TEST(DateTimeTest, TimeOfDayRoundTripsToTheMillisecond) {
    const TimeParts times[] = {
        {0, 0, 0, 0}, {23, 59, 59, 999}, {12, 0, 0, 0}, {6, 30, 15, 1}, {23, 5, 7, 9}};
    for (const auto& t : times) {
        EXPECT_EQ(DecodeTime(EncodeTime(t.hour, t.minute, t.second, t.millisecond)), t);
        // The same parts on a day before 1899-12-30.
        const TDateTime before = EncodeDateTime({1850, 6, 1}, t);
        EXPECT_EQ(DecodeTime(before), t);
        EXPECT_EQ(DecodeDate(before), (DateParts{1850, 6, 1}));
    }
}

// -1.25 is exact in binary, so the encoded value can be compared without a tolerance.
TEST(DateTimeTest, NegativeValuesCountTheTimeForwards) {
    EXPECT_EQ(DecodeDate(-1.25), (DateParts{1899, 12, 29}));
    EXPECT_EQ(DecodeTime(-1.25), (TimeParts{6, 0, 0, 0}));
    EXPECT_EQ(EncodeDateTime({1899, 12, 29}, {6, 0, 0, 0}), -1.25);
}

// The value is about 0.009 ms short of day 2, so rounding lifts it to midnight of 1900-01-01.
TEST(DateTimeTest, RoundingToTheMillisecondCarriesIntoTheNextDay) {
    EXPECT_EQ(DecodeDate(1.9999999999), (DateParts{1900, 1, 1}));
    EXPECT_EQ(DecodeTime(1.9999999999), (TimeParts{}));
}

// These values lie beyond the one-day margin of the range check; 1e300 would not fit a 64-bit
// millisecond count.
TEST(DateTimeTest, ValuesOutsideTheCalendarDecodeAsZero) {
    for (double v : {-693595.0, 2958467.0, 1e300, std::nan("")}) {
        EXPECT_EQ(DecodeDate(v), DateParts{}) << v;
    }
    EXPECT_EQ(DecodeTime(std::nan("")), TimeParts{});
}

TEST(DateTimeTest, DayOfWeekStartsOnSunday) {
    EXPECT_EQ(DayOfWeek(EncodeDate(2015, 12, 25)), 6);  // a Friday
    EXPECT_EQ(DayOfWeek(EncodeDate(2015, 12, 27)), 1);
    // Day 0 and day -1 cover the change of sign, where a plain remainder would turn negative.
    EXPECT_EQ(DayOfWeek(0), 7);
    EXPECT_EQ(DayOfWeek(-1), 6);
}

// The cases cover clipping to a shorter month, both directions across a year's end, and a leap day
// moved into a common year.
TEST(DateTimeTest, IncMonthKeepsTheDayWhereItExists) {
    const struct {
        DateParts from;
        int months;
        DateParts to;
    } cases[] = {
        {{2020, 1, 31}, 1, {2020, 2, 29}},    {{2019, 1, 31}, 1, {2019, 2, 28}},
        {{2020, 3, 31}, -1, {2020, 2, 29}},   {{2020, 12, 15}, 1, {2021, 1, 15}},
        {{2020, 1, 15}, -13, {2018, 12, 15}}, {{2020, 2, 29}, 12, {2021, 2, 28}},
    };
    for (const auto& c : cases) {
        const TDateTime from = EncodeDateTime(c.from, {10, 20, 30, 400});
        const TDateTime to = IncMonth(from, c.months);
        EXPECT_EQ(DecodeDate(to), c.to);
        EXPECT_EQ(DecodeTime(to), (TimeParts{10, 20, 30, 400}));
    }
    // December 9999 plus one month is index 120000, the first one beyond the limit.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), ConvertError);
}

TEST(DateTimeTest, QtConversionKeepsMilliseconds) {
    const QDateTime qt(QDate(2015, 12, 25), QTime(23, 5, 7, 9));
    const TDateTime v = QDateTimeToDateTime(qt);
    EXPECT_EQ(DecodeDate(v), (DateParts{2015, 12, 25}));
    EXPECT_EQ(DateTimeToQDateTime(v), qt);
    // A default-constructed QDateTime is not valid.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
}

}  // namespace
}  // namespace kestrava::rtl
