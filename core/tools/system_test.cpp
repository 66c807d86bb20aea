#include "core/tools/system.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDate>

namespace kestrava {
namespace {

TEST(SystemTest, MachineAndUserNames) {
    EXPECT_FALSE(ComputerName().isEmpty());
    const passwd* pw = ::getpwuid(::geteuid());
    if (pw) {
        EXPECT_EQ(OSUserName(), QString::fromLocal8Bit(pw->pw_name));
    }
    EXPECT_FALSE(OSUserName().isEmpty());
}

TEST(SystemTest, LocaleCopyHasUpperCaseMonthNames) {
    const rtl::FormatSettings& locale = UserLocale();
    for (int m = 0; m < 12; ++m) {
        EXPECT_EQ(locale.longMonthNames[m],
                  rtl::DefaultFormatSettings().longMonthNames[m].toUpper());
        EXPECT_EQ(locale.shortMonthNames[m], rtl::DefaultFormatSettings().shortMonthNames[m]);
    }
    EXPECT_EQ(LocaleDecimalSeparator(), rtl::DefaultFormatSettings().decimalSeparator);
    EXPECT_EQ(DecimalPoint, QChar(u'.'));
    EXPECT_EQ(CurrentYear(), QDate::currentDate().year());
}

TEST(SystemTest, BdeDatabaseNamesCountUp) {
    const QString first = GetNewBDEDatabaseName();
    ASSERT_TRUE(first.startsWith("BDE"));
    const int n = first.mid(3).toInt();
    EXPECT_GE(n, 1);
    EXPECT_EQ(GetNewBDEDatabaseName(), "BDE" + QString::number(n + 1));
    EXPECT_EQ(GetNewBDEDatabaseName(), "BDE" + QString::number(n + 2));
}

}  // namespace
}  // namespace kestrava
