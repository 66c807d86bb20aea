/*
 * Checks the path helpers against a fixed common documents folder and against the real defaults.
 * The fixture sets the process-wide override before each of its tests and clears it afterwards, so
 * the macro has a known folder to expand to. The two plain tests at the end do without the fixture
 * and compare with what Qt reports.
 */
#include "core/tools/paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace kestrava {
namespace {

class PathsTest : public ::testing::Test {
  protected:
    // The trailing slash must be dropped on the way in, as the expected paths have none.
    void SetUp() override { SetCommonDocumentsDir("/srv/shared docs/"); }
    // Without this the folder would carry over into later tests of the same process.
    void TearDown() override { SetCommonDocumentsDir(QString()); }
};

TEST_F(PathsTest, MacroIsReplacedOnlyInItsOwnSpelling) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"<CommonDocumentsDir>\\Kornu\\a.csv", "/srv/shared docs\\Kornu\\a.csv"},
        {"<CommonDocumentsDir>;<CommonDocumentsDir>", "/srv/shared docs;/srv/shared docs"},
        {"<commondocumentsdir>\\a.csv", "<commondocumentsdir>\\a.csv"},
        {"<COMMONDOCUMENTSDIR>", "<COMMONDOCUMENTSDIR>"},
        {"no macro", "no macro"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceCommonDocumentsDir(c.in), c.out) << c.in;
    EXPECT_EQ(CommonDocumentsDir(), "/srv/shared docs");
}

// The doubled pair keeps its inner quotes, and a single quote character leaves an empty name.
TEST_F(PathsTest, FileNamesLoseOneQuoteAtEachEndAndWindowsSeparators) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\"/data/in.csv\"", "/data/in.csv"},
        {"/data/in.csv\"", "/data/in.csv"},
        {"\"/data/in.csv", "/data/in.csv"},
        {"\"\"/data/in.csv\"\"", "\"/data/in.csv\""},
        {"\"<CommonDocumentsDir>\\Kornu\\Logs\\Rejected.tab\"",
         "/srv/shared docs/Kornu/Logs/Rejected.tab"},
        {"\"", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnquoteFileName(c.in), c.out) << c.in;
    EXPECT_EQ(LocalPath("C:\\a\\b"), "C:/a/b");
}

TEST(CommonDocumentsDirTest, DefaultsToTheUserDocumentsFolder) {
    SetCommonDocumentsDir(QString());
    // cleanPath takes a trailing slash off the expected side, as CommonDocumentsDir does off its
    // own.
    EXPECT_EQ(CommonDocumentsDir(),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}

TEST(HostProgramDirTest, IsTheFolderOfTheRunningProgram) {
    EXPECT_EQ(HostProgramDir(), QCoreApplication::applicationDirPath());
}

}  // namespace
}  // namespace kestrava
