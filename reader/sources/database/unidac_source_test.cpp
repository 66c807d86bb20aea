/*
 * Runs the same reader tests on SQLite, PostgreSQL, MariaDB and Firebird and checks rows, log
 * lines, field descriptions and status. A test creates its tables through ExecOn on a separate
 * connection, then reads them with a TDataReader whose callbacks collect rows and log lines in the
 * fixture. Two tests replace the table lister to feed chosen catalogue names into the statements.
 * The last test needs no database, because its connection type is refused at connect.
 */
#include "reader/sources/database/unidac_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/db/error.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "reader/table_lists/table_lister.h"
#include "reader/testing/position_flags.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

using testing::ExecOn;
using testing::TestDatabase;

// Hands out fixed table names, as a catalogue would list them.
class FixedTableLister : public TTableLister {
  public:
    explicit FixedTableLister(QStringList names) : names_(std::move(names)) {}
    // Appends to the list and ignores the connection and both flags, so the tables mask of a test
    // does not filter the names.
    void GetTablesListR(const TReaderConnection&, QStringList& tables, bool, bool) override {
        tables << names_;
    }

  private:
    QStringList names_;
};

// One instance per test and database. SetUp leaves reader_ null when the database is not
// available; GoogleTest then skips the test body.
class UniDACSourceTest : public ::testing::TestWithParam<TestDatabase> {
  protected:
    void SetUp() override {
        auto source = testing::TestDatabaseSource(GetParam());
        if (!source) {
            // Where servers are required, a missing database fails the test, so that a
            // misconfigured run cannot pass by skipping.
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
                FAIL() << testing::kNoTestDatabase;
            }
            GTEST_SKIP() << testing::kNoTestDatabase;
        }
        source_ = *source;
        reader_ = std::make_unique<TDataReader>();
        // Counting is on for the reader made here. A test that builds its own reader starts from
        // that reader's default instead.
        reader_->CountNumberOfRecords = true;
        reader_->SetonWriteToLog(
            [this](const TLogMessage& m) { log_ << m.Status + "|" + m.MessageText; });
        reader_->onSetData = [this](const TTrValues& row) { rows_.push_back(row); };
    }
    // Runs after a skipped SetUp too; lister_ is then empty and the reset does nothing.
    void TearDown() override { lister_.reset(); }

    bool FileDatabase() const {
        return GetParam() == TestDatabase::SQLite || GetParam() == TestDatabase::Firebird;
    }
    // Firebird reports unquoted names in upper case.
    QString AsStored(const QString& name) const {
        return GetParam() == TestDatabase::Firebird ? name.toUpper() : name;
    }
    // MariaDB quotes names with backticks, the others with double quotes. The name is not escaped,
    // so one that contains the quote character has to be written out by the test itself.
    QString Quoted(const QString& name) const {
        return GetParam() == TestDatabase::MariaDb ? "`" + name + "`" : "\"" + name + "\"";
    }

    // Drops `table` if it is there and creates it with `columns` and rows.
    void Table(const QString& table, const QString& columns, const QStringList& rows = {}) {
        // The drop has a call of its own because it fails when the table is not there yet. In one
        // list with the create, that error would keep the create from running.
        try {
            ExecOn(source_, {"DROP TABLE " + table});
        } catch (const db::Error&) {
        }
        QStringList statements{"CREATE TABLE " + table + " (" + columns + ")"};
        for (const QString& row : rows) {
            // A row is the text between the parentheses: "1, 'one'" for kx_ua_a gives INSERT INTO
            // kx_ua_a VALUES (1, 'one').
            statements << "INSERT INTO " + table + " VALUES (" + row + ")";
        }
        ExecOn(source_, statements);
    }

    void Read(const TReaderConnection& c) {
        reader_->SetConnection(c);
        try {
            reader_->ReadData();
        } catch (...) {
            // Adds the log to the test output, then rethrows so that the test still ends at the
            // exception. A test that expects the read to throw calls ReadData directly.
            ADD_FAILURE() << "log:\n" << log_.join("\n").toStdString();
            throw;
        }
    }

    // Matches whole lines, so the status and the complete text must agree.
    qsizetype Count(const QString& line) const { return log_.count(line); }
    QStringList Names(const TTrValues& row) const {
        QStringList names;
        for (const TTrValue& v : row) {
            names << v.FieldName;
        }
        return names;
    }

    TReaderConnection source_;
    std::unique_ptr<TDataReader> reader_;
    std::optional<kestrava::testing::ScopedReplacement<TTableListerFactory>> lister_;
    QStringList log_;
    std::vector<TTrValues> rows_;
};

TEST_P(UniDACSourceTest, ReadsEachTableWithCountAndReconnects) {
    // Row 2 holds NULL and row 3 an empty string. Both give an empty StrValue, and only
    // ValueIsNull tells them apart.
    Table("kx_ua_a", "id INTEGER, name VARCHAR(10)", {"1, 'one'", "2, NULL", "3, ''"});
    Table("kx_ua_b", "x INTEGER", {"7"});
    TReaderConnection c = source_;
    c.Tables = "kx_ua_a;kx_ua_b";
    Read(c);

    ASSERT_EQ(rows_.size(), 4u);
    EXPECT_EQ(Names(rows_[0]), (QStringList{"[ID]", "[NAME]"}));
    EXPECT_EQ(rows_[0][1].StrValue, "one");
    EXPECT_TRUE(rows_[1][1].ValueIsNull);
    EXPECT_TRUE(rows_[1][1].StrValue.isEmpty());
    EXPECT_FALSE(rows_[2][1].ValueIsNull);
    EXPECT_TRUE(rows_[2][1].StrValue.isEmpty());
    EXPECT_EQ(Names(rows_[3]), QStringList{"[X]"});
    EXPECT_EQ(rows_[3][0].StrValue, "7");
    // FieldID counts from 0, whereas FieldNo in the field descriptions, checked further down,
    // counts from 1.
    EXPECT_EQ(rows_[3][0].FieldID, 0);

    EXPECT_EQ(Count("Information|Source Table: kx_ua_a"), 1);
    EXPECT_EQ(Count("Information|Source Table: kx_ua_b"), 1);
    EXPECT_EQ(Count("Information|Data Source has: 3 Record(s)"), 1);
    EXPECT_EQ(Count("Information|Data Source has: 1 Record(s)"), 1);
    const QString database = "Information|Database: " + c.DataBase;
    if (FileDatabase()) {
        // The line is written per table rather than per read, so two tables give two. It comes
        // directly before the line that names the table.
        EXPECT_EQ(Count(database), 2);
        EXPECT_EQ(log_.indexOf(database) + 1, log_.indexOf("Information|Source Table: kx_ua_a"));
    } else {
        EXPECT_EQ(Count(database), 0);
    }
    const QString location = FileDatabase() ? c.SourceFile : c.Server;
    // Source, Max and the field descriptions are replaced with each table, so after the read they
    // describe kx_ua_b: one record and one column.
    EXPECT_EQ(reader_->StatusInfo().Source, location + ":kx_ua_b");
    EXPECT_EQ(reader_->StatusInfo().Max, 1);
    ASSERT_EQ(reader_->FieldDescs.size(), 1u);
    EXPECT_EQ(reader_->FieldDescs[0].FieldName, "[X]");
    EXPECT_EQ(reader_->FieldDescs[0].FieldNo, 1);

    // The same reader reads again after its end-of-read disconnect.
    rows_.clear();
    c.Tables = "kx_ua_b";
    Read(c);
    EXPECT_EQ(rows_.size(), 1u);
    EXPECT_FALSE(reader_->ErrorSeen());
}

TEST_P(UniDACSourceTest, SelectStatements) {
    Table("kx_us", "id INTEGER, name VARCHAR(10)", {"1, 'a'", "2, 'b'"});
    using D = TestDatabase;
    // The first two cases differ only in KeepFieldNames: the repeated id becomes [ID] and [ID_2],
    // or keeps the name the database reports. In the last case the semicolon lands inside the
    // count's parentheses, "(select id from kx_us where id = 2;) a", which no database here
    // accepts, while the select alone still runs.
    struct Case {
        QString select;
        bool keepNames;
        QStringList names;
        QString firstValue;  // of the last column
        // Where the count cannot wrap the statement; the read goes on.
        std::set<D> countFailsOn;
    } cases[] = {
        {"select id, id from kx_us where id = 1",
         false,
         {"[ID]", "[ID_2]"},
         "1",
         // no derived table with two columns of one name
         {D::MariaDb, D::Firebird}},
        {"select id, id from kx_us where id = 1",
         true,
         {AsStored("id"), AsStored("id")},
         "1",
         {D::MariaDb, D::Firebird}},
        // Markers are not parsed, so a colon stays in the text.
        {"select '10:30' as t from kx_us where id = 1", false, {"[T]"}, "10:30", {}},
        {"select id from kx_us where id = 2;",
         false,
         {"[ID]"},
         "2",
         {D::SQLite, D::PostgreSql, D::MariaDb, D::Firebird}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.select.toStdString());
        const bool countFails = k.countFailsOn.contains(GetParam());
        rows_.clear();
        log_.clear();
        // One reader serves all cases, so the flag is set each time and does not carry over from
        // the case before.
        reader_->KeepFieldNames = k.keepNames;
        TReaderConnection c = source_;
        c.IsTable = false;
        c.SelectStatement = k.select;
        Read(c);
        ASSERT_FALSE(rows_.empty());
        EXPECT_EQ(Names(rows_[0]), k.names);
        EXPECT_EQ(rows_[0].back().StrValue, k.firstValue);
        EXPECT_EQ(Count("Information|Source Select Statement: " + k.select), 1);
        // The warning quotes the count statement in full, including the two spaces before the
        // parenthesis.
        const QString warning =
            "Warning|Unable to determine number of records in the Data Source: "
            "select count(*) as rec_count from  (" +
            k.select + ") a";
        EXPECT_EQ(Count(warning), countFails ? 1 : 0);
        if (countFails) {
            // The database's own message must follow the warning directly; its wording differs
            // between databases, so only the status is compared.
            EXPECT_TRUE(log_.at(log_.indexOf(warning) + 1).startsWith("Error|"));
            EXPECT_EQ(reader_->StatusInfo().Max, 0);
        }
    }
}

TEST_P(UniDACSourceTest, RecordLimitAppliesPerTable) {
    Table("kx_ul_a", "id INTEGER", {"1", "2", "3", "4", "5"});
    Table("kx_ul_b", "id INTEGER", {"6", "7"});
    reader_->CountNumberOfRecords = false;
    TReaderConnection c = source_;
    c.Tables = "kx_ul_a;kx_ul_b";
    c.ReadAllData = false;
    // The read loop stops after handing on a record, so a limit of 0 still lets the first one of
    // each table through: 1 of 5 and 1 of 2 make 2 rows.
    c.NoOfRecordsToRead = 0;
    Read(c);
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(Count("Information|Read first 0 records/lines/messages"), 2);
    EXPECT_EQ(Count("Information|Source Table: kx_ul_a"), 1);
    // Max is 0 because counting is off. Position is 1 rather than 2, since the counters start
    // again with each table.
    EXPECT_EQ(reader_->StatusInfo().Max, 0);
    EXPECT_EQ(reader_->StatusInfo().Position, 1);
}

TEST_P(UniDACSourceTest, StopEndsTheReadAfterTheCurrentRow) {
    Table("kx_ux_a", "id INTEGER", {"1", "2", "3"});
    Table("kx_ux_b", "id INTEGER", {"4"});
    reader_->onSetData = [this](const TTrValues& row) {
        rows_.push_back(row);
        // The stop is set while the first record is being handed over. That record still counts,
        // but the two behind it and the whole second table are not read.
        reader_->AbortExecution = true;
    };
    TReaderConnection c = source_;
    c.Tables = "kx_ux_a;kx_ux_b";
    Read(c);
    EXPECT_EQ(rows_.size(), 1u);
    EXPECT_EQ(Count("Information|Source Table: kx_ux_b"), 0);
}

TEST_P(UniDACSourceTest, FailingSelectEndsTheRead) {
    Table("kx_uf", "id INTEGER", {"1"});
    TReaderConnection c = source_;
    // The missing table comes first, so an empty rows_ shows that the read did not go on to kx_uf.
    c.Tables = "kx_uf_missing;kx_uf";
    // With counting on, the missing table would already give a warning and an error from its
    // count, ahead of those of the select.
    reader_->CountNumberOfRecords = false;
    reader_->SetConnection(c);
    try {
        reader_->ReadData();
        // Does not return from the test, so the log checks below still run and show how far the
        // read came.
        ADD_FAILURE() << "the read went on";
    } catch (const ReaderError& e) {
        // The exception carries a fixed text. The statement and the database's message are found
        // only in the log, as a Warning line and the Error line after it.
        EXPECT_EQ(e.Message(), "Not able to read the data");
    }
    const qsizetype warning = log_.indexOf("Warning|select * from kx_uf_missing");
    ASSERT_GE(warning, 0);
    EXPECT_TRUE(log_.at(warning + 1).startsWith("Error|"));
    EXPECT_TRUE(rows_.empty());
    // The failed select leaves the reader cancelled; the read below shows that this does not hold
    // back the next one.
    EXPECT_TRUE(reader_->Cancel());

    // The connection is still good for the next read.
    c.Tables = "kx_uf";
    Read(c);
    EXPECT_EQ(rows_.size(), 1u);
}

// FirstRecord, LastRecord, FirstRecordFile and LastRecordFile of each record
// handed on: the first record of a table does not take the flags of the
// table before, and the record a select statement ends with is the last.
TEST_P(UniDACSourceTest, PositionFlagsOfTablesAndSelectStatements) {
    Table("kx_uf2", "n INTEGER", {"1", "2"});
    Table("kx_uf3", "n INTEGER", {"1", "2", "3"});
    QStringList flags;
    testing::RecordPositionFlags(*reader_, flags);
    struct Case {
        const char* tables;  // empty: the select statement
        QStringList expected;
    };
    // Each string holds the four flags in the order named above. For "kx_uf2;kx_uf3", 1010 is the
    // first record of the read and of its table, 0001 ends kx_uf2 but not the read, 0010 starts
    // kx_uf3, 0000 is its middle row and 0101 ends both table and read.
    const Case cases[] = {
        {"kx_uf2;kx_uf3", {"1010", "0001", "0010", "0000", "0101"}},
        {"kx_uf3;kx_uf2", {"1010", "0000", "0001", "0010", "0101"}},
        {"", {"1010", "0000", "0101"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tables);
        flags.clear();
        TReaderConnection c = source_;
        // An empty tables string switches the case to the select statement, whose three rows are
        // flagged like a single table.
        c.IsTable = *k.tables != 0;
        c.Tables = k.tables;
        c.SelectStatement = "SELECT n FROM kx_uf3 ORDER BY n";
        Read(c);
        EXPECT_EQ(flags, k.expected);
    }
}

TEST_P(UniDACSourceTest, CatalogueNamesAreQuoted) {
    // The space and the mixed case make the name unusable without quotes, so the read succeeds
    // only if the reader quotes it.
    Table(Quoted("Kx Uq"), "id INTEGER", {"5"});
    lister_.emplace(&SetTableListerFactory,
                    [] { return std::make_unique<FixedTableLister>(QStringList{"Kx Uq"}); });
    // The reader is made anew once the replacement factory is in place. Its callbacks have to be
    // attached again, as they belong to the reader object.
    reader_ = std::make_unique<TDataReader>();
    reader_->SetonWriteToLog(
        [this](const TLogMessage& m) { log_ << m.Status + "|" + m.MessageText; });
    reader_->onSetData = [this](const TTrValues& row) { rows_.push_back(row); };
    TReaderConnection c = source_;
    // The mask marks the name as coming from the catalogue, which is what makes the row reader
    // quote it. A name given in Tables enters the statement as written.
    c.UseTablesMask = true;
    c.TablesMask = "Kx*";
    Read(c);
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(rows_[0][0].StrValue, "5");
    // The log shows the name as listed; quoting is applied only for the statement.
    EXPECT_EQ(Count("Information|Source Table: Kx Uq"), 1);
}

// A stored name that starts with a quote is quoted like any other: it is
// read, and never goes into the statement as SQL.
TEST_P(UniDACSourceTest, CatalogueNameStartingWithAQuoteIsQuoted) {
    const bool mariadb = GetParam() == TestDatabase::MariaDb;
    const QString stored = "\"Kx Qs";
    // Inside double quotes a quote character is doubled, so the SQL text """Kx Qs" creates a table
    // whose name starts with one quote. Within MariaDB's backticks the quote needs no doubling.
    Table(mariadb ? "`" + stored + "`" : "\"\"\"Kx Qs\"", "id INTEGER", {"7"});
    lister_.emplace(&SetTableListerFactory,
                    [stored] { return std::make_unique<FixedTableLister>(QStringList{stored}); });
    reader_ = std::make_unique<TDataReader>();
    reader_->SetonWriteToLog(
        [this](const TLogMessage& m) { log_ << m.Status + "|" + m.MessageText; });
    reader_->onSetData = [this](const TTrValues& row) { rows_.push_back(row); };
    TReaderConnection c = source_;
    c.UseTablesMask = true;
    c.TablesMask = "\"Kx*";
    Read(c);
    ASSERT_EQ(rows_.size(), 1u) << log_.join('\n').toStdString();
    EXPECT_EQ(rows_[0][0].StrValue, "7");
}

TEST_P(UniDACSourceTest, ColumnDescriptions) {
    Table("kx_ud", "n INTEGER, long_text VARCHAR(300), amount NUMERIC(10,2), d DATE",
          {"1, 'x', 12.5, '2024-02-29'"});
    TReaderConnection c = source_;
    c.Tables = "kx_ud";
    Read(c);
    ASSERT_EQ(rows_.size(), 1u);
    ASSERT_EQ(reader_->FieldDescs.size(), 4u);
    const TODBCFieldDescs& d = reader_->FieldDescs;
    // SQLite's integers are all 64 bits wide.
    EXPECT_EQ(d[0].DataType, GetParam() == TestDatabase::SQLite ? "LARGEINT" : "INTEGER");
    // Long strings stay string fields.
    EXPECT_EQ(d[1].DataType, "WIDESTRING");
    EXPECT_EQ(d[1].Length, 300);
    EXPECT_EQ(rows_[0][3].StrValue, "2024-02-29");
    // SQLite does not keep the declared scale and has no date type of its own, so these checks
    // hold only for the others, where 12.5 in a NUMERIC(10,2) column reads back as "12.50".
    if (GetParam() != TestDatabase::SQLite) {
        EXPECT_EQ(d[2].Precision, 10);
        EXPECT_EQ(d[2].Scale, 2);
        EXPECT_EQ(rows_[0][2].StrValue, "12.50");
        EXPECT_EQ(d[3].DataType, "DATE");
    }
}

// The last argument names each instance after its database, as in
// Databases/UniDACSourceTest.ColumnDescriptions/SQLite, so that a single database can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Databases, UniDACSourceTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSql,
                                           TestDatabase::MariaDb, TestDatabase::Firebird),
                         [](const auto& info) { return testing::TestDatabaseName(info.param); });

// Connect refuses this type before it prepares a connection, so the file named here is not opened.
// ReadData logs the refusal and returns instead of throwing, and ErrorSeen tells the caller that
// the read failed.
TEST(UniDACSourceCompactTest, ConnectReportsThePlatform) {
    TDataReader reader;
    QStringList log;
    reader.SetonWriteToLog([&log](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; });
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsSqlServerCE;
    c.IsTable = true;
    c.Tables = "orders";
    c.DataBase = "/data/shop.sdf";
    reader.SetConnection(c);
    reader.ReadData();
    EXPECT_TRUE(log.contains(
        "Error|Could not connect: SQL Server Compact is not available on this platform"));
    EXPECT_TRUE(reader.ErrorSeen());
}

}  // namespace
}  // namespace kestrava
