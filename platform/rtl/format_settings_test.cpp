/*
 * Checks the settings built from Qt locales by using them to write dates, times and numbers and to
 * read dates back. Two locales are pinned to exact values, then a sweep over all the locales Qt
 * lists proves the round trip. The last test replaces the process-wide default, which the others
 * leave alone by passing their own settings.
 */
#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"

namespace kestrava::rtl {
namespace {

TEST(FormatSettingsTest, GermanLocaleTranslatesIntoPascalLetters) {
    const FormatSettings fs =
        FormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fs.decimalSeparator, u',');
    EXPECT_EQ(fs.thousandSeparator, u'.');
    EXPECT_EQ(fs.dateSeparator, u'.');
    EXPECT_EQ(fs.timeSeparator, u':');
    // The format holds the placeholder "/", and dateSeparator puts the dot back on writing, as in
    // 01.03.2015.
    EXPECT_EQ(fs.shortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fs.longTimeFormat, "hh:nn:ss");
    // Months start with January at index 0 and days with Sunday, so these are March and Sunday.
    EXPECT_EQ(fs.longMonthNames[2], QString::fromUtf8("März"));
    EXPECT_EQ(fs.longDayNames[0], "Sonntag");
    const TDateTime v = EncodeDateTime({2015, 3, 1}, {9, 5, 0, 0});
    EXPECT_EQ(DateTimeToStr(v, fs), "01.03.2015 09:05:00");
    EXPECT_EQ(FloatToStr(1.5, fs), "1,5");
}

TEST(FormatSettingsTest, TwelveHourLocaleGetsTheDesignators) {
    const FormatSettings fs =
        FormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Single letters stay single: day and month are written without padding.
    EXPECT_EQ(fs.shortDateFormat, "m/d/yyyy");
    EXPECT_EQ(fs.shortTimeFormat, "h:nn ampm");
    EXPECT_EQ(fs.timePMString, "PM");
    EXPECT_EQ(FormatDateTime("t", EncodeTime(13, 4, 0, 0), fs), "1:04 PM");
}

// Short dates keep their century, so a date written as text reads back as
// the same date in the same locale: in every locale Qt knows.
TEST(FormatSettingsTest, EveryLocalesDatesReadBackAsTheSameDate) {
    // 1924 and 2024 would share one text if years had two digits. The other two add a time one
    // second after midnight and a year far ahead.
    const TDateTime dates[] = {
        EncodeDateTime({1924, 1, 1}, {12, 0, 0, 0}),
        EncodeDateTime({2024, 12, 31}, {23, 59, 58, 0}),
        EncodeDateTime({1899, 12, 31}, {0, 0, 1, 0}),
        EncodeDateTime({2087, 7, 4}, {6, 30, 0, 0}),
    };
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Keeps the loop from passing on an empty or very short list.
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        const FormatSettings fs = FormatSettings::FromLocale(locale);
        for (const TDateTime v : dates) {
            const QString date = DateToStr(v, fs);
            const QString dateTime = DateTimeToStr(v, fs);
            TDateTime back = 0;
            // The date text carries no time, so it must read back as the whole day.
            EXPECT_TRUE(TryStrToDate(date, back, fs) && back == std::floor(v))
                << locale.name().toStdString() << ": " << date.toStdString();
            // 1e-8 of a day is just under a millisecond: enough for floating-point error, too
            // little to hide a lost second.
            EXPECT_TRUE(TryStrToDateTime(dateTime, back, fs) && std::abs(back - v) < 1e-8)
                << locale.name().toStdString() << ": " << dateTime.toStdString();
        }
    }
    // The C locale names the month in its short date; it reads and writes
    // the C library's numeric form instead.
    const FormatSettings c = FormatSettings::FromLocale(QLocale::c());
    EXPECT_EQ(c.shortDateFormat, "mm/dd/yyyy");
    EXPECT_EQ(DateToStr(EncodeDate(1924, 1, 1), c), "01/01/1924");
}

TEST(FormatSettingsTest, ScopedSettingsAreRestored) {
    FormatSettings comma;
    comma.decimalSeparator = u',';
    const QChar before = DefaultFormatSettings().decimalSeparator;
    {
        // The inner block ends the object's life before the last check, so its destructor has
        // restored the default by then. FloatToStr is called without settings to make it use that
        // default.
        ScopedDefaultFormatSettings scoped(comma);
        EXPECT_EQ(FloatToStr(0.5), "0,5");
    }
    EXPECT_EQ(DefaultFormatSettings().decimalSeparator, before);
}

}  // namespace
}  // namespace kestrava::rtl
