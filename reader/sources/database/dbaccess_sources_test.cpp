/*
 * Reads real tables through the OLE DB and BDE sources and checks the rows, field descriptions,
 * log lines and progress values the reader ends with. DataSetSourceRun collects the log and rows
 * of one TDataReader through its callbacks. The tests first create small tables over ODBC or on
 * Firebird, then read them back through the source under test. Several skip themselves when their
 * data source is not configured.
 */
#include "reader/sources/database/dbaccess_sources.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/tools/system.h"
#include "dbclients/dbaccess/ado_connection.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "platform/db/error.h"
#include "reader/data_reader.h"
#include "reader/sources/database/testing/database_test_env.h"

namespace kestrava {
namespace {

// A data reader on one OLE DB or BDE source, with its log and rows.
class DataSetSourceRun {
  public:
    DataSetSourceRun() {
        reader_.CountNumberOfRecords = true;
        reader_.SetonWriteToLog(
            [this](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; });
        reader_.onSetData = [this](const TTrValues& row) {
            rows.push_back(row);
            // A stopAfter of 0 means no stop. The flag is set while the row is being processed and
            // tested right after that record step, so exactly stopAfter rows arrive.
            if (stopAfter > 0 && qsizetype(rows.size()) >= stopAfter) {
                reader_.AbortExecution = true;
            }
        };
    }

    void Read(const TReaderConnection& c) {
        reader_.SetConnection(c);
        reader_.ReadData();
    }

    TDataReader& reader() { return reader_; }
    // Counts entries equal to the whole line, so the expected text has to include the status and
    // the bar, as in "Information|Source Table: t".
    qsizetype Count(const QString& line) const { return log.count(line); }

    QStringList log;
    std::vector<TTrValues> rows;
    qsizetype stopAfter = 0;

  private:
    // Declared last and so destroyed first: its callbacks write to log and rows, which must still
    // exist then.
    TDataReader reader_;
};

TReaderConnection OleDbTable(const QString& connectionString, const QString& table) {
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsOleDb;
    c.Server = connectionString;
    c.IsTable = true;
    c.Table = table;
    c.Tables = table;
    c.ReadAllData = true;
    c.ReadAllTables = true;
    return c;
}

TReaderConnection BDETable(const QString& driver, const QString& parameters,
                           const QString& table) {
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsBDE;
    c.BDEDriver = driver;
    c.BDEParameters = parameters;
    c.IsTable = true;
    c.Table = table;
    c.Tables = table;
    c.ReadAllData = true;
    c.ReadAllTables = true;
    return c;
}

TEST(OleDbODBCSource, ReadsTablesWithFieldDefinitionsOnEveryDataSource) {
    for (const testing::ODBCTestSource& s : testing::ODBCTestSources()) {
        SCOPED_TRACE(s.name.toStdString());
        // Kept in a variable for the whole pass, because a failing ASSERT leaves the test at once
        // and would skip a clean-up written as a last statement.
        const auto drop = testing::DropTablesAtEnd(s, {"kx_os_a"});
        testing::ExecODBC(s, {"DROP TABLE IF EXISTS kx_os_a",
                              "CREATE TABLE kx_os_a (id INTEGER NOT NULL, amount DECIMAL(10,2), "
                              "name VARCHAR(40))",
                              "INSERT INTO kx_os_a VALUES (1, 12.5, 'one')",
                              "INSERT INTO kx_os_a VALUES (2, NULL, NULL)",
                              "INSERT INTO kx_os_a VALUES (3, -0.25, '')"});
        DataSetSourceRun run;
        run.Read(OleDbTable(testing::OleDbBridge(s), "kx_os_a"));
        ASSERT_EQ(run.rows.size(), 3u) << run.log.join("\n").toStdString();
        EXPECT_EQ(run.rows[0][0].FieldName, "[ID]");
        EXPECT_EQ(run.rows[0][2].StrValue, "one");
        EXPECT_TRUE(run.rows[1][1].ValueIsNull);
        // The third name is an empty string, which must not come back as NULL.
        EXPECT_FALSE(run.rows[2][2].ValueIsNull);
        EXPECT_EQ(run.Count("Information|Data Source has: 3 Record(s)"), 1);
        EXPECT_EQ(run.Count("Information|Source Table: kx_os_a"), 1);
        const TODBCFieldDescs& d = run.reader().FieldDescs;
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d[0].DataType, "INTEGER");
        // The SQLite driver describes a decimal as text and tells no NOT NULL.
        if (s.name != "sqlite") {
            // Id is the only column declared NOT NULL.
            EXPECT_TRUE(d[0].Mandatory);
            EXPECT_EQ(d[1].DataType, "BCD");
            // DECIMAL(10,2) has to give precision 10, scale 2 and the precision again as size and
            // length.
            EXPECT_EQ(d[1].Precision, 10);
            EXPECT_EQ(d[1].Scale, 2);
            EXPECT_EQ(d[1].Size, 10);
            EXPECT_EQ(d[1].Length, 10);
        }
        EXPECT_FALSE(d[1].Mandatory);
        EXPECT_EQ(d[2].Length, 40);
        EXPECT_EQ(d[2].Precision, 0);
        EXPECT_EQ(d[2].Scale, 0);
        // One ahead of the records read.
        EXPECT_EQ(run.reader().StatusInfo().Position, 4);
        // Max comes from the count statement and has no offset, so it is one less than the
        // position after the last row.
        EXPECT_EQ(run.reader().StatusInfo().Max, 3);
    }
}

TEST(OleDbODBCSource, LimitAndStopEndTheTable) {
    const testing::ODBCTestSource s = testing::SQLiteTestSource();
    if (s.dsn.isEmpty()) {
        GTEST_SKIP() << "KESTRAVA_ODBC_SQLITE_DSN is not set";
    }
    // All 1000 rows go into one INSERT as "(1),(2),...", far more than the limit or the stop below
    // lets through.
    QStringList values;
    for (int i = 1; i <= 1000; ++i) {
        values << QStringLiteral("(%1)").arg(i);
    }
    const auto drop = testing::DropTablesAtEnd(s, {"kx_os_l"});
    testing::ExecODBC(s, {"DROP TABLE IF EXISTS kx_os_l", "CREATE TABLE kx_os_l (id INTEGER)",
                          "INSERT INTO kx_os_l VALUES " + values.join(",")});
    // SQLite takes no login: the password only has to stay out of sight.
    TReaderConnection c =
        OleDbTable("Provider=MSDASQL.1;Password=hunter2;Data Source=" + s.dsn, "kx_os_l");
    // The limit counts only while ReadAllData is false.
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 100;
    DataSetSourceRun limited;
    limited.Read(c);
    EXPECT_EQ(limited.rows.size(), 100u);
    EXPECT_EQ(limited.Count("Information|Read first 100 records/lines/messages"), 1);
    EXPECT_EQ(limited.reader().StatusInfo().Source,
              "Provider=MSDASQL.1;Password=****;Data Source=" + s.dsn + ":kx_os_l");

    // NoOfRecordsToRead is still 100 but is ignored now, so only the abort flag can end this read
    // early.
    c.ReadAllData = true;
    DataSetSourceRun stopped;
    stopped.stopAfter = 3;
    stopped.Read(c);
    EXPECT_EQ(stopped.rows.size(), 3u);
}

TEST(OleDbODBCSource, FailingConnectAndSelectAreReported) {
    DataSetSourceRun unavailable;
    // An unknown provider fails in Connect, before any data source is needed, so this part runs
    // ahead of the skip. The failure is logged and does not leave ReadData as an exception.
    unavailable.Read(OleDbTable("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.accdb", "t"));
    EXPECT_EQ(unavailable.Count("Error|Could not connect: OLE DB provider "
                                "Microsoft.ACE.OLEDB.12.0 is not available on this platform"),
              1)
        << unavailable.log.join("\n").toStdString();
    EXPECT_TRUE(unavailable.rows.empty());

    const testing::ODBCTestSource s = testing::SQLiteTestSource();
    if (s.dsn.isEmpty()) {
        GTEST_SKIP() << "KESTRAVA_ODBC_SQLITE_DSN is not set";
    }
    DataSetSourceRun missing;
    // Without a count, the select is the first statement to meet the missing table.
    missing.reader().CountNumberOfRecords = false;
    // Unlike the failed connect above, a failed select throws out of ReadData, so reaching
    // ADD_FAILURE means the error was lost.
    try {
        missing.Read(OleDbTable(testing::OleDbBridge(s), "kx_os_missing"));
        ADD_FAILURE() << "the read went on";
    } catch (const std::exception&) {
    }
    EXPECT_EQ(missing.Count("Warning|select * from kx_os_missing"), 1)
        << missing.log.join("\n").toStdString();
    // FailSourceSelect sets the flag before it throws.
    EXPECT_TRUE(missing.reader().AbortExecution);
}

TEST(OleDbODBCSource, CountSetsTheCommandTimeOutTheSelectRunsWith) {
    const testing::ODBCTestSource s = testing::SQLiteTestSource();
    if (s.dsn.isEmpty()) {
        GTEST_SKIP() << "KESTRAVA_ODBC_SQLITE_DSN is not set";
    }
    const auto drop = testing::DropTablesAtEnd(s, {"kx_os_t"});
    testing::ExecODBC(s, {"DROP TABLE IF EXISTS kx_os_t", "CREATE TABLE kx_os_t (id INTEGER)",
                          "INSERT INTO kx_os_t VALUES (1)"});
    TReaderConnection c = OleDbTable(testing::OleDbBridge(s), "kx_os_t");
    c.TimeOut = 600;
    // Without a count the connection's TimeOut of 600 is not used and the default stays; with one,
    // the count puts 600 in place and the select keeps it.
    for (const bool count : {false, true}) {
        TDataReader reader;
        reader.CountNumberOfRecords = count;
        reader.SetConnection(c);
        // The row reader is driven directly so that its CommandTimeout can be read afterwards.
        // Each pass needs a new one, since the time-out stays in the object between reads.
        TOleDbRowReader dataSet;
        dataSet.Connect(reader);
        dataSet.Read(reader);
        EXPECT_EQ(dataSet.CommandTimeout(),
                  count ? 600 : dbaccess::AdoConnection::kDefaultCommandTimeout);
        // The single row gives a Max of 1 when counted; without a count Max is set to 0.
        EXPECT_EQ(reader.StatusInfo().Max, count ? 1 : 0);
        dataSet.Disconnect(reader);
    }
}

TEST(BDEFirebirdSource, ReadsThroughINTRBASE) {
    const auto fb = testing::TestDatabaseSource(testing::TestDatabase::Firebird);
    if (!fb) {
        GTEST_SKIP() << testing::kNoTestDatabase;
    }
    // Removes a table left by an earlier run. The drop fails when there is none, and that error is
    // expected.
    try {
        testing::ExecOn(*fb, {"DROP TABLE kx_bs_a"});
    } catch (const db::Error&) {
    }
    // The block inserts the 1000 rows on the server in one statement. Row i holds i, i + 0.25 and
    // the text n followed by i, so row 1000 has the name n1000.
    testing::ExecOn(*fb, {"CREATE TABLE kx_bs_a (id INTEGER NOT NULL, amount DECIMAL(10,2), "
                          "name VARCHAR(40))",
                          "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 1000) DO "
                          "BEGIN INSERT INTO kx_bs_a VALUES (:i, :i + 0.25, 'n' || :i); "
                          "i = i + 1; END END"});
    const QString parameters =
        "\"SERVER NAME=" + fb->DataBase + "\",\"USER NAME=SYSDBA\",PASSWORD=x";
    TReaderConnection c = BDETable("INTRBASE", parameters, "kx_bs_a");
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 100;
    DataSetSourceRun limited;
    limited.Read(c);
    ASSERT_EQ(limited.rows.size(), 100u) << limited.log.join("\n").toStdString();
    EXPECT_EQ(limited.Count("Information|Read first 100 records/lines/messages"), 1);
    // The count covers the whole table, although the read stops after 100 rows.
    EXPECT_EQ(limited.Count("Information|Data Source has: 1000 Record(s)"), 1);
    const TODBCFieldDescs& d = limited.reader().FieldDescs;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_TRUE(d[0].Mandatory);
    EXPECT_EQ(d[1].Precision, 10);
    EXPECT_EQ(d[1].Scale, 2);
    EXPECT_EQ(d[1].Length, 10);
    EXPECT_EQ(d[2].Length, 40);
    EXPECT_EQ(d[2].Precision, 0);
    // BDE adds no offset, so the position equals the rows read; the OLE DB source would show 101
    // here.
    EXPECT_EQ(limited.reader().StatusInfo().Position, 100);

    c.ReadAllData = true;
    // A limit of 0 has no effect, because ReadAllData is tested before it.
    c.NoOfRecordsToRead = 0;
    DataSetSourceRun all;
    all.Read(c);
    ASSERT_EQ(all.rows.size(), 1000u);
    EXPECT_EQ(all.rows[999][2].StrValue, "n1000");

    // The catalogue lists of the same database, as the metadata module asks.
    dbaccess::BdeDatabase database;
    // The driver name is in lower case here and in upper case for the read above; both spellings
    // have to work.
    database.setDriverName("intrbase");
    database.setParameterText(parameters);
    // Firebird stores unquoted names in upper case, so the table created as kx_bs_a is listed as
    // KX_BS_A.
    EXPECT_TRUE(database.session().tables().contains("KX_BS_A"));
    EXPECT_TRUE(database.session().schemas().isEmpty());
    // The table was created without a primary key, so there are no key columns to list.
    EXPECT_TRUE(database.session().keyColumns("kx_bs_a").isEmpty());
}

TEST(BDEODBCSource, ReadsThroughAnODBCDataSource) {
    const testing::ODBCTestSource s = testing::SQLiteTestSource();
    if (s.dsn.isEmpty()) {
        GTEST_SKIP() << "KESTRAVA_ODBC_SQLITE_DSN is not set";
    }
    const auto drop = testing::DropTablesAtEnd(s, {"kx_bs_o"});
    testing::ExecODBC(s, {"DROP TABLE IF EXISTS kx_bs_o", "CREATE TABLE kx_bs_o (id INTEGER)",
                          "INSERT INTO kx_bs_o VALUES (5)", "INSERT INTO kx_bs_o VALUES (6)"});
    DataSetSourceRun run;
    // Stops after the first of the two rows, so 5 arrives and 6 does not.
    run.stopAfter = 1;
    run.Read(BDETable("SQLite3 ODBC", "\"ODBC DSN=" + s.dsn + "\"", "kx_bs_o"));
    ASSERT_EQ(run.rows.size(), 1u) << run.log.join("\n").toStdString();
    EXPECT_EQ(run.rows[0][0].StrValue, "5");

    DataSetSourceRun unavailable;
    // As with OLE DB, an unavailable driver ends as a logged connect error, not as an exception.
    unavailable.Read(BDETable("PARADOX", "PATH=/tmp", "t"));
    EXPECT_EQ(unavailable.Count(
                  "Error|Could not connect: BDE driver PARADOX is not available on this platform"),
              1);
}

TEST(BDESource, EachReaderNamesItsOwnDatabase) {
    TBDERowReader first;
    TBDERowReader second;
    // The number depends on how many BDE readers this process made before, so the test takes it
    // from the first name: after ReaderBDE7 the second has to be ReaderBDE8.
    const int n = first.DatabaseName().mid(QStringLiteral("ReaderBDE").size()).toInt();
    EXPECT_TRUE(first.DatabaseName().startsWith("ReaderBDE"));
    EXPECT_EQ(second.DatabaseName(), QStringLiteral("ReaderBDE%1").arg(n + 1));
}

}  // namespace
}  // namespace kestrava
