// The log line as every log viewer splits it, and its status picture.
#include "widgets/progress/log_line.h"

#include <gtest/gtest.h>

#include "widgets/tools/image_lists.h"

namespace kestrava::shell {
namespace {

// Covers no TAB, one TAB, two and more, and an empty line. A null QString equals "", so the table
// does not tell a field that was never set from one set to empty text.
TEST(LogLineTest, SplitsAtTheFirstTwoTabs) {
    const struct {
        const char* line;
        const char* status;
        const char* date;
        const char* message;
    } cases[] = {
        {"Information\t2026-01-01 10:00:00\tStarting...", "Information", "2026-01-01 10:00:00",
         "Starting..."},
        {"no tab at all", "", "", "no tab at all"},
        {"", "", "", ""},
        {"Error\tonly date", "Error", "only date", ""},
        {"Warning\td\tm\twith tab", "Warning", "d", "m\twith tab"},
        {"\t\t", "", "", ""},
    };
    for (const auto& c : cases) {
        const TLogLine got = SplitLogLine(7, QString::fromUtf8(c.line));
        // The number is passed through unchanged, whatever the line holds.
        EXPECT_EQ(got.No, 7);
        EXPECT_EQ(got.Status, c.status) << c.line;
        EXPECT_EQ(got.DateTime, c.date) << c.line;
        EXPECT_EQ(got.Message, c.message) << c.line;
    }
}

TEST(LogLineTest, WarningsAndErrorsHaveTheirOwnPicture) {
    EXPECT_EQ(LogStatusImage(QStringLiteral("Information")), kLogImageOK);
    EXPECT_EQ(LogStatusImage(QStringLiteral("Warning")), kLogImageWarning);
    EXPECT_EQ(LogStatusImage(QStringLiteral("Error")), kLogImageError);
    // Compared exactly: anything else is shown as information.
    EXPECT_EQ(LogStatusImage(QStringLiteral("error")), kLogImageOK);
    // A null status is a real case: SplitLogLine leaves Status unset for a line without a TAB, and
    // such a line gets the information picture.
    EXPECT_EQ(LogStatusImage(QString()), kLogImageOK);
}

}  // namespace
}  // namespace kestrava::shell
