#include "core/tools/system.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

namespace kestrava {
namespace {

// The first line a system tool prints.
QString ToolSays(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000) || !tool.waitForFinished(10000)) {
        ADD_FAILURE() << program.toStdString() << " did not run";
        return QString();
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// The names that expressions see as COMPUTERNAME and OSUSERNAME are the
// ones the system's own tools give (the user is the effective one, whatever
// the environment says).
TEST(SystemTest, NamesAreTheOnesTheSystemGives) {
    EXPECT_EQ(ComputerName(), ToolSays("uname", {"-n"}));
    EXPECT_EQ(OSUserName(), ToolSays("id", {"-un"}));
    EXPECT_EQ(CurrentYear(), ToolSays("date", {"+%Y"}).toInt());
}

// The locale copy is taken once: settings changed later in the run do not
// reach it.
TEST(SystemTest, LocaleCopyIsTakenOnceWithUpperCaseMonthNames) {
    const rtl::FormatSettings taken = UserLocale();
    for (const QString& month : taken.longMonthNames) {
        EXPECT_FALSE(month.isEmpty());
        EXPECT_EQ(month, month.toUpper());
    }

    rtl::FormatSettings german = rtl::FormatSettings::Invariant();
    german.decimalSeparator = u',';
    german.longMonthNames[2] = QString::fromUtf8("März");
    const rtl::ScopedDefaultFormatSettings scoped(german);
    EXPECT_EQ(UserLocale().longMonthNames, taken.longMonthNames);
    EXPECT_EQ(UserLocale().decimalSeparator, taken.decimalSeparator);
    EXPECT_EQ(LocaleDecimalSeparator(), taken.decimalSeparator);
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
