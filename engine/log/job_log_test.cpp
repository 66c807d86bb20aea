/*
 * Drives TJobLog through its public methods and checks both places where an entry ends up: the
 * events collected in events_ and the bytes of a log file in a temporary directory. The fixture
 * turns writing on and names the file but opens nothing, so it is a test's first entry that makes
 * the log open it. The tests at the end need no log object and check the naming and escaping
 * functions on fixed values.
 */
#include "engine/log/job_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "engine/engine_error.h"
#include "reader/textio/zub_file_writer.h"
#include "testing/file_bytes.h"

namespace kestrava {
namespace {

class JobLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("job.log");
        log_.SetWriteLog(true);
        log_.SetLogFile(path_);
        // A fixed time lets the tests compare the file byte for byte.
        log_.SetClock([] { return QStringLiteral("15/12/2026 04:00:00"); });
        // Stores a copy, because the log reuses one TLogMessage for its own entries and a kept
        // reference would later show the newest text.
        log_.SetOnWriteToLog([this](const TLogMessage& m) { events_.push_back(m); });
    }

    // Members are destroyed in reverse order, so log_ lets go of its file before the directory is
    // removed.
    QTemporaryDir dir_;
    QString path_;
    TJobLog log_;
    std::vector<TLogMessage> events_;
};

TEST_F(JobLogTest, WritesStatusTimeAndMessageAndAppendsAcrossOpenings) {
    log_.Write("Information", "  Starting...  ");
    log_.Close();
    EXPECT_EQ(testing::ReadFileBytes(path_), "Information\t15/12/2026 04:00:00\tStarting...\r\n");

    TJobLog second;
    second.SetWriteLog(true);
    second.SetLogFile(path_);
    second.SetClock([] { return QStringLiteral("t"); });
    second.Write("Error", QString::fromUtf8("kaputt \u00e9"));
    second.Close();
    EXPECT_EQ(testing::ReadFileBytes(path_),
              QByteArray("Information\t15/12/2026 04:00:00\tStarting...\r\n"
                         "Error\tt\tkaputt \xc3\xa9\r\n"));
}

TEST_F(JobLogTest, OwnLinesAreTrimmedEntriesPassAsTheyAre) {
    log_.Write("Information", "  own  ");
    TLogMessage entry;
    entry.Status = "Warning";
    entry.MessageText = "  from the reader ";
    entry.FieldName = "F";
    log_.Write(entry);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].MessageText, "own");
    // Compares the whole entry, FieldName included; the line in the file carries only status, time
    // and message.
    EXPECT_EQ(events_[1], entry);
    log_.Close();
    EXPECT_EQ(testing::ReadFileBytes(path_),
              "Information\t15/12/2026 04:00:00\town\r\n"
              "Warning\t15/12/2026 04:00:00\t  from the reader \r\n");
}

TEST_F(JobLogTest, WithoutWritingOrNameOnlyTheEventFires) {
    log_.SetWriteLog(false);
    log_.Write("Information", "a");
    log_.SetWriteLog(true);
    // Writing is on again here, so the empty name alone must keep the log from opening a file.
    log_.SetLogFile(QString());
    log_.Write("Information", "b");
    EXPECT_EQ(events_.size(), 2u);
    EXPECT_FALSE(log_.IsOpen());
    EXPECT_FALSE(QFile::exists(path_));
}

TEST_F(JobLogTest, FileThatCannotBeOpenedRaisesAfterTheEvent) {
    // Opening does not create the missing folder, so the first entry fails.
    log_.SetLogFile(dir_.filePath("missing/job.log"));
    try {
        log_.Write("Information", "Starting...");
        FAIL() << "no exception";
    } catch (const EngineError& e) {
        // Only the start is compared, as the rest is the cause taken from the reader's error.
        EXPECT_TRUE(e.message().startsWith("Cannot access(Create) log file " +
                                           dir_.filePath("missing/job.log") + " "))
            << e.message().toStdString();
    }
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(JobLogTest, FileHeldByAnotherWriterIsInUse) {
    // Lives to the end of the test, so the file is still held when the log's first entry tries to
    // open it.
    TZubFileWriter holder(path_, TZubFileEncoding::ftUTF8, false);
    try {
        log_.Write("Information", "x");
        FAIL() << "no exception";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(),
                  "Cannot access(Create) log file " + path_ + " File Is In Use:" + path_);
    }
}

TEST_F(JobLogTest, EveryLineReachesTheFileAsItIsWritten) {
    // The file is read while the log still holds it open, as a job that is
    // killed would leave it.
    log_.Write("Information", "Starting...");
    EXPECT_EQ(testing::ReadFileBytes(path_), "Information\t15/12/2026 04:00:00\tStarting...\r\n");
    log_.Write("Error", "Record/Line:1 rejected");
    log_.Write("Warning", "unknown key");
    EXPECT_EQ(testing::ReadFileBytes(path_).count('\n'), 3);
    // Reopening must append: had it truncated the file, the count below would be 1 and not 4.
    log_.Open();
    log_.Write("Information", "after");
    EXPECT_EQ(testing::ReadFileBytes(path_).count('\n'), 4);
}

TEST_F(JobLogTest, BulkCopyErrorsAreMergedAsErrorsAndTheFileDeleted) {
    const QString errors = dir_.filePath("jobLD.log");
    testing::WriteFileBytes(errors, "first \xe9rror\r\n\r\nsecond\n");
    // This entry opens the log; without it the merge would only delete the file.
    log_.Write("Information", "Starting...");
    log_.MergeBulkCopyErrors(errors);
    EXPECT_FALSE(QFile::exists(errors));
    ASSERT_EQ(events_.size(), 3u);
    EXPECT_EQ(events_[1].Status, "Error");
    EXPECT_EQ(events_[1].MessageText, QString::fromUtf8("first \u00e9rror"));
    EXPECT_EQ(events_[2].MessageText, "second");
}

TEST_F(JobLogTest, BulkCopyErrorsAreDeletedUnmergedWithoutAnOpenLog) {
    const QString errors = dir_.filePath("jobLD.log");
    testing::WriteFileBytes(errors, "e1\r\n");
    // Writing is on and a file is named, but no entry has opened it, and the merge does not open
    // it itself.
    log_.MergeBulkCopyErrors(errors);
    EXPECT_FALSE(QFile::exists(errors));
    EXPECT_TRUE(events_.empty());

    log_.MergeBulkCopyErrors(errors);  // gone: nothing happens
    EXPECT_TRUE(events_.empty());
}

TEST(JobLog, BulkCopyErrorFileName) {
    // The extension does not count, so job.log and job.txt share one error file name, and
    // job.tar.gz loses only its last part.
    const struct {
        const char* log;
        const char* errors;
    } cases[] = {
        {"/var/log/job.log", "/var/log/jobLD.log"},
        {"/var/log/job.txt", "/var/log/jobLD.log"},
        {"/var/log.d/job", "/var/log.d/jobLD.log"},
        {"job.tar.gz", "job.tarLD.log"},
        {"", "LD.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TJobLog::BulkCopyErrorFile(c.log), c.errors) << c.log;
    }
}

TEST(JobLog, LogValueEscapesControlCharacters) {
    // Left raw, the second value would end its log line and begin one that reads like an Error
    // entry. A backslash in the value stays single, so the escaped text is for reading and can't
    // be turned back for certain.
    const struct {
        QString value;
        QString logged;
    } cases[] = {
        {"plain \\ text", "plain \\ text"},
        {"a\r\nError\tforged", "a\\r\\nError\\tforged"},
        {QString("x") + QChar(0) + QChar(0x1b) + QChar(0x7f), "x\\x00\\x1b\\x7f"},
        {QString::fromUtf8("\u00e9\u20ac"), QString::fromUtf8("\u00e9\u20ac")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogValue(c.value), c.logged);
    }
}

TEST(JobLog, LogExcerptCutsLongTextsAndSaysTheirLength) {
    const QString limit(kLogExcerptLength, u'a');
    EXPECT_EQ(LogExcerpt(limit), limit);
    // The first 200 characters are kept, and 202 is the length of the whole text: the newline
    // counts as one character, not as the two of its escape.
    EXPECT_EQ(LogExcerpt(limit + QStringLiteral("b\n")), limit + QStringLiteral("... (202 characters)"));
    // The cut counts the text as written, before escapes.
    EXPECT_EQ(LogExcerpt(QStringLiteral("x\ny")), QStringLiteral("x\\ny"));
}

}  // namespace
}  // namespace kestrava
