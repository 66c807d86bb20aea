/*
 * Checks how dates and times are written as text and read back, with the settings handed to each
 * call so that the machine's locale plays no part. The writing tests compare FormatDateTime and
 * the ToStr functions with exact texts. The reading tests go the other way: a text is parsed, then
 * taken apart again by DecodeDate and DecodeTime. Failures are checked in both forms, as a false
 * result and as a ConvertError with its message.
 */
#include "platform/rtl/date_time_text.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace kestrava::rtl {
namespace {

// Day-first formats, needed because the default short date puts the month first. The separators,
// the time formats and the names keep their defaults, which is why "c" is expected to give
// 25/12/2015 23:05:07.
FormatSettings British() {
    FormatSettings fs;
    fs.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.longDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    return fs;
}

// The value counts days from 30/12/1899, with the time as the fraction of a day: 0 is that
// midnight and 0.5 its noon.
struct Case {
    const char* format;
    TDateTime value;
    const char* text;
};

TEST(FormatDateTimeTest, Specifiers) {
    // Minute, second and millisecond have one digit, so padded and unpadded forms differ (5 and
    // 05). The hour lies past noon, so a 12-hour reading shows, and month 12 cannot be confused
    // with minute 5.
    const TDateTime xmas = EncodeDateTime({2015, 12, 25}, {23, 5, 7, 9});
    const TDateTime midnight = EncodeDate(2015, 12, 25);
    // One row for each rule. A minute reading of m is used up once: "hh:mm:mm" gives 23:05:12, the
    // second mm being the month again. A space after the hour ends it too, while quoted text
    // without spaces does not. The last two rows cover day arithmetic: in -1.25 the fraction still
    // runs forward from midnight, so it is 06:00 on 29/12/1899, and 1.9999999999 lies microseconds
    // before midnight, so it must round into the next day and not show 24:00 or the old date.
    const Case cases[] = {
        {"d dd ddd dddd", xmas, "25 25 Fri Friday"},
        {"m mm mmm mmmm", xmas, "12 12 Dec December"},
        {"yy yyyy y yyy", xmas, "15 2015 15 2015"},
        {"h hh n nn s ss z zz zzz", xmas, "23 23 5 05 7 07 9 009 009"},
        {"Dd", xmas, "25"},
        {"yyyyy", xmas, "2015"},
        {"mmmmm", xmas, "December"},
        {"hhh", xmas, "23"},
        {"nnn sss", xmas, "05 07"},
        {"zzzz", xmas, "009"},
        {"c", xmas, "25/12/2015 23:05:07"},
        {"c", midnight, "25/12/2015"},
        {"", xmas, "25/12/2015 23:05:07"},
        {"c", 0, "30/12/1899"},
        {"c", 0.5, "30/12/1899 12:00:00"},
        {"t", xmas, "23:05"},
        {"tt", xmas, "23:05:07"},
        {"ddddd", xmas, "25/12/2015"},
        {"dddddd", xmas, "Friday, 25 December 2015"},
        {"yyyy/mm/dd", xmas, "2015/12/25"},
        {"\"quoted d\" dd 'm'", xmas, "quoted d 25 m"},
        {"YYYY-MM-DD HH:NN:SS.ZZZ", xmas, "2015-12-25 23:05:07.009"},
        // F has no meaning when writing.
        {"YYYY-MM-DD HH:NN:SS.FFF", xmas, "2015-12-25 23:05:07.FFF"},
        // m right after an hour is the minute.
        {"hh:mm", xmas, "23:05"},
        {"h:mm", xmas, "23:05"},
        {"hh.mm", xmas, "23.05"},
        {"hhmm", xmas, "2305"},
        {"hh'h'mm", xmas, "23h05"},
        {"hh mm", xmas, "23 12"},
        {"hh \"x\" mm", xmas, "23 x 12"},
        {"hh:ss:mm", xmas, "23:07:12"},
        {"nn:mm", xmas, "05:12"},
        {"hh:mm:mm", xmas, "23:05:12"},
        {"hh:nn:ss am/pm", xmas, "11:05:07 pm"},
        {"h:n a/p", xmas, "11:5 p"},
        {"A/p", xmas, "p"},
        {"hh ampm", xmas, "11 PM"},
        {"aMpM", xmas, "PM"},
        {"AM/PM hh", xmas, "PM 11"},
        {"h:mm AMPM", EncodeTime(13, 4, 0, 0), "1:04 PM"},
        {"hh:mm am/pm", EncodeTime(13, 4, 0, 0), "01:04 pm"},
        {"h am/pm", EncodeTime(0, 30, 0, 0), "12 am"},
        {"h am/pm", EncodeTime(12, 30, 0, 0), "12 pm"},
        {"\"h\" am/pm", EncodeTime(9, 0, 0, 0), "h am"},
        {"a", xmas, "a"},
        {"x g e", xmas, "x g e"},
        {"dd/mm/yyyy hh:nn", -1.25, "29/12/1899 06:00"},
        {"dd/mm/yyyy hh:nn:ss.zzz", 1.9999999999, "01/01/1900 00:00:00.000"},
    };
    const FormatSettings fs = British();
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.format), c.value, fs),
                  QString::fromLatin1(c.text))
            << c.format;
    }
}

TEST(FormatDateTimeTest, SeparatorsAndNamesComeFromTheSettings) {
    FormatSettings fs = British();
    fs.dateSeparator = u'.';
    fs.timeSeparator = u'-';
    // The names start with January at index 0, so 11 is December.
    fs.longMonthNames[11] = QStringLiteral("Dezember");
    const TDateTime v = EncodeDateTime({2015, 12, 25}, {23, 5, 7, 9});
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn mmmm", v, fs), "25.12.2015 23-05 Dezember");
    EXPECT_EQ(DateTimeToStr(v, fs), "25.12.2015 23-05-07");
    EXPECT_EQ(DateToStr(v, fs), "25.12.2015");
    EXPECT_EQ(TimeToStr(v, fs), "23-05-07");
    // Unlike "c", the time stays at midnight.
    EXPECT_EQ(DateAndTimeToStr(v, fs), "25.12.2015 23-05-07");
    EXPECT_EQ(DateAndTimeToStr(EncodeDateTime({2015, 12, 25}, {0, 0, 0, 0}), fs),
              "25.12.2015 00-00-00");
}

// The short date format "c" and the long time format "tt" each ask for themselves again, so
// expansion without a stop would never end. The value 0.5 has a time part, so "c" reaches both
// formats. The call has to return with nothing but blanks.
TEST(FormatDateTimeTest, FormatsThatNameThemselvesStop) {
    FormatSettings fs = British();
    fs.shortDateFormat = QStringLiteral("c");
    fs.longTimeFormat = QStringLiteral("tt");
    EXPECT_TRUE(FormatDateTime("c", 0.5, fs).trimmed().isEmpty());
}

TEST(StrToDateTimeTest, ReadsByTheShortDateOrder) {
    const FormatSettings dmy = British();
    // Left at the defaults, whose short date is month first.
    FormatSettings mdy;
    FormatSettings ymd;
    ymd.shortDateFormat = QStringLiteral("yyyy-mm-dd");
    ymd.dateSeparator = u'-';
    // The digits after the seconds are a decimal fraction: .5 is 500 ms and .009 is 9 ms. A lone
    // number after the date is the hour, and 12:05 am is hour 0. The 1850 row lies before day
    // zero, so its value is negative and its time must still come out as 06:00.
    const struct {
        const FormatSettings* fs;
        const char* text;
        DateParts date;
        TimeParts time;
    } cases[] = {
        {&dmy, "25/12/2015", {2015, 12, 25}, {}},
        {&dmy, " 25 / 12 / 2015 ", {2015, 12, 25}, {}},
        {&dmy, "25/12/2015 23:05:07", {2015, 12, 25}, {23, 5, 7, 0}},
        {&dmy, "25/12/2015 23:05:07.009", {2015, 12, 25}, {23, 5, 7, 9}},
        {&dmy, "25/12/2015 23:05:07.5", {2015, 12, 25}, {23, 5, 7, 500}},
        {&dmy, "25/12/2015 11:05 PM", {2015, 12, 25}, {23, 5, 0, 0}},
        {&dmy, "25/12/2015 12:05 am", {2015, 12, 25}, {0, 5, 0, 0}},
        {&dmy, "25/12/2015 7", {2015, 12, 25}, {7, 0, 0, 0}},
        {&dmy, "1/2/1850 06:00", {1850, 2, 1}, {6, 0, 0, 0}},
        {&mdy, "12/25/2015", {2015, 12, 25}, {}},
        {&ymd, "2015-12-25 23:05", {2015, 12, 25}, {23, 5, 0, 0}},
    };
    for (const auto& c : cases) {
        TDateTime v = 0;
        // Stops the test on a failed parse, since v would then hold no result to compare.
        ASSERT_TRUE(TryStrToDateTime(QString::fromLatin1(c.text), v, *c.fs)) << c.text;
        EXPECT_EQ(DecodeDate(v), c.date) << c.text;
        EXPECT_EQ(DecodeTime(v), c.time) << c.text;
    }
}

TEST(StrToDateTimeTest, TwoDigitYearsUseTheCenturyWindow) {
    const FormatSettings fs = British();
    const int current = DecodeDate(Now()).year;
    // The default window begins 50 years back. With 2024 as the current year it runs from 1974 to
    // 2073, so 75 is 1975 and 49 is 2049. Any 100 consecutive years hold each two-digit ending
    // once, so the range checks and the remainder together pin down a single year.
    const int base = current - 50;
    for (int yy : {0, 49, 50, 75, 76, 99}) {
        TDateTime v = 0;
        ASSERT_TRUE(TryStrToDate(QStringLiteral("1/1/%1").arg(yy, 2, 10, QChar(u'0')), v, fs));
        const int year = DecodeDate(v).year;
        EXPECT_GE(year, base) << yy;
        EXPECT_LT(year, base + 100) << yy;
        EXPECT_EQ(year % 100, yy);
    }
    TDateTime v = 0;
    // A date without a year takes the current one.
    ASSERT_TRUE(TryStrToDate("31/12", v, fs));
    EXPECT_EQ(DecodeDate(v), (DateParts{current, 12, 31}));
}

TEST(StrToDateTimeTest, TimeAloneAndFailures) {
    const FormatSettings fs = British();
    TDateTime v = -1;
    ASSERT_TRUE(TryStrToDateTime("23:05", v, fs));
    // A time alone lies on day zero, so it equals the bare fraction.
    EXPECT_EQ(v, EncodeTime(23, 5, 0, 0));
    // Each text breaks one rule: no such day, hour 24, trailing text, 13 or 0 beside a designator,
    // the wrong separator, or a missing minute.
    for (const char* bad : {"", "31/02/2015", "25/12/2015 24:00", "25/12/2015 x", "13:00 PM",
                            "25.12.2015", "25/12/2015 10:", "0:30 AM"}) {
        EXPECT_FALSE(TryStrToDateTime(QString::fromLatin1(bad), v, fs)) << bad;
    }
    try {
        StrToDateTime("25.12.2015", fs);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "'25.12.2015' is not a valid date and time");
    }
    // StrToDate refuses a text that goes on with a time, although StrToDateTime takes that form.
    EXPECT_THROW(StrToDate("25/12/2015 10:00", fs), ConvertError);
    try {
        StrToTime("10:61", fs);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "'10:61' is not a valid time");
    }
}

}  // namespace
}  // namespace kestrava::rtl
