/*
 * Runs the mask reader's two entry points, the tolerant StrToSQLTimeStampFmt and the strict
 * StrToFieldTimeStamp, over tables of value, mask and expected result. The locale is passed in
 * with its current year fixed at 2026, so years that are filled in or widened do not depend on the
 * clock. Results are compared as whole time stamps, so a part that should have stayed 0 counts as
 * much as one that was read. Refusals must raise rtl::ConvertError, and most of them are checked
 * down to the message text. The last test reads the same values under two nearly equal ISO masks
 * and expects the same outcome from both.
 */
#include "core/tools/date_mask.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/rtl/exception.h"

namespace kestrava {
namespace {

// The year 2026 fixes the expected values of short years: the 100 years start at 1976, so "76"
// reads as 1976 and "75" as 2075. Changing it means recalculating those rows and each row whose
// value has no year, which expects 2026.
DateMaskLocale English2026() {
    return DateMaskLocale::FromSettings(rtl::FormatSettings::Invariant(), 2026);
}

// Takes plain ints so that table rows need no casts; the casts narrow to the 16-bit fields without
// a check. Month and day may be 0, as in Stamp(2026, 0, 0, 10, 5), which is what a value with only
// a time gives. The last argument is in milliseconds: 500 stands for ".5".
TSQLTimeStamp Stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, unsigned f = 0) {
    TSQLTimeStamp t;
    t.Year = static_cast<std::int16_t>(y);
    t.Month = static_cast<std::uint16_t>(mo);
    t.Day = static_cast<std::uint16_t>(d);
    t.Hour = static_cast<std::uint16_t>(h);
    t.Minute = static_cast<std::uint16_t>(mi);
    t.Second = static_cast<std::uint16_t>(s);
    t.Fractions = f;
    return t;
}

// The stamp lists what the reader must return after its final adjustments, not the raw digits:
// "12/25/2015 12:10:00 AM" expects hour 0, and "31/12/5" expects the year 2005.
struct Case {
    const char* value;
    const char* mask;
    TSQLTimeStamp stamp;
};

// Covers the values the tolerant form accepts, including dates that do not exist: "2015-13-45"
// must come back as month 13 and day 45. The strict form has its own table further down, so a row
// moved between the two may change its outcome.
TEST(DateMaskTest, ReadsValuesUnderMasks) {
    const Case cases[] = {
        {"25-DEC-15", "DD-MMM-YY", Stamp(2015, 12, 25)},
        {"25-dec-15", "DD-MMM-YY", Stamp(2015, 12, 25)},
        {"7/4/15", "D/M/YY", Stamp(2015, 4, 7)},
        {"17/11/15", "D/M/YY", Stamp(2015, 11, 17)},
        {"251215", "DDMMYY", Stamp(2015, 12, 25)},
        {"12/25/2015 11:30:00 PM", "MM/DD/YYYY HH:NN:SS TT", Stamp(2015, 12, 25, 23, 30)},
        {"12/25/2015 12:10:00 AM", "MM/DD/YYYY HH:NN:SS TT", Stamp(2015, 12, 25, 0, 10)},
        {"12/25/2015 12:10:00 PM", "MM/DD/YYYY HH:NN:SS TT", Stamp(2015, 12, 25, 12, 10)},
        {"  31/12/99", "DD/MM/YY", Stamp(1999, 12, 31)},
        {"31/12/75", "DD/MM/YY", Stamp(2075, 12, 31)},
        {"31/12/76", "DD/MM/YY", Stamp(1976, 12, 31)},
        {"31/12/00", "DD/MM/YY", Stamp(2000, 12, 31)},
        {"31/12/5", "DD/MM/Y", Stamp(2005, 12, 31)},
        // Only a year written with one or two digits is widened.
        {"0001-01-01", "YYYY-MM-DD", Stamp(1, 1, 1)},
        {"31/12/0099", "DD/MM/YYYY", Stamp(99, 12, 31)},
        {"31/12/099", "DD/MM/YYY", Stamp(99, 12, 31)},
        {"0050-06-15 10:20:30.000", "YYYY-MM-DD HH:NN:SS.FFF", Stamp(50, 6, 15, 10, 20, 30)},
        {"31/12", "DD/MM/YYYY", Stamp(2026, 12, 31)},
        {"2015-13-45 00:00:00.000", "YYYY-MM-DD HH:NN:SS.FFF", Stamp(2015, 13, 45)},
        {"2015-12-25 10:20:30.123", "YYYY-MM-DD HH:NN:SS.FFF",
         Stamp(2015, 12, 25, 10, 20, 30, 123)},
        {"20151225 102030", "YYYYMMDD HHNNSS", Stamp(2015, 12, 25, 10, 20, 30)},
        {"1 SEPT 2015", "D MMMM YYYY", Stamp(2015, 9, 1)},
        {"1 JU 2015", "D MM YYYY", Stamp(2015, 6, 1)},
        {"1 XYZ 2015", "D MMM YYYY", Stamp(2015, 13, 1)},
        // Any white space stands for any other.
        {"25\t12\u00a02015", "DD MM YYYY", Stamp(2015, 12, 25)},
        // Quotes are skipped; letters inside them still read.
        {"le 25.12.2015", "'LE' DD.MM.YYYY", Stamp(2015, 12, 25)},
        {"25 le 10:05", "DD \"LE\" HH:NN", Stamp(2026, 0, 25, 10, 5)},
        // An M after the hour reads minutes.
        {"25/12/2015 10:05", "DD/MM/YYYY HH:MM", Stamp(2015, 12, 25, 10, 5)},
        // The value may end before the mask does.
        {"25/12/2015", "DD/MM/YYYY HH:NN:SS", Stamp(2015, 12, 25)},
        // Tolerated mismatches keep what was read.
        {"01/02/20x5", "DD/MM/YYYY HH:NN:SS", Stamp(2020, 2, 1)},
        // An ISO value's "T" stands for the blank before the time.
        {"2015-12-31T10:20:30", "YYYY-MM-DD HH:NN:SS", Stamp(2015, 12, 31, 10, 20, 30)},
        {"2015-12-31t10:00", "YYYY-MM-DD HH:NN", Stamp(2015, 12, 31, 10)},
        // Fractions in milliseconds, to the value's precision, rounded at the
        // fourth digit; a carry moves the parts above.
        {"10:20:30.5", "HH:NN:SS.F", Stamp(2026, 0, 0, 10, 20, 30, 500)},
        {"10:20:30.25", "HH:NN:SS.FFF", Stamp(2026, 0, 0, 10, 20, 30, 250)},
        {"2015-12-25 00:00:00.999999", "YYYY-MM-DD HH:NN:SS.FFFFFF",
         Stamp(2015, 12, 25, 0, 0, 1, 0)},
        {"2015-12-25 00:00:00.1234567", "YYYY-MM-DD HH:NN:SS.FFF",
         Stamp(2015, 12, 25, 0, 0, 0, 123)},
        {"2015-12-25 00:00:00.1235", "YYYY-MM-DD HH:NN:SS.FFF", Stamp(2015, 12, 25, 0, 0, 0, 124)},
        {"2015-12-31 23:59:59.9996", "YYYY-MM-DD HH:NN:SS.FFF", Stamp(2016, 1, 1)},
        {"2016-02-28 23:59:59.9999", "YYYY-MM-DD HH:NN:SS.FFF", Stamp(2016, 2, 29)},
        {"23:59:59.9995", "HH:NN:SS.FFF", Stamp(2026, 0, 0)},
    };
    // Built once and shared by the rows, since the reader takes it by const reference.
    const DateMaskLocale locale = English2026();
    for (const auto& c : cases) {
        // Each part starts at 1 so that one the reader forgets to reset shows up. "25/12/2015"
        // under a mask with a time must give 0 for hour, minute and second; a result that started
        // at zero would hide the omission.
        TSQLTimeStamp result = Stamp(1, 1, 1, 1, 1, 1, 1);
        // UTF-8 decoding matters for the row with a no-break space, which takes two bytes in the
        // literal; a Latin-1 reading would turn it into two characters and the mask would no
        // longer line up.
        StrToSQLTimeStampFmt(QString::fromUtf8(c.value), QString::fromUtf8(c.mask), result, locale);
        EXPECT_EQ(result, c.stamp)
            << c.value << " | " << c.mask << " -> " << result.Year << "-" << result.Month << "-"
            << result.Day << " " << result.Hour << ":" << result.Minute << ":" << result.Second
            << "." << result.Fractions;
    }
}

// These mismatches stay errors even in the tolerant form. In "01/02/2015 10:xx:00" the hour is
// read but the minute is not, so the time pair is half complete. "01/02/20x5" in the table above
// passes because its day and month are complete and neither hour nor minute was begun.
TEST(DateMaskTest, MismatchesThatRaise) {
    const struct {
        const char* value;
        const char* mask;
        // The whole text is compared, so a row also fixes the case of its parts: the value appears
        // in upper case ("10:XX:00"), the mask exactly as it was given ("dd/mm/yyyy").
        const char* message;
    } cases[] = {
        {"31.12.2015", "DD/MM/YYYY",
         "'31.12.2015' is not a valid date and/or time (format: DD/MM/YYYY)"},
        {"01/02/2015 10:xx:00", "DD/MM/YYYY HH:NN:SS",
         "'01/02/2015 10:XX:00' is not a valid date and/or time (format: DD/MM/YYYY HH:NN:SS)"},
        // Lower-case mask letters are literals the upper-cased value misses.
        {"25/12/2015", "dd/mm/yyyy",
         "'25/12/2015' is not a valid date and/or time (format: dd/mm/yyyy)"},
        {"x", "DD", "'X' is not a valid date and/or time (format: DD)"},
        // Quotes do not make mask letters literal: the N of "ON" wants a digit.
        {"on 25.12.2015", "'ON' DD.MM.YYYY",
         "'ON 25.12.2015' is not a valid date and/or time (format: 'ON' DD.MM.YYYY)"},
        // A part that does not fit its 16 bits is no value.
        {"70000", "YYYYY", "'70000' is not a valid date and/or time (format: YYYYY)"},
        // Years outside 1 to 9999.
        {"40000", "YYYYY", "'40000' is not a valid date and/or time (format: YYYYY)"},
        {"31/12/9999 23:59:59.9995", "DD/MM/YYYY HH:NN:SS.FFF",
         "'31/12/9999 23:59:59.9995' is not a valid date and/or time (format: "
         "DD/MM/YYYY HH:NN:SS.FFF)"},
    };
    const DateMaskLocale locale = English2026();
    for (const auto& c : cases) {
        TSQLTimeStamp result;
        try {
            StrToSQLTimeStampFmt(QString::fromUtf8(c.value), QString::fromUtf8(c.mask), result,
                                 locale);
            // Reached only when the call returned without raising. Without this line a wrongly
            // accepted value would pass unnoticed, since the comparison sits in the catch block.
            ADD_FAILURE() << c.value << " | " << c.mask;
        } catch (const rtl::ConvertError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// Uses month names with accents, a dot as time separator and AM/PM texts of its own, to show that
// none of them is fixed in the reader.
TEST(DateMaskTest, TimeSeparatorAndMonthNamesComeFromTheLocale) {
    rtl::FormatSettings fs;
    // From here on an unquoted colon in a mask asks for a dot in the value, so "HH:NN" matches
    // "10.30" and not "10:30".
    fs.timeSeparator = u'.';
    fs.longMonthNames = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                         "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
    fs.timeAMString = "vorm.";
    fs.timePMString = "nachm.";
    const DateMaskLocale locale = DateMaskLocale::FromSettings(fs, 2026);
    TSQLTimeStamp r;
    // The value gives only the beginnings of names: "févr" is upper-cased and matches the second
    // month, and "N" matches the start of "nachm.", which moves hour 10 to 22.
    StrToSQLTimeStampFmt(QString::fromUtf8("3 févr 2015 10.30 N"), "D MMMM YYYY HH:NN T", r,
                         locale);
    EXPECT_EQ(r, Stamp(2015, 2, 3, 22, 30));
    // A colon inside quotes is a plain colon.
    StrToSQLTimeStampFmt("10:30", "HH':'NN", r, locale);
    // The missing year becomes 2026 while month and day stay 0. The full comparison also shows
    // that nothing of the earlier 3 February is left in the reused result.
    EXPECT_EQ(r, Stamp(2026, 0, 0, 10, 30));
    // The mismatch comes right after the hour, with no minute read, so the time pair is incomplete
    // and the tolerant form raises too.
    EXPECT_THROW(StrToSQLTimeStampFmt("10:30", "HH:NN", r, locale), rtl::ConvertError);
}

// Uses one field for a good value and then a bad one, because what must be shown is that the
// second call clears the first call's stamp. Splitting it into two fields would lose that.
TEST(DateMaskTest, FieldFormFillsItemsAndNeverKeepsTheLastValue) {
    const DateMaskLocale locale = English2026();
    TZUBFieldDef field;
    field.ValFieldType = TZubFieldType::dftDate;
    field.Format = "DD-MMM-YY";
    QString value = "25-dec-15";
    StrToFieldTimeStamp(value, field, locale);
    // The caller's own string is changed: the function takes it by reference and leaves the
    // upper-case form in it.
    EXPECT_EQ(value, "25-DEC-15");
    EXPECT_EQ(field.TimeStampValue, Stamp(2015, 12, 25));
    // A month given by name keeps its letters in StrValue beside the number 12 found for them, so
    // callers can see both what was written and what it means.
    EXPECT_EQ(field.Items[diMonth].StrValue, "DEC");
    EXPECT_EQ(field.Items[diMonth].value, 12);
    EXPECT_FALSE(field.Items[diMonth].parsed);
    EXPECT_EQ(field.Items[diDay].digits, 2);

    value = "31.12.2015";
    field.Format = "DD/MM/YYYY";
    // The day 31 is read before the dot fails to match the slash. The stamp must then be zero
    // rather than 25 December 2015 from the first call, while Items keeps the 31 as a trace of how
    // far the reading got.
    EXPECT_THROW(StrToFieldTimeStamp(value, field, locale), rtl::ConvertError);
    EXPECT_EQ(field.TimeStampValue, TSQLTimeStamp{});
    EXPECT_EQ(field.Items[diDay].value, 31);
}

// A value to be stored matches its mask entirely and names a time and, for
// a date, a day that exist; anything else is refused, never stored as a
// plausible or a zero date.
TEST(DateMaskTest, FieldFormTakesWholeValuesOnTheCalendarOnly) {
    using T = TZubFieldType;
    // The column type is part of each case because it decides whether a date is required:
    // "10:20:30" under "HH:NN:SS" is accepted for dftTime and refused for dftDate.
    const struct {
        const char* value;
        const char* mask;
        TZubFieldType type;
        std::optional<TSQLTimeStamp> stamp;  // nullopt: refused
    } cases[] = {
        {"25/08/1997", "DD/MM/YYYY", T::dftDate, Stamp(1997, 8, 25)},
        {" 25/08/1997  ", "DD/MM/YYYY", T::dftDate, Stamp(1997, 8, 25)},
        {"25/08/19x7", "DD/MM/YYYY", T::dftDate, std::nullopt},
        {"12/25/1997", "DD/MM/YYYY", T::dftDate, std::nullopt},
        {" ", "DD/MM/YYYY", T::dftDate, std::nullopt},
        {"25/08/1997 10:20", "DD/MM/YYYY", T::dftDate, std::nullopt},
        {"25/08/19", "DD/MM/YYYY", T::dftDate, std::nullopt},
        {"25/08/", "DD/MM/YYYY", T::dftDate, std::nullopt},
        // The value may leave out whole parts at the end of the mask.
        {"2024-01-31", "YYYY-MM-DD HH:NN:SS.FFF", T::dftTimeStamp, Stamp(2024, 1, 31)},
        {"31/12", "DD/MM/YYYY", T::dftDate, Stamp(2026, 12, 31)},
        {"2015-12-31T10:20:30", "YYYY-MM-DD HH:NN:SS.FFF", T::dftTimeStamp,
         Stamp(2015, 12, 31, 10, 20, 30)},
        {"2024-01-31 10:20:30.123456", "YYYY-MM-DD HH:NN:SS.FFF", T::dftTimeStamp,
         Stamp(2024, 1, 31, 10, 20, 30, 123)},
        {"23:59:59.5", "HH:NN:SS.FFF", T::dftTime, Stamp(2026, 0, 0, 23, 59, 59, 500)},
        {"23:59:59.", "HH:NN:SS.FFF", T::dftTime, std::nullopt},
        {"2024-02-29", "YYYY-MM-DD", T::dftDate, Stamp(2024, 2, 29)},
        {"0001-01-01", "YYYY-MM-DD HH:NN:SS.FFF", T::dftDate, Stamp(1, 1, 1)},
        {"0099-12-31 23:59:59", "YYYY-MM-DD HH:NN:SS.FFF", T::dftTimeStamp,
         Stamp(99, 12, 31, 23, 59, 59)},
        {"0099-12-31", "YYYY-MM-DD", T::dftDate, Stamp(99, 12, 31)},
        {"31/12/99", "DD/MM/YY", T::dftDate, Stamp(1999, 12, 31)},
        // The year 0 is no year, however it is written at length.
        {"0000-01-01", "YYYY-MM-DD", T::dftDate, std::nullopt},
        {"2024-02-30", "YYYY-MM-DD", T::dftDate, std::nullopt},
        {"2023-02-29", "YYYY-MM-DD", T::dftDate, std::nullopt},
        {"2024-01-31 25:61:61", "YYYY-MM-DD HH:NN:SS", T::dftTimeStamp, std::nullopt},
        {"2024-01-31 24:00:00", "YYYY-MM-DD HH:NN:SS", T::dftTimeStamp, std::nullopt},
        {"0000-00-00 00:00:00", "YYYY-MM-DD HH:NN:SS", T::dftTimeStamp, std::nullopt},
        {"1 XYZ 2015", "D MMM YYYY", T::dftDate, std::nullopt},
        // A time needs no date, unless one is given; a date column does.
        {"10:20:30", "HH:NN:SS", T::dftTime, Stamp(2026, 0, 0, 10, 20, 30)},
        {"10:60:00", "HH:NN:SS", T::dftTime, std::nullopt},
        {"10:20:30", "HH:NN:SS", T::dftDate, std::nullopt},
        {"2024-02-30 10:20:30", "YYYY-MM-DD HH:NN:SS", T::dftTime, std::nullopt},
    };
    const DateMaskLocale locale = English2026();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " | " + c.mask);
        TZUBFieldDef field;
        field.ValFieldType = c.type;
        field.Format = QString::fromUtf8(c.mask);
        // A stamp that is not zero beforehand makes the check after a refusal meaningful; a new
        // field might be zero without the function having done anything.
        field.TimeStampValue = Stamp(1, 1, 1);
        QString value = QString::fromUtf8(c.value);
        if (!c.stamp) {
            try {
                StrToFieldTimeStamp(value, field, locale);
                ADD_FAILURE() << "accepted";
            } catch (const rtl::ConvertError& e) {
                // The expected text is built from the table's value, not from the local string,
                // which the call may already have changed.
                EXPECT_EQ(e.message(), "'" + QString::fromUtf8(c.value).toUpper() +
                                           "' is not a valid date and/or time (format: " + c.mask +
                                           ")");
            }
            // Checked after the catch so that it also runs when a value was wrongly accepted,
            // which then reports both failures.
            EXPECT_EQ(field.TimeStampValue, TSQLTimeStamp{});
            // Leaves before the lines below, which dereference the optional and would have no
            // stamp to read for a refused value.
            continue;
        }
        StrToFieldTimeStamp(value, field, locale);
        EXPECT_EQ(field.TimeStampValue, *c.stamp);
    }
}

// The ISO mask's usual values take a shortcut past the mask walk; they read
// exactly as under a mask that walks the same way (the fraction a value
// without one never reaches), refusals included.
TEST(DateMaskTest, IsoValuesReadAsTheirMaskWalks) {
    rtl::FormatSettings dots;
    dots.timeSeparator = u'.';
    // The separator decides which values pass: with the colon "2024-01-31 10:20:30" is read and
    // "2024-01-31 10.20.30" refused, with the dot the other way round. A shortcut that assumed a
    // colon would differ from the walk in the second locale.
    const DateMaskLocale locales[] = {English2026(), DateMaskLocale::FromSettings(dots, 2026)};
    // Each value is 10 or 19 characters long, the lengths of a full date and a full date with
    // time. The near misses, such as "2024-1-031" with a hyphen out of place, therefore cannot be
    // told apart by length alone.
    const char* const values[] = {
        "2024-01-31",          "2024-01-31 10:20:30", "2024-02-29",           "2023-02-29",
        "2024-13-01",          "0000-01-01",          "9999-12-31 23:59:59",  "2024-01-31 24:00:00",
        "2024-01-31 10:60:30", "2024-01-31 10:20:60", " 024-01-31",           "2024-01-3x",
        "2024/01/31",          "2024-01-31T10:20:30", "2024-01-31\t10:20:30", "2024-01-31 10.20.30",
        "2024-01-31 10:20:3 ", "1999-00-10 10:20:30", "2024-1-031",           "20240-1-31",
    };
    for (const DateMaskLocale& locale : locales) {
        for (const char* v : values) {
            SCOPED_TRACE(std::string(v) + " | " + QString(locale.timeSeparator).toStdString());
            // Returns whether the value was accepted and leaves the details in the field. The
            // string is made anew for each call because the function rewrites it.
            const auto read = [&](const char* mask, TZUBFieldDef& field) {
                field.ValFieldType = TZubFieldType::dftTimeStamp;
                field.Format = QString::fromLatin1(mask);
                QString value = QString::fromLatin1(v);
                try {
                    StrToFieldTimeStamp(value, field, locale);
                    return true;
                } catch (const rtl::ConvertError&) {
                    return false;
                }
            };
            // Two new fields for each value, so neither reading can inherit parts from the other
            // or from the previous value.
            TZUBFieldDef iso, walked;
            const bool isoRead = read("YYYY-MM-DD HH:NN:SS.FFF", iso);
            EXPECT_EQ(isoRead, read("YYYY-MM-DD HH:NN:SS.FF", walked));
            EXPECT_EQ(iso.TimeStampValue, walked.TimeStampValue);
            // Items are compared after refusals as well, so the shortcut must leave the same
            // partial reading behind as the walk. The fields are not compared whole because their
            // Format texts differ.
            EXPECT_EQ(iso.Items, walked.Items);
        }
    }
}

}  // namespace
}  // namespace kestrava
