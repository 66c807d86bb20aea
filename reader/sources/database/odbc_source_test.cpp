/*
 * Runs the ODBC source against a temporary SQLite database, in most tests through the whole of
 * ReadData and in the last one by calling the row reader directly. The fixture creates the tables,
 * installs a table lister and collects log lines and rows through the reader's callbacks, and the
 * tests compare those with exact expected values. Together they cover table masks, counts, column
 * naming, progress, record limits, position flags and the two kinds of failure.
 */
#include "reader/sources/database/odbc_source.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "dbclients/odbc/odbc_catalog.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/table_lists/table_lister.h"
#include "reader/testing/position_flags.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

using testing::ExecODBC;
using testing::ODBCTestSource;

// Lists tables through the ODBC catalog, as the metadata module does.
class ODBCTableLister : public TTableLister {
  public:
    // Turns a false result from the catalog call into a ReaderError, so a listing failure can't
    // pass for an empty table list. The unnamed bool is ignored.
    void GetTablesListR(const TReaderConnection& c, QStringList& tables, bool,
                        bool showSystemTables) override {
        QString error;
        if (!GetODBCTables(c.Server, c.UserName, c.Password, tables, error, showSystemTables)) {
            throw ReaderError(error);
        }
    }
};

// Each test gets its own folder, database and data reader, so rows and log lines start empty. A
// test that reads more than once has to clear them itself between reads.
class ODBCSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        source_ = testing::SQLiteTestSource();
        if (source_.dsn.isEmpty()) {
            // Without a configured source the tests are skipped, unless the environment variable
            // demands servers, in which case the missing setting is a failure.
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
                FAIL() << "KESTRAVA_ODBC_SQLITE_DSN is not set";
            }
            GTEST_SKIP() << "no ODBC test configuration";
        }
        // A database of its own, reached by a connection string, so tests
        // running side by side do not share tables.
        ASSERT_TRUE(folder_.isValid());
        source_.dsn = "DRIVER={" + source_.driver + "};Database=" + folder_.filePath("src.sqlite") +
                      ";StepAPI=1";
        // The row counts matter to the tests: kx_src_a has two rows, the second with a NULL name,
        // and kx_src_b has one. The table kx_srcXc is there to show whether an underscore in a
        // mask is taken literally.
        ExecODBC(source_,
                 {"DROP TABLE IF EXISTS kx_src_a", "DROP TABLE IF EXISTS kx_src_b",
                  "DROP TABLE IF EXISTS kx_srcXc",
                  "CREATE TABLE kx_src_a (id INTEGER, name VARCHAR(10))",
                  "INSERT INTO kx_src_a VALUES (1, 'one')", "INSERT INTO kx_src_a VALUES (2, NULL)",
                  // SQLite folds only ASCII letters in column names.
                  "CREATE TABLE kx_src_b (ä INTEGER, \"Ä\" INTEGER, x VARCHAR(3))",
                  "INSERT INTO kx_src_b VALUES (7, 8, 'b')", "CREATE TABLE kx_srcXc (z INTEGER)"});
        // Held in an optional so that it is created only once SetUp gets past the skip. TearDown
        // also runs after a skip, where resetting the empty optional does nothing.
        lister_.emplace(&SetTableListerFactory, [] { return std::make_unique<ODBCTableLister>(); });
        reader_ = std::make_unique<TDataReader>();
        // Each message is stored as status, a bar and the text, for example "Warning|...", which
        // lets tests filter by status with a prefix.
        reader_->SetonWriteToLog(
            [this](const TLogMessage& m) { log_ << m.Status + "|" + m.MessageText; });
        // The row is copied into the vector, so the stored values stay as they were when the
        // reader moves on to the next record.
        reader_->onSetData = [this](const TTrValues& row) { rows_.push_back(row); };
    }
    void TearDown() override { lister_.reset(); }

    // The base setup reads all tables without a limit. Tests change only the fields they are
    // about, and the connection string travels in Server.
    TReaderConnection Connection() const {
        TReaderConnection c;
        c.Description = "Src";
        c.ConnectionType = TDataSourceType::dsODBC;
        c.Server = source_.dsn;
        c.IsTable = true;
        c.ReadAllTables = true;
        c.ReadAllData = true;
        return c;
    }

    bool Logged(const QString& line) const { return log_.contains(line); }

    QTemporaryDir folder_;
    ODBCTestSource source_;
    std::unique_ptr<TDataReader> reader_;
    std::optional<kestrava::testing::ScopedReplacement<TTableListerFactory>> lister_;
    QStringList log_;
    std::vector<TTrValues> rows_;
};

TEST_F(ODBCSourceTest, TableMaskReadsEachTableWithCountsAndFieldNames) {
    TReaderConnection c = Connection();
    c.UseTablesMask = true;
    // Matches kx_src_a and kx_src_b but not kx_srcXc, since the underscore before the star stands
    // for itself. With a wildcard underscore, three tables would be found instead of two.
    c.TablesMask = "kx_src_*";
    reader_->SetConnection(c);
    reader_->CountNumberOfRecords = true;
    ASSERT_TRUE(reader_->ReadData()) << log_.join("\n").toStdString();
    EXPECT_FALSE(reader_->ErrorSeen());

    ASSERT_EQ(rows_.size(), 3u);
    EXPECT_EQ(rows_[0][0].FieldName, "[ID]");
    EXPECT_EQ(rows_[0][1].FieldName, "[NAME]");
    EXPECT_EQ(rows_[0][1].StrValue, "one");
    EXPECT_TRUE(rows_[1][1].ValueIsNull);
    // ä and Ä of the second table are told apart.
    ASSERT_EQ(rows_[2].size(), 3u);
    // Both names become Ä in upper case, so the second gets the suffix _2. Its FieldID of 1 is the
    // zero-based column index.
    EXPECT_EQ(rows_[2][0].FieldName, "[Ä]");
    EXPECT_EQ(rows_[2][1].FieldName, "[Ä_2]");
    EXPECT_EQ(rows_[2][1].FieldID, 1);
    EXPECT_EQ(rows_[2][2].StrValue, "b");
    EXPECT_EQ(reader_->SourceFields()[1].FieldName, "[Ä_2]");

    const QStringList expectedInOrder = {
        "Information|Found: 2 Table(s) to read",    "Information|Source Table: kx_src_a",
        "Information|Data Source has: 2 Record(s)", "Information|Source Table: kx_src_b",
        "Information|Data Source has: 1 Record(s)",
    };
    qsizetype at = 0;
    for (const QString& line : expectedInOrder) {
        // Each search starts at the previous hit, so a line that occurs only earlier in the log
        // gives -1 and fails. Taking the larger value keeps the start valid for the remaining
        // lines after such a failure.
        const qsizetype found = log_.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString() << "\n" << log_.join("\n").toStdString();
        at = std::max(found, at);
    }
    EXPECT_FALSE(log_.filter("Warning|").size()) << log_.join("\n").toStdString();
}

TEST_F(ODBCSourceTest, EachTableEndsWithAProgressReport) {
    TReaderConnection c = Connection();
    c.UseTablesMask = true;
    c.TablesMask = "kx_src_*";
    reader_->SetConnection(c);
    reader_->CountNumberOfRecords = true;
    QStringList reports;
    reader_->onProgress = [&](const TStatusInfo& s, bool&) {
        // Records runs on over the whole read while Position and Max belong to the current table.
        // After two rows and then one, the reports therefore begin with "2 2/2" and "3 1/1".
        reports << QString("%1 %2/%3 %4").arg(s.Records).arg(s.Position).arg(s.Max).arg(s.TimeL);
    };
    ASSERT_TRUE(reader_->ReadData()) << log_.join("\n").toStdString();
    // Each table's own, then the read's end.
    EXPECT_EQ(reports, (QStringList{"2 2/2 00:00:00", "3 1/1 00:00:00", "3 1/1 00:00:00"}));
}

// The limit is each table's, as in the database sources: the next table is
// read from its first record and the read ends as it would without one.
TEST_F(ODBCSourceTest, RecordLimitEndsEachTable) {
    // Both limits give the same rows, one from each table, because the limit is tested only after
    // a record has been processed. The message is expected twice, once per table, each time with
    // the configured limit and not the number of rows read.
    for (std::uint32_t limit : {0u, 1u}) {
        SCOPED_TRACE(limit);
        rows_.clear();
        log_.clear();
        TReaderConnection c = Connection();
        c.Tables = "kx_src_a;kx_src_b";
        c.ReadAllData = false;
        c.NoOfRecordsToRead = limit;
        reader_->SetConnection(c);
        EXPECT_TRUE(reader_->ReadData());
        // With a limit of 0 the first row still passes before the stop.
        ASSERT_EQ(rows_.size(), 2u);
        EXPECT_EQ(rows_[0][0].StrValue, "1");
        EXPECT_EQ(rows_[1][2].StrValue, "b");
        EXPECT_EQ(
            log_.count(QString("Information|Read first %1 records/lines/messages").arg(limit)), 2)
            << log_.join("\n").toStdString();
        EXPECT_FALSE(reader_->Cancel());
    }
}

// FirstRecord, LastRecord, FirstRecordFile and LastRecordFile of each record
// handed on, as the consumer sees them.
TEST_F(ODBCSourceTest, PositionFlagsOfTablesAndSelectStatements) {
    ExecODBC(source_,
             {"CREATE TABLE kx_three (n INTEGER)", "INSERT INTO kx_three VALUES (1), (2), (3)"});
    QStringList flags;
    // Each record adds four digits, in the order named above. The first pair marks the ends of the
    // whole read, the second pair the ends of one table.
    testing::RecordPositionFlags(*reader_, flags);
    reader_->CountNumberOfRecords = true;
    struct Case {
        const char* tables;  // empty: the select statement
        QStringList expected;
    };
    const Case cases[] = {
        // A second record that is the table's last ends the first flags.
        {"kx_src_a;kx_three", {"1010", "0001", "0010", "0000", "0101"}},
        {"kx_three;kx_src_a", {"1010", "0000", "0001", "0010", "0101"}},
        {"", {"1010", "0000", "0101"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tables);
        flags.clear();
        TReaderConnection c = Connection();
        // An empty table string clears IsTable, so the select statement is read instead of a table
        // list.
        c.IsTable = *k.tables != 0;
        c.Tables = k.tables;
        c.SelectStatement = "SELECT n FROM kx_three ORDER BY n";
        reader_->SetConnection(c);
        ASSERT_TRUE(reader_->ReadData());
        EXPECT_EQ(flags, k.expected);
    }
}

TEST_F(ODBCSourceTest, FailedCountOnlyWarnsAndTheRowsAreStillRead) {
    TReaderConnection c = Connection();
    c.IsTable = false;
    // A pragma runs as a statement but cannot be wrapped for counting.
    c.SelectStatement = "PRAGMA table_info(kx_src_a)";
    reader_->SetConnection(c);
    reader_->CountNumberOfRecords = true;
    reader_->ReadData();
    EXPECT_EQ(rows_.size(), 2u);
    EXPECT_EQ(log_.filter(QRegularExpression("^Error\\|SQLExecDirect")).size(), 1)
        << log_.join("\n").toStdString();
    EXPECT_TRUE(Logged("Warning|Unable to determine number of records in the Data Source: "));
    EXPECT_TRUE(Logged("Information|Source Select Statement: PRAGMA table_info(kx_src_a)"));
}

TEST_F(ODBCSourceTest, UnreadableSourcesEndWithNotAbleToRead) {
    struct Case {
        TDataSourceType kind;
        const char* table;
    };
    // A kind without a connection string of its own cannot connect.
    const Case cases[] = {{TDataSourceType::dsODBC, "kx_no_such_table"},
                          {TDataSourceType::dsText, "kx_src_a"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.table);
        log_.clear();
        TReaderConnection c = Connection();
        c.ConnectionType = k.kind;
        // Table is set by hand because the row reader is called directly here, without the table
        // loop of ReadData that would otherwise fill it in.
        c.Table = k.table;
        reader_->SetConnection(c);
        const std::unique_ptr<TRowReader> odbc =
            TRowReaderRegistry::Global().Create(TRowReaderId::ODBC);
        ASSERT_NE(odbc, nullptr);
        try {
            odbc->Read(*reader_);
            ADD_FAILURE() << "no exception";
        } catch (const ReaderError& e) {
            EXPECT_EQ(e.Message(), "Not able to read the data");
        }
        // The flag has to be set along with the exception, and the cause is logged exactly once,
        // whether the table is missing or the connection fails.
        EXPECT_TRUE(reader_->AbortExecution);
        EXPECT_EQ(log_.filter("Error|").size(), 1) << log_.join("\n").toStdString();
    }
}

}  // namespace
}  // namespace kestrava
