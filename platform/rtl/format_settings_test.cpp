#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(fs.shortDateFormat, "dd/mm/yy");
    EXPECT_EQ(fs.longTimeFormat, "hh:nn:ss");
    EXPECT_EQ(fs.longMonthNames[2], QString::fromUtf8("März"));
    EXPECT_EQ(fs.longDayNames[0], "Sonntag");
    const TDateTime v = EncodeDateTime({2015, 3, 1}, {9, 5, 0, 0});
    EXPECT_EQ(DateTimeToStr(v, fs), "01.03.15 09:05:00");
    EXPECT_EQ(FloatToStr(1.5, fs), "1,5");
}

TEST(FormatSettingsTest, TwelveHourLocaleGetsTheDesignators) {
    const FormatSettings fs =
        FormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(fs.shortDateFormat, "m/d/yy");
    EXPECT_EQ(fs.shortTimeFormat, "h:nn ampm");
    EXPECT_EQ(fs.timePMString, "PM");
    EXPECT_EQ(FormatDateTime("t", EncodeTime(13, 4, 0, 0), fs), "1:04 PM");
}

TEST(FormatSettingsTest, ScopedSettingsAreRestored) {
    FormatSettings comma;
    comma.decimalSeparator = u',';
    const QChar before = DefaultFormatSettings().decimalSeparator;
    {
        ScopedDefaultFormatSettings scoped(comma);
        EXPECT_EQ(FloatToStr(0.5), "0,5");
    }
    EXPECT_EQ(DefaultFormatSettings().decimalSeparator, before);
}

}  // namespace
}  // namespace kestrava::rtl
