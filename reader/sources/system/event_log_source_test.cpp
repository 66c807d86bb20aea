/*
 * Reads small journals, which MakeJournal lays down in a temporary folder, and compares the rows
 * with literal text. Log() builds the connection from the journal's path and the log's name, and
 * Read() fills rows_, log_ and positions_. Tests that compare times set the time zone first,
 * because [DateTime] is written in local time.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>

#include "reader/sources/formats/testing/source_fixture.h"
#include "services/eventlog/event_log.h"
#include "services/eventlog/testing/journal_fixture.h"
#include "testing/qt_printers.h"
#include "testing/scoped_env.h"

namespace kestrava {
namespace {

class EventLogSourceTest : public testing::FormatSourceTest {
  protected:
    TReaderConnection Log(const QString& fixture, const QString& log = QStringLiteral("System")) {
        TReaderConnection c = Connection(TDataSourceType::dsEventLog);
        c.Server = testing::MakeJournal(journals_, fixture);
        c.DataBase = log;
        return c;
    }

    // Deleted with its content when the fixture object of the test goes.
    QTemporaryDir journals_;
};

TEST_F(EventLogSourceTest, EntriesNewestFirst) {
    const testing::ScopedTimeZone utc("UTC");
    const TReaderConnection c = Log("three-entries");
    Read(c);
    EXPECT_EQ(FieldNames(), (QStringList{"[LogName]", "[ID]", "[Type]", "[DateTime]", "[Source]",
                                         "[Computer]", "[User]", "[Category]", "[RecNo]",
                                         "[Message]"}));
    EXPECT_EQ(reader_.FieldDescs[9].DataType, QStringLiteral("WIDESTRING"));
    EXPECT_EQ(reader_.FieldDescs[9].Length, 20);
    EXPECT_EQ(rows_, (QList<QStringList>{
                         {"System", "0", "Information", "2025-12-15 10:32:00.999", "reporter",
                          "beta", "-", "", "3", ""},
                         {"System", "0", "Warning", "2025-12-15 10:31:00.250", "worker", "alpha",
                          "n/a", "", "2", "Queue is filling up"},
                         {"System", "20657", "Error", "2025-12-15 10:30:00.000", "backupd",
                          "alpha", "User : root", "3", "1", "Backup of /srv failed"},
                     }));
    // Positions count the rows as they are read, while [RecNo] counts from the oldest entry: the
    // first row has position 1 and record number 3.
    EXPECT_EQ(positions_, (QList<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(reader_.StatusInfo().Max, 3);
    EXPECT_TRUE(log_.contains("Information|Data Source has: 3 Record(s)"));
    EXPECT_TRUE(log_.contains("Information|Source Event Log is: " + c.Server + ":System"));
}

TEST_F(EventLogSourceTest, ListedSourceFieldsAreMatchedByName) {
    const testing::ScopedTimeZone utc("UTC");
    // "[message]" finds [Message] in spite of its case. The list leaves out [User], [Category] and
    // [RecNo], so the message moves from index 9 to index 6.
    List({"[LogName]", "[ID]", "[Type]", "[DateTime]", "[Source]", "[Computer]", "[message]"});
    Read(Log("three-entries"));
    EXPECT_EQ(ListedNames(), (QStringList{"[LogName]", "[ID]", "[Type]", "[DateTime]", "[Source]",
                                          "[Computer]", "[Message]"}));
    ASSERT_EQ(rows_.size(), 3);
    EXPECT_EQ(rows_[2], (QStringList{"System", "20657", "Error", "2025-12-15 10:30:00.000",
                                     "backupd", "alpha", "Backup of /srv failed"}));
    EXPECT_TRUE(Lines("Warning").isEmpty());

    List({"[ID]", "[Severity]"});
    EXPECT_EQ(ReadError<ReaderError>(Log("three-entries")),
              "The source has no field [Severity] of the job script's SourceFields; its fields "
              "are [LogName], [ID], [Type], [DateTime], [Source], [Computer], [User], "
              "[Category], [RecNo], [Message]");
    EXPECT_TRUE(rows_.isEmpty());
}

// With a limit of 1 the single row is record 3, the newest of the three.
TEST_F(EventLogSourceTest, TheRecordLimitGivesTheNewest) {
    TReaderConnection c = Log("three-entries");
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 1;
    Read(c);
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0][8], QStringLiteral("3"));
    EXPECT_TRUE(log_.contains("Information|Read first 1 records/lines/messages"));
}

TEST_F(EventLogSourceTest, EveryType) {
    Read(Log("every-type"));
    QStringList types;
    for (const QStringList& row : rows_) {
        // Joins log, source and type. The entry from "noisy" has no type, so nothing follows its
        // colon.
        types << row[0] + " " + row[4] + ": " + row[2];
    }
    EXPECT_EQ(types, (QStringList{"System noisy: ", "System tracer: Information",
                                  "System sudo: Audit Failure", "System useradd: Audit Success",
                                  "System sshd: Information", "System login: Warning",
                                  "System kernel: Error"}));
}

// The oldest entry, at index 2, is from 10:30 UTC; Tokyo is nine hours ahead, which gives 19:30.
TEST_F(EventLogSourceTest, TimesAreLocal) {
    const testing::ScopedTimeZone tokyo("Asia/Tokyo");
    Read(Log("three-entries"));
    ASSERT_EQ(rows_.size(), 3);
    EXPECT_EQ(rows_[2][3], QStringLiteral("2025-12-15 19:30:00.000"));
}

TEST_F(EventLogSourceTest, AnEmptyLogAndAFailingOne) {
    // The entries come from the hosts alpha and beta, so this log name matches none of them: a
    // journal that opens but has no matching entry gives no rows and no error.
    Read(Log("three-entries", "_HOSTNAME=gamma"));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData_, 1);
    EXPECT_TRUE(log_.contains("Information|Data Source has: 0 Record(s)"));

    TReaderConnection c = Log("three-entries");
    // A path that does not exist cannot be opened as a journal, and that does end the read with an
    // error.
    c.Server += "/missing";
    EXPECT_THROW(Read(c), EventLogError);
}

}  // namespace
}  // namespace kestrava
