/*
 * Checks the offered masks in two ways: against a written-out list, and by parsing one sample text
 * with each mask through StrToSQLTimeStampFmt. Both tests split the text at commas and depend on
 * position, so a mask that is added, moved or removed needs the same change in both tables here.
 */
#include "core/date_formats.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <iterator>

#include "core/tools/date_mask.h"

namespace kestrava {
namespace {

// List equality covers the number of entries, their order and the repeated "YYYYMMDD".
TEST(DateFormatList, HoldsTheOfferedMasksInOrder) {
    const QStringList masks = DateFormatList().split(QLatin1Char(','));
    const QStringList expected = {
        "D/M/YY",
        "DD/MM/YY",
        "DD/MM/YYYY",
        "DD/MM/YYYY HH:NN:SS",
        "DD/MM/YYYY HH:NN:SS.FFF",
        "DD/MM/YYYY HH:NN:SS.FFF TT",
        "DD-MMM-YY",
        "DD-MMM-YYYY",
        "DDMMYY",
        "DD-MM-YY",
        "DDMMYYYY",
        "DDMMYYYY HHNNSS",
        "D-M-YY",
        "MM/DD/YY",
        "MM/DD/YYYY",
        "MM/DD/YYYY HH:NN:SS",
        "MM/DD/YYYY HH:NN:SS TT",
        "YYMMDD",
        "YYYYMMDD",
        "YYYYMMDD",
        "YYYY-MM-DD HH:NN:SS.FFF",
    };
    EXPECT_EQ(masks, expected);
    // Consumers split at commas only: no entry may carry padding.
    for (const QString& m : masks) {
        EXPECT_EQ(m, m.trimmed());
    }
}

// Every mask offered must be one the mask reader reads: a date written in it
// reads back to that date.
TEST(DateFormatList, EveryMaskReadsADateWrittenInIt) {
    const DateMaskLocale locale =
        DateMaskLocale::FromSettings(rtl::FormatSettings::Invariant(), 2024);
    // Day 25 cannot pass for a month, so a mask read with day and month swapped shows up. Masks
    // without a time must leave the time parts at zero.
    const TSQLTimeStamp day{1997, 8, 25, 0, 0, 0, 0};
    // Hour 13 tests the AM/PM masks: "01:05:09 PM" has to come back as 13, not 1.
    const TSQLTimeStamp second{1997, 8, 25, 13, 5, 9, 0};
    const TSQLTimeStamp milli{1997, 8, 25, 13, 5, 9, 123};
    // Row i is the sample for mask i.
    const struct {
        const char* text;
        TSQLTimeStamp expected;
    } written[] = {
        {"25/8/97", day},
        {"25/08/97", day},
        {"25/08/1997", day},
        {"25/08/1997 13:05:09", second},
        {"25/08/1997 13:05:09.123", milli},
        {"25/08/1997 01:05:09.123 PM", milli},
        {"25-AUG-97", day},
        {"25-AUG-1997", day},
        {"250897", day},
        {"25-08-97", day},
        {"25081997", day},
        {"25081997 130509", second},
        {"25-8-97", day},
        {"08/25/97", day},
        {"08/25/1997", day},
        {"08/25/1997 13:05:09", second},
        {"08/25/1997 01:05:09 PM", second},
        {"970825", day},
        {"19970825", day},
        {"19970825", day},
        {"1997-08-25 13:05:09.123", milli},
    };
    const QStringList masks = DateFormatList().split(QLatin1Char(','));
    // Stops before the loop would read past the end of the samples.
    ASSERT_EQ(masks.size(), static_cast<qsizetype>(std::size(written)));
    for (qsizetype i = 0; i < masks.size(); ++i) {
        TSQLTimeStamp read;
        StrToSQLTimeStampFmt(QString::fromUtf8(written[i].text), masks[i], read, locale);
        EXPECT_EQ(read, written[i].expected) << masks[i].toStdString();
    }
}

}  // namespace
}  // namespace kestrava
