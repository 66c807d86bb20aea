/*
 * Runs the data reader against real JDBC drivers and checks the rows, column descriptions, log
 * lines and counters that come out. The fixture gives each test its own TDataReader, whose
 * callbacks append to log_ and rows_; Source and Select build connections, Read runs them, and the
 * other helpers turn the results into texts that compare easily. Read does not empty log_ or
 * rows_, so a test that reads more than once clears what it wants to compare afresh. The
 * PostgreSQL tests and those that need special virtual machine options skip themselves where these
 * are missing.
 */
#include "reader/sources/database/jdbc_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>

#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "services/jdbc/java_vm.h"
#include "services/jdbc/jdbc_api.h"
#include "services/jdbc/testing/jdbc_test_env.h"

namespace kestrava {
namespace {

using jdbc::testing::H2Url;
using jdbc::testing::SQLiteUrl;
using testing::TestDatabase;

class JDBCSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_REQUIRE_JDBC_DRIVERS();
        reader_ = std::make_unique<TDataReader>();
        // Lines are kept as "Status|Text", for example "Information|Source Table: KINDS", which is
        // the form Count and Lines match.
        reader_->SetonWriteToLog(
            [this](const TLogMessage& m) { log_ << m.Status + "|" + m.MessageText; });
        // The row is copied, since the reader refills one and the same row buffer for the next
        // record.
        reader_->onSetData = [this](const TTrValues& row) { rows_.push_back(row); };
    }

    // Reads tables without a record limit; the test itself sets Tables, which may name several
    // separated by semicolons.
    static TReaderConnection Source(const QString& url) {
        TReaderConnection c;
        c.ConnectionType = TDataSourceType::dsJDBC;
        c.Description = "Src";
        c.Server = url;
        c.IsTable = true;
        c.ReadAllTables = true;
        c.ReadAllData = true;
        return c;
    }
    // With IsTable off the reader runs SelectStatement instead of the Tables list.
    static TReaderConnection Select(const QString& url, const QString& select) {
        TReaderConnection c = Source(url);
        c.IsTable = false;
        c.SelectStatement = select;
        return c;
    }

    // A failing read throws out of here, so the tests that expect a failure call SetConnection and
    // ReadData themselves inside a try block.
    void Read(const TReaderConnection& c) {
        reader_->SetConnection(c);
        reader_->ReadData();
    }
    // Matches whole lines, not parts of them, so the expected text must be complete with its
    // status.
    qsizetype Count(const QString& line) const { return log_.count(line); }
    // The bar is escaped because it means "or" in a regular expression; the anchor keeps a status
    // word inside a message from matching.
    QStringList Lines(const QString& status) const {
        return log_.filter(QRegularExpression("^" + status + "\\|"));
    }
    static QStringList Names(const TTrValues& row) {
        QStringList names;
        for (const TTrValue& v : row) {
            names << v.FieldName;
        }
        return names;
    }
    // Values as texts, "<null>" for null ones.
    static QStringList Values(const TTrValues& row) {
        QStringList values;
        for (const TTrValue& v : row) {
            values << (v.ValueIsNull ? QStringLiteral("<null>") : v.StrValue);
        }
        return values;
    }

    std::unique_ptr<TDataReader> reader_;
    // In the order of writing, which lets a test check that one line directly follows another.
    QStringList log_;
    std::vector<TTrValues> rows_;
};

TEST_F(JDBCSourceTest, ReadsATableWithItsMetadataAndCount) {
    reader_->CountNumberOfRecords = true;
    TReaderConnection c = Source(H2Url("source_table"));
    c.Tables = "KINDS";
    Read(c);

    ASSERT_EQ(rows_.size(), 3u);
    EXPECT_EQ(Names(rows_[0]), (QStringList{"[ID]", "[NAME]", "[AMOUNT]", "[NOTE]"}));
    EXPECT_EQ(rows_[0][0].FieldID, 1);
    EXPECT_EQ(rows_[0][3].FieldID, 4);
    EXPECT_EQ(Values(rows_[0]), (QStringList{"1", "one", "12.50", "first"}));
    // SQL NULL and the empty text stay apart.
    EXPECT_EQ(Values(rows_[1]), (QStringList{"2", "<null>", "<null>", ""}));
    EXPECT_EQ(rows_[2][1].StrValue, QString::fromUtf8("Grüße \U0001F600"));

    ASSERT_EQ(reader_->FieldDescs.size(), 4u);
    // The lengths fit the widest text of a type: "-2147483648" has 11 characters, and a
    // DECIMAL(10, 2) needs its 10 digits plus sign and point, which makes 12.
    struct Desc {
        QString name, type;
        int length, precision, scale;
        bool mandatory;
    } expected[] = {
        {"[ID]", "INTEGER", 11, 32, 0, true},
        {"[NAME]", "CHARACTER VARYING", 20, 20, 0, false},
        {"[AMOUNT]", "DECIMAL", 12, 10, 2, false},
        {"[NOTE]", "CHARACTER VARYING", 40, 40, 0, true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TODBCFieldDesc& d = reader_->FieldDescs[i];
        const Desc& e = expected[i];
        EXPECT_EQ(d.FieldNo, i + 1);
        EXPECT_EQ(d.FieldName, e.name);
        EXPECT_EQ(reader_->SourceFields()[i].FieldName, e.name);
        EXPECT_EQ(d.DataType, e.type);
        EXPECT_EQ(d.Length, e.length);
        EXPECT_EQ(d.Precision, e.precision);
        EXPECT_EQ(d.Scale, e.scale);
        EXPECT_EQ(d.Mandatory, e.mandatory);
    }
    EXPECT_EQ(Count("Information|Source Table: KINDS"), 1);
    EXPECT_EQ(Count("Information|Data Source has: 3 Record(s)"), 1);
    EXPECT_EQ(reader_->StatusInfo().Max, 3);
    // For a table the source is the address, a colon and the table name.
    EXPECT_EQ(reader_->StatusInfo().Source, H2Url("source_table") + ":KINDS");
    EXPECT_TRUE(Lines("Warning").isEmpty());
    EXPECT_FALSE(reader_->ErrorSeen());
}

// The select returns ID twice, a name that has brackets already and a lower-case one. "[Given]"
// must come out as "[GIVEN]" without a second pair of brackets, and both values of KeepFieldNames
// must give the same names.
TEST_F(JDBCSourceTest, NamesAreBracketedUpperCaseAndNotMadeUnique) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        rows_.clear();
        reader_->KeepFieldNames = keep;
        Read(
            Select(H2Url("source_names"),
                   "SELECT ID, ID, NAME AS \"[Given]\", 'x' AS \"lower\" FROM KINDS WHERE ID = 1"));
        ASSERT_EQ(rows_.size(), 1u);
        EXPECT_EQ(Names(rows_[0]), (QStringList{"[ID]", "[ID]", "[GIVEN]", "[LOWER]"}));
    }
    // log_ is not cleared between the two passes, so both reads have left their line.
    EXPECT_EQ(Count("Information|Source Select Statement: SELECT ID, ID, NAME AS \"[Given]\", "
                    "'x' AS \"lower\" FROM KINDS WHERE ID = 1"),
              2);
}

// The list holds two tables. The first counts 2 rows; for the second, "where 0" leaves nothing to
// group, so its count statement returns no row at all rather than a row with 0. Its own select is
// empty too, hence two rows in total.
TEST_F(JDBCSourceTest, ACountWithoutARowWarnsAndSetsMaxToZero) {
    auto sqlite = testing::TestDatabaseSource(TestDatabase::SQLite);
    ASSERT_TRUE(sqlite);
    testing::ExecOn(*sqlite,
                    {"DROP TABLE IF EXISTS kx_js", "CREATE TABLE kx_js (id INTEGER, t TEXT)",
                     "INSERT INTO kx_js VALUES (1, 'a')", "INSERT INTO kx_js VALUES (2, 'b')"});
    reader_->CountNumberOfRecords = true;
    TReaderConnection c = Source(SQLiteUrl(sqlite->DataBase));
    // SQLite groups the count into no group at all.
    c.Tables = "kx_js;kx_js where 0 group by id";
    Read(c);

    EXPECT_EQ(rows_.size(), 2u);
    EXPECT_EQ(Count("Information|Data Source has: 2 Record(s)"), 1);
    const QString source = "Information|Source Table: kx_js where 0 group by id";
    const QString warning =
        "Warning|Unable to determine number of records in the Data Source: "
        "select count(*) as rec_count from kx_js where 0 group by id";
    EXPECT_EQ(Count(source), 1);
    ASSERT_EQ(Count(warning), 1);
    // The warning comes right after the source line of its own table, so a reader of the log can
    // tell which table it concerns.
    EXPECT_EQ(log_.indexOf(source) + 1, log_.indexOf(warning));
    // The earlier table's count does not stay.
    EXPECT_EQ(reader_->StatusInfo().Max, 0);
    EXPECT_TRUE(Lines("Error").isEmpty());
}

// Runs the same bad select without and with a count. With it, the count statement fails first and
// leaves one warning, and the read goes on to the select, whose failure is the one that throws.
TEST_F(JDBCSourceTest, AnUnpreparableSelectFailsTheReadWithoutLogLinesOfItsOwn) {
    for (bool count : {false, true}) {
        SCOPED_TRACE(count);
        // The checks below count lines for one pass, so the lines of the pass before must go.
        log_.clear();
        reader_->CountNumberOfRecords = count;
        reader_->SetConnection(Select(H2Url("source_bad"), "SELECT NOPE FROM NOWHERE"));
        try {
            reader_->ReadData();
            FAIL() << "no exception";
        } catch (const ReaderError& e) {
            EXPECT_EQ(e.Message(), "Not able to read the data");
        }
        // The failure is reported by the exception alone; the abort flag stays untouched.
        EXPECT_FALSE(reader_->AbortExecution);
        EXPECT_EQ(Count("Information|Source Select Statement: SELECT NOPE FROM NOWHERE"), 1);
        // A failed count warns; the failed select itself adds nothing.
        EXPECT_EQ(Lines("Warning").size(), count ? 1 : 0);
        EXPECT_TRUE(Lines("Error").isEmpty());
    }
}

TEST_F(JDBCSourceTest, EachTableHasItsOwnBridgeAndConnection) {
    // While the second table is read, the first table's connection is
    // closed: the database has one session, the reading one.
    TReaderConnection c = Source(H2Url("source_sessions"));
    c.Tables = "KINDS;INFORMATION_SCHEMA.SESSIONS";
    Read(c);
    // Three rows of KINDS and one session. Were the first table's connection still open, there
    // would be two sessions and five rows.
    ASSERT_EQ(rows_.size(), 4u);
    EXPECT_EQ(rows_.back()[0].FieldName, "[SESSION_ID]");

    // And none is left open after the read.
    jdbc::TJDBCApi api;
    api.Url = H2Url("source_sessions");
    // This query's own session is the one it counts, so "1" means the read has left none behind.
    ASSERT_TRUE(api.prepareSql("SELECT COUNT(*) FROM INFORMATION_SCHEMA.SESSIONS"));
    ASSERT_TRUE(api.fetchData());
    EXPECT_EQ(api.getData(), QStringList{"1"});
}

TEST_F(JDBCSourceTest, RecordLimitAndAFailingFetch) {
    // The divisor X - 3 is -2, -1 and then 0, so two rows succeed and the third fails. Lazy
    // execution makes H2 compute rows as they are fetched; otherwise the error could come before
    // the first row.
    TReaderConnection c = Select(H2Url("source_limit") + ";LAZY_QUERY_EXECUTION=TRUE",
                                 "SELECT 10 / (X - 3) AS Q FROM SYSTEM_RANGE(1, 5)");
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    Read(c);
    // The limit stops the read after the second row, so the failing third one is not fetched.
    EXPECT_EQ(rows_.size(), 2u);
    EXPECT_EQ(Count("Information|Read first 2 records/lines/messages"), 1)
        << log_.join("\n").toStdString();

    // The driver's failure at the third row reaches the caller of ReadData,
    // and the next read makes a new bridge.
    rows_.clear();
    c.ReadAllData = true;
    reader_->SetConnection(c);
    try {
        reader_->ReadData();
        FAIL() << "no exception";
    } catch (const jdbc::JavaError& e) {
        EXPECT_TRUE(e.message().contains("Division by zero")) << e.message().toStdString();
    }
    // The rows before the failure had already been delivered.
    EXPECT_EQ(rows_.size(), 2u);
    rows_.clear();
    // The same TDataReader is used again, which shows that a failed fetch does not spoil it for
    // later reads.
    Read(Select(H2Url("source_limit"), "SELECT 1 AS ONE"));
    EXPECT_EQ(rows_.size(), 1u);
}

// The loopback PostgreSQL through pgjdbc and through libpq (the UniDAC
// source): two stacks, one result.
TEST_F(JDBCSourceTest, PostgreSqlGivesTheRowsOfTheUniDACSource) {
    auto pg = testing::TestDatabaseSource(TestDatabase::PostgreSql);
    if (!pg) {
        // Where servers are required, a missing one fails the test, so such a run cannot pass by
        // skipping.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << testing::kNoTestDatabase;
        }
        GTEST_SKIP() << testing::kNoTestDatabase;
    }
    // The values are picked to show losses: 9007199254740993 is 2^53 + 1, which a double would
    // round to ...992; U+1F600 and U+10348 need two UTF-16 units; the second row sets NULL beside
    // an empty text; 12.5 must gain the digit its scale of 2 asks for.
    testing::ExecOn(*pg, {"DROP TABLE IF EXISTS kx_jpg",
                          "CREATE TABLE kx_jpg (id INTEGER NOT NULL, name VARCHAR(20), "
                          "amount NUMERIC(10, 2), note TEXT, day DATE, big BIGINT)",
                          "INSERT INTO kx_jpg VALUES (1, 'one', 12.5, 'first', '2024-02-29', "
                          "9007199254740993)",
                          "INSERT INTO kx_jpg VALUES (2, NULL, NULL, '', NULL, NULL)",
                          "INSERT INTO kx_jpg VALUES (3, 'Gr\u00fc\u00dfe \U0001F600', -0.01, "
                          "'\U00010348 and \u4e2d', '1999-12-31', -1)"});
    TReaderConnection unidac = *pg;
    unidac.Tables = "kx_jpg";
    Read(unidac);
    const std::vector<TTrValues> expected = std::move(rows_);
    ASSERT_EQ(expected.size(), 3u);

    // After the move above, the content of rows_ is unspecified; clear() makes it surely empty.
    rows_.clear();
    TReaderConnection c = Source(
        "jdbc:postgresql://" + pg->Server + ":" + QString::number(pg->Port) + "/" + pg->DataBase +
        "?sslmode=verify-full&sslrootcert=" + qEnvironmentVariable("KESTRAVA_PG_SSL_CA"));
    c.UserName = pg->UserName;
    c.Password = pg->Password;
    c.Tables = "kx_jpg";
    Read(c);
    ASSERT_EQ(rows_.size(), expected.size()) << log_.join("\n").toStdString();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Names(rows_[r]), Names(expected[r]));
        EXPECT_EQ(Values(rows_[r]), Values(expected[r]));
    }
    // Checked against literal values as well, since the comparison above would also hold if both
    // stacks made the same mistake.
    EXPECT_EQ(Values(rows_[1]), (QStringList{"2", "<null>", "<null>", "", "<null>", "<null>"}));
    // The id column is NOT NULL, while name allows NULL.
    EXPECT_TRUE(reader_->FieldDescs[0].Mandatory);
    EXPECT_FALSE(reader_->FieldDescs[1].Mandatory);
}

// Dates of the years 1 to 99 come from both stacks with four year digits,
// so the job's date mask keeps their year.
TEST_F(JDBCSourceTest, EarlyYearsComeWithFourDigits) {
    auto pg = testing::TestDatabaseSource(TestDatabase::PostgreSql);
    if (!pg) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << testing::kNoTestDatabase;
        }
        GTEST_SKIP() << testing::kNoTestDatabase;
    }
    // The process id in the name keeps test runs that share the server from using each other's
    // table.
    const QString table = QStringLiteral("kx_jearly_%1").arg(getpid());
    testing::ExecOn(*pg, {"CREATE TABLE " + table + " (id INTEGER, day DATE)",
                          "INSERT INTO " + table +
                              " VALUES (1, '0001-01-01'), (2, '0099-12-31'), (3, '1999-12-31')"});
    const QStringList expected = {"1|0001-01-01", "2|0099-12-31", "3|1999-12-31"};
    // Takes the connection by value, so setting Tables does not change the caller's copy.
    const auto read = [&](TReaderConnection c) {
        rows_.clear();
        c.Tables = table;
        Read(c);
        QStringList got;
        for (const TTrValues& row : rows_) {
            got << Values(row).join(u'|');
        }
        return got;
    };
    EXPECT_EQ(read(*pg), expected) << log_.join("\n").toStdString();
    TReaderConnection c = Source(
        "jdbc:postgresql://" + pg->Server + ":" + QString::number(pg->Port) + "/" + pg->DataBase +
        "?sslmode=verify-full&sslrootcert=" + qEnvironmentVariable("KESTRAVA_PG_SSL_CA"));
    c.UserName = pg->UserName;
    c.Password = pg->Password;
    EXPECT_EQ(read(c), expected) << log_.join("\n").toStdString();
    // The comparisons above are EXPECT, which does not leave the test, so the table is dropped
    // after a mismatch too.
    testing::ExecOn(*pg, {"DROP TABLE " + table});
}

// Resident memory of the process in bytes.
qint64 Resident() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The second number in statm is the resident size in pages: 1200 pages of 4096 bytes make
    // 4,915,200 bytes.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Its CTest entry gives the virtual machine a small heap, so rows kept on
// the Java side fail the read; what the bridge kept on ours shows here.
TEST_F(JDBCSourceTest, MemoryStaysFlatOverAMillionRows) {
    if (!qEnvironmentVariable("KESTRAVA_JVM_OPTIONS").contains("-Xmx")) {
        GTEST_SKIP() << "runs with a small heap, KESTRAVA_JVM_OPTIONS=-Xmx64m";
    }
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's quarantine holds freed memory back";
#endif
    constexpr qint64 kRows = 1'000'000;
    qint64 seen = 0;
    qint64 early = 0;
    QString last;
    // Replaces the fixture's callback, because keeping a million rows in rows_ would itself use
    // the memory being measured. The baseline is taken at row 100,000, when start-up allocations
    // have largely been made.
    reader_->onSetData = [&](const TTrValues& row) {
        if (++seen == 100'000) {
            early = Resident();
        }
        last = row[1].StrValue;
    };
    Read(Select("jdbc:sqlite::memory:",
                QString("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                        "WHERE x < %1) SELECT x, 'row ' || x AS t FROM c")
                    .arg(kRows)));
    EXPECT_EQ(seen, kRows);
    // The last text shows that the rows ran through to the end, not just that enough calls were
    // made.
    EXPECT_EQ(last, "row 1000000");
    const qint64 growth = Resident() - early;
    // The limit is 32 MiB over the 900,000 rows after the baseline, about 37 bytes a row, so even
    // one small object kept for each row would exceed it.
    EXPECT_LT(growth, 32LL << 20) << "grew by " << growth << " bytes";
}

// Its CTest entry runs the virtual machine with -Xcheck:jni and fails on any
// warning the check prints: every path of the bridge once.
TEST_F(JDBCSourceTest, CheckJniFindsNothingWrong) {
    if (!qEnvironmentVariable("KESTRAVA_JVM_OPTIONS").contains("-Xcheck:jni")) {
        GTEST_SKIP() << "runs with KESTRAVA_JVM_OPTIONS=-Xcheck:jni";
    }
    reader_->CountNumberOfRecords = true;
    TReaderConnection c = Source(H2Url("check_jni"));
    c.Tables = "KINDS";
    Read(c);
    EXPECT_EQ(rows_.size(), 3u);

    // The read above covers count, metadata and rows; the direct calls add the table list, a
    // failed connection and a failed fetch.
    jdbc::TJDBCApi api;
    api.Url = H2Url("check_jni");
    EXPECT_EQ(api.GetListOfTables(), "KINDS");
    // No driver takes this address. The bridge has to answer with false and an error text, not
    // with an exception.
    api.Url = "jdbc:kx-no-such-driver:x";
    EXPECT_FALSE(api.checkConnection());
    EXPECT_FALSE(api.LastError().isEmpty());
    api.Url = H2Url("check_jni") + ";LAZY_QUERY_EXECUTION=TRUE";
    // X - 2 is -1 for the first row and 0 for the second, so the first fetch succeeds and the
    // second throws.
    ASSERT_TRUE(api.prepareSql("SELECT 1 / (X - 2) FROM SYSTEM_RANGE(1, 3)"));
    EXPECT_TRUE(api.fetchData());
    EXPECT_THROW(api.fetchData(), jdbc::JavaError);
}

}  // namespace
}  // namespace kestrava
