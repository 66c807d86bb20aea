/*
 * Runs TODBCReader against real data sources and compares the rows, nulls, log entries and errors
 * it hands out with fixed texts. Each test builds its own table through ExecODBC, with DialectOf
 * supplying the SQL that differs by source. Most of them then read it through ReadAll, which takes
 * one reader from SetConnection and Prepare through ReadRecord to Finish and collects what came
 * out. The expectations are largely shared by the sources and by block and row mode, so a
 * difference between drivers or modes shows up as a failure.
 */
#include "reader/odbc/odbc_reader.h"

#include <gtest/gtest.h>

#include "platform/rtl/format_settings.h"
#include "reader/odbc/testing/odbc_test_env.h"
#include "reader/reader_error.h"

namespace kestrava {
namespace {

using testing::ExecODBC;
using testing::ODBCTestSource;
using testing::ODBCTestSources;

// The few places where the three dialects differ.
struct Dialect {
    // These are SQL fragments pasted as they stand into CREATE and INSERT statements. The two
    // values below carry their own quotes or function calls, so they must not be quoted again.
    QString exactType, stampType, doubleType, longType;
    QString emojiName;  // 'Ünï 😀'
    QString longValue;  // 'é' followed by 600,000 times 'ab'
};

// The last return serves every name other than "sqlite" and "pg", so a source with another dialect
// needs its own branch before it.
Dialect DialectOf(const ODBCTestSource& source) {
    // The long value starts from 600,000 zero bytes: hex() makes 1,200,000 digits of them, and
    // replacing each "00" gives 600,000 times "ab". Code point 128512 is the emoji of the other
    // two dialects.
    if (source.name == "sqlite") {
        // SQLite keeps all the digits only in a column of text affinity, and
        // its driver cannot take a surrogate pair in statement text.
        return {"DECIMAL TEXT(20,2)",
                "TIMESTAMP",
                "DOUBLE",
                "TEXT",
                "'Ünï ' || char(128512)",
                "'é' || replace(hex(zeroblob(600000)), '00', 'ab')"};
    }
    if (source.name == "pg") {
        return {"DECIMAL(20,2)", "TIMESTAMP(3)", "DOUBLE PRECISION",
                "TEXT",          "'Ünï 😀'",      "'é' || repeat('ab', 600000)"};
    }
    return {"DECIMAL(20,2)", "DATETIME(3)", "DOUBLE",
            "LONGTEXT",      "'Ünï 😀'",     "CONCAT('é', REPEAT('ab', 600000))"};
}

// With the kind dsODBC, Server is taken as the data source name. Description comes back as
// ObjectName in the log entries, which the fixture test compares with "fixture".
TReaderConnection ConnectionTo(const ODBCTestSource& source, bool disableBulkFetch) {
    TReaderConnection connection;
    connection.ConnectionType = TDataSourceType::dsODBC;
    connection.Description = "fixture";
    connection.Server = source.dsn;
    connection.UserName = source.userName;
    connection.Password = source.password;
    connection.DisableBulkFetch = disableBulkFetch;
    return connection;
}

struct ReadResult {
    std::vector<TTrValues> rows;
    std::vector<TLogMessage> log;
    bool blockMode = false;
};

// Reads the whole result of `sql`. When Prepare fails, the result has no rows and blockMode stays
// false, but the log is kept.
ReadResult ReadAll(const ODBCTestSource& source, const QString& sql, bool disableBulkFetch) {
    ReadResult result;
    TODBCReader reader;
    reader.SetConnection(ConnectionTo(source, disableBulkFetch));
    reader.SetStatement(sql);
    // Set before Prepare, because the bulk fetch message and the error entry are both written
    // there.
    reader.SetOnWriteToLog([&](const TLogMessage& m) { result.log.push_back(m); });
    if (!reader.Prepare()) {
        // Marks the test as failed even where the caller expects no rows and would accept the
        // empty result.
        ADD_FAILURE() << "Prepare failed: "
                      << (result.log.empty() ? "" : result.log.back().MessageText.toStdString());
        return result;
    }
    // Must be read before Finish: BlockMode is true only while the reader is prepared.
    result.blockMode = reader.BlockMode();
    // ReadRecord needs one element per column. The same row is reused for each call and copied
    // into the result.
    TTrValues row(reader.FieldDescs().size());
    while (reader.ReadRecord(row)) {
        result.rows.push_back(row);
    }
    EXPECT_FALSE(reader.ReadRecord(row)) << "a read after the end delivers nothing";
    reader.Finish();
    // The repeated call checks that Finish may run twice.
    reader.Finish();
    return result;
}

// Three rows: every kind of value, all nulls, and a second set of values.
void CreateFixture(const ODBCTestSource& source, const QString& table) {
    // Row 1 has a null note and row 2 an empty one, so a reader that confuses null with empty text
    // fails. The amount is written as quoted text because its 20 digits are more than a double can
    // hold.
    const Dialect d = DialectOf(source);
    ExecODBC(source,
             {"DROP TABLE IF EXISTS " + table,
              "CREATE TABLE " + table + " (id INTEGER, name VARCHAR(40), amount " + d.exactType +
                  ", born DATE, stamp " + d.stampType + ", ratio " + d.doubleType +
                  ", note VARCHAR(20))",
              "INSERT INTO " + table + " VALUES (1, " + d.emojiName +
                  ", '123456789012345678.90', '2024-02-29', '2024-02-29 07:05:09.123', 2.5, NULL)",
              "INSERT INTO " + table + " VALUES (2, NULL, NULL, NULL, NULL, NULL, '')",
              "INSERT INTO " + table +
                  " VALUES (3, 'Ab', '-0.05', '1999-12-31', '2000-01-01 00:00:00', -1E20, 'x')"});
}

struct Cell {
    const char* text;
    bool null;
};

// The size assertion keeps the loop inside the row. It leaves only this function, so the calling
// test goes on with its next check.
void ExpectRow(const TTrValues& row, const std::vector<Cell>& expected) {
    ASSERT_EQ(row.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row[i].StrValue.toStdString(), expected[i].text);
        EXPECT_EQ(row[i].ValueIsNull, expected[i].null);
    }
}

TEST(ODBCReader, FixtureReadsIdenticallyFromEveryDriverInBothModes) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        CreateFixture(source, "kx_fixture");
        for (bool rowMode : {false, true}) {
            SCOPED_TRACE(rowMode ? "row mode" : "block mode");
            // rowMode is passed as disableBulkFetch. ORDER BY is needed because the checks below
            // go by row position.
            const ReadResult r = ReadAll(source, "SELECT * FROM kx_fixture ORDER BY id", rowMode);
            EXPECT_EQ(r.blockMode, !rowMode);
            ASSERT_EQ(r.rows.size(), 3u);
            // The date gains a midnight time, the stamp keeps its milliseconds, and the amount
            // keeps all 20 digits, which shows that it never passed through a double.
            ExpectRow(r.rows[0], {{"1", false},
                                  {"Ünï 😀", false},
                                  {"123456789012345678.90", false},
                                  {"2024-02-29 00:00:00.000", false},
                                  {"2024-02-29 07:05:09.123", false},
                                  {"2.5", false},
                                  {"", true}});
            // The null columns and the empty note have the same text here; only the flag tells
            // them apart.
            ExpectRow(r.rows[1], {{"2", false},
                                  {"", true},
                                  {"", true},
                                  {"", true},
                                  {"", true},
                                  {"", true},
                                  {"", false}});
            ExpectRow(r.rows[2], {{"3", false},
                                  {"Ab", false},
                                  {"-0.05", false},
                                  {"1999-12-31 00:00:00.000", false},
                                  {"2000-01-01 00:00:00.000", false},
                                  {"-1E20", false},
                                  {"x", false}});
            // The emptiness test comes first because front() on an empty vector is undefined; in
            // row mode the log may well be empty.
            const bool loggedBulk =
                !r.log.empty() && r.log.front().MessageText == "Using Bulk Fetch";
            EXPECT_EQ(loggedBulk, !rowMode);
            if (loggedBulk) {
                EXPECT_EQ(r.log.front().Status, "Information");
                EXPECT_EQ(r.log.front().ObjectName, "fixture");
                EXPECT_EQ(r.log.front().ObjectType, "Reader");
            }
        }
    }
}

// Checks that a description copied out of the reader still works, and that its getter follows the
// row the reader delivered last, not the row current when the copy was made.
TEST(ODBCReader, CopiedGettersReadTheReadersCurrentRow) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        CreateFixture(source, "kx_getters");
        for (bool rowMode : {false, true}) {
            SCOPED_TRACE(rowMode ? "row mode" : "block mode");
            TODBCReader reader;
            reader.SetConnection(ConnectionTo(source, rowMode));
            reader.SetStatement("SELECT * FROM kx_getters ORDER BY id");
            ASSERT_TRUE(reader.Prepare());
            // As the data reader keeps them, after the reader's own are gone.
            TODBCFieldDescs copies = reader.FieldDescs();
            TTrValues row(copies.size());
            // CreateFixture inserts exactly three rows, so each of these reads must succeed.
            for (int n = 0; n < 3; ++n) {
                ASSERT_TRUE(reader.ReadRecord(row));
                for (std::size_t i = 0; i < copies.size(); ++i) {
                    ASSERT_NE(copies[i].GetData, nullptr);
                    if (row[i].ValueIsNull) {
                        continue;
                    }
                    QString text;
                    // ReadRecord has already produced this value once. Asking again is possible
                    // because the fixture has no long column, whose value the driver hands out
                    // once per row.
                    copies[i].GetData(reader, std::int32_t(i), text);
                    EXPECT_EQ(text, row[i].StrValue) << "row " << n << " column " << i;
                }
            }
            reader.Finish();
        }
    }
}

TEST(ODBCReader, NumbersTakeTheDecimalSeparatorOfTheSettings) {
    rtl::FormatSettings comma;
    comma.decimalSeparator = u',';
    // This has to be a named object outside the loop: a temporary would be destroyed at the end of
    // its own statement, before any reader runs.
    rtl::ScopedDefaultFormatSettings settings(comma);
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        // SQLite has no exact decimal type; its driver reports the text column.
        const bool exact = source.name != "sqlite";
        CreateFixture(source, "kx_separator");
        const ReadResult r =
            ReadAll(source, "SELECT amount, ratio FROM kx_separator WHERE id = 1", false);
        ASSERT_EQ(r.rows.size(), 1u);
        // An exact column gets "." replaced by the separator, while the SQLite column arrives as
        // ordinary text and keeps its point. The ratio is a double for every source and is
        // formatted with the comma.
        EXPECT_EQ(r.rows[0][0].StrValue, exact ? "123456789012345678,90" : "123456789012345678.90");
        EXPECT_EQ(r.rows[0][1].StrValue, "2,5");
    }
}

// The tag column follows the long one, so the test also shows that a column after a value read in
// pieces still gets its own data.
TEST(ODBCReader, LongTextArrivesWholeAndNullStaysNull) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        const Dialect d = DialectOf(source);
        ExecODBC(source,
                 {"DROP TABLE IF EXISTS kx_long",
                  "CREATE TABLE kx_long (id INTEGER, body " + d.longType + ", tag " + "VARCHAR(5))",
                  "INSERT INTO kx_long VALUES (1, " + d.longValue + ", 'a')",
                  "INSERT INTO kx_long VALUES (2, NULL, 'b')",
                  "INSERT INTO kx_long VALUES (3, '', NULL)"});
        // A long column switches the whole read to row mode.
        const ReadResult r = ReadAll(source, "SELECT * FROM kx_long ORDER BY id", false);
        EXPECT_FALSE(r.blockMode);
        EXPECT_TRUE(r.log.empty());
        ASSERT_EQ(r.rows.size(), 3u);
        const QString body = r.rows[0][1].StrValue;
        // One unit for "é" plus 2 * 600,000 makes 1,200,001. That is far beyond the first piece of
        // 8192 units, which ends between an "a" and its "b", so a unit lost or doubled at the seam
        // changes the text.
        EXPECT_EQ(body.size(), 1200001);
        EXPECT_EQ(body, "é" + QString("ab").repeated(600000));
        EXPECT_EQ(r.rows[0][2].StrValue, "a");
        EXPECT_TRUE(r.rows[1][1].ValueIsNull);
        EXPECT_EQ(r.rows[1][2].StrValue, "b");
        // An empty long text must stay distinct from the null in the row before.
        EXPECT_FALSE(r.rows[2][1].ValueIsNull);
        EXPECT_EQ(r.rows[2][1].StrValue, "");
        EXPECT_TRUE(r.rows[2][2].ValueIsNull);
    }
}

// The counts surround kBlockRows (500): no row, a part of a block, exactly one block, one row in a
// second block, and two full blocks, where the end only shows at the next fetch.
TEST(ODBCReader, RowCountsAroundOneBlock) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        ExecODBC(source, {"DROP TABLE IF EXISTS kx_rows", "CREATE TABLE kx_rows (id INTEGER)",
                          "INSERT INTO kx_rows (id) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                          "SELECT n + 1 FROM s WHERE n < 1000) SELECT n FROM s"});
        for (int count : {0, 1, 500, 501, 1000}) {
            for (bool rowMode : {false, true}) {
                SCOPED_TRACE(std::to_string(count) + (rowMode ? " row mode" : " block mode"));
                const ReadResult r = ReadAll(
                    source, QString("SELECT id FROM kx_rows WHERE id <= %1 ORDER BY id").arg(count),
                    rowMode);
                ASSERT_EQ(r.rows.size(), std::size_t(count));
                for (int i = 0; i < count; ++i) {
                    // The ids run from 1 without gaps, so row i must hold i + 1. A row skipped or
                    // repeated at a block boundary stops the test at the first wrong one.
                    ASSERT_EQ(r.rows[i][0].StrValue, QString::number(i + 1));
                }
            }
        }
    }
}

TEST(ODBCReader, PrepareFailuresLogOneErrorWithTheCallLayersText) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    struct Case {
        QString dataSource, statement;
        const char* expectedStart;
    };
    // The first case fails while connecting, before its statement matters; the second connects and
    // fails when the statement runs. Only the start of the message is compared, since the driver
    // words the rest.
    const Case cases[] = {
        {"kestrava_no_such_dsn", "SELECT 1", "SQLConnect Failed: IM002 "},
        {sqlite.dsn, "SELECT * FROM kx_no_such_table",
         "SQLExecDirect(FHSMT,PChar ('SELECT * FROM kx_no_such_table'), SQL_NTS) Failed: HY000 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        ODBCTestSource source = sqlite;
        source.dsn = c.dataSource;
        TODBCReader reader;
        std::vector<TLogMessage> log;
        reader.SetConnection(ConnectionTo(source, false));
        reader.SetStatement(c.statement);
        reader.SetOnWriteToLog([&](const TLogMessage& m) { log.push_back(m); });
        EXPECT_FALSE(reader.Prepare());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].Status, "Error");
        EXPECT_TRUE(log[0].MessageText.startsWith(c.expectedStart))
            << log[0].MessageText.toStdString();
        // Finish must also cope with a reader whose Prepare stopped halfway, here after the
        // connect or the execute step failed, and with a second call.
        reader.Finish();
        reader.Finish();
    }
}

// The column is declared with 2 characters but holds 8, so the fetch only succeeds with a
// truncation warning. The reader must throw and not deliver the shortened text.
TEST(ODBCReader, TruncatingFetchRaisesWithTheDiagnostics) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        if (source.name != "sqlite") {
            continue;
        }
        // SQLite reports the declared size but stores longer texts.
        ExecODBC(source, {"DROP TABLE IF EXISTS kx_trunc", "CREATE TABLE kx_trunc (v VARCHAR(2))",
                          "INSERT INTO kx_trunc VALUES ('abcdefgh')"});
        for (bool rowMode : {false, true}) {
            TODBCReader reader;
            reader.SetConnection(ConnectionTo(source, rowMode));
            reader.SetStatement("SELECT v FROM kx_trunc");
            ASSERT_TRUE(reader.Prepare());
            TTrValues row(1);
            try {
                reader.ReadRecord(row);
                // Reached only when ReadRecord returns normally, whatever it returns.
                ADD_FAILURE() << "no exception";
            } catch (const ReaderError& e) {
                EXPECT_TRUE(e.Message().startsWith(" 01004 ")) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace kestrava
