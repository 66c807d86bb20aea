#include "core/date_formats.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kestrava {
namespace {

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

TEST(DateFormatList, IsBuiltOnce) {
    EXPECT_EQ(&DateFormatList(), &DateFormatList());
}

}  // namespace
}  // namespace kestrava
