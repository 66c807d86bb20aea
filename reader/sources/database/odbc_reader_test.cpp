/*
 * Runs TODBCReader against the ODBC sources that ODBCTestSources() lists and checks the texts,
 * null flags, log entries and fetch mode it gives back. Most tests build a kx_ table with ExecODBC
 * in the source's own dialect, hold a guard that drops it, and read it through ReadAll, which
 * takes one reader from Prepare through ReadRecord to Finish. Where the mode matters the read is
 * repeated with bulk fetch allowed and disabled, and both must deliver the same texts. The tests
 * of the getters and of failures in Prepare drive the reader by hand, because they need it between
 * those steps.
 */
#include "reader/sources/database/odbc_reader.h"

#include <gtest/gtest.h>

#include "dbclients/odbc/testing/odbc_test_env.h"
#include "platform/rtl/format_settings.h"
#include "reader/reader_error.h"

namespace kestrava {
namespace {

using testing::ExecODBC;
using testing::ODBCTestSource;
using testing::ODBCTestSources;

// The few places where the three dialects differ.
struct Dialect {
    // Pieces of SQL pasted into the statements, not values to compare with. DialectOf fills them
    // by position, so a new or moved field has to be changed in each of its three lists as well.
    QString exactType, stampType, doubleType, longType;
    // A complete SQL expression, quotes included where it needs them. The emoji lies beyond U+FFFF
    // and takes two UTF-16 units, so it shows whether surrogate pairs survive.
    QString emojiName;  // 'Ünï 😀'
    QString longValue;  // 'é' followed by 600,000 times 'ab'
};

// Sources named neither "sqlite" nor "pg" get the last set, written for MariaDB; a source with
// another dialect needs its own branch before it.
Dialect DialectOf(const ODBCTestSource& source) {
    // The word TEXT in the declared type is what gives the column text affinity, even after
    // DECIMAL. char(128512) is U+1F600, the emoji. hex(zeroblob(600000)) yields 1,200,000 zeros,
    // and replacing each "00" by "ab" leaves 600,000 pairs.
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
    // Precision 3 keeps exactly the milliseconds that the reader's timestamp form shows.
    if (source.name == "pg") {
        return {"DECIMAL(20,2)", "TIMESTAMP(3)", "DOUBLE PRECISION",
                "TEXT",          "'Ünï 😀'",      "'é' || repeat('ab', 600000)"};
    }
    // DATETIME without a precision keeps whole seconds in MariaDB, so the fixture's ".123" would
    // be lost without the (3).
    return {"DECIMAL(20,2)", "DATETIME(3)", "DOUBLE",
            "LONGTEXT",      "'Ünï 😀'",     "CONCAT('é', REPEAT('ab', 600000))"};
}

// With dsODBC the reader takes Server as the data source name. Description comes back as the
// ObjectName of log entries, which the block test compares with "fixture".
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

// What one whole read left behind. After a failed Prepare the rows are empty and blockMode is
// false, so callers assert the row count before they index.
struct ReadResult {
    std::vector<TTrValues> rows;
    std::vector<TLogMessage> log;
    bool blockMode = false;
};

// Takes one reader through its whole life. A failed Prepare is reported with ADD_FAILURE, since
// the ASSERT macros cannot be used in a function that returns a value; the test then goes on with
// an empty result. A ReaderError from ReadRecord is not caught here and ends the calling test.
ReadResult ReadAll(const ODBCTestSource& source, const QString& sql, bool disableBulkFetch) {
    ReadResult result;
    TODBCReader reader;
    reader.SetConnection(ConnectionTo(source, disableBulkFetch));
    reader.SetStatement(sql);
    // The callback refers to result, which is declared before the reader and therefore outlives
    // it.
    reader.SetOnWriteToLog([&](const TLogMessage& m) { result.log.push_back(m); });
    if (!reader.Prepare()) {
        ADD_FAILURE() << "Prepare failed: "
                      << (result.log.empty() ? "" : result.log.back().MessageText.toStdString());
        return result;
    }
    // Asked before Finish, because BlockMode answers true only while the reader is prepared.
    result.blockMode = reader.BlockMode();
    // ReadRecord needs one element per column and does not size the row itself. The same row
    // serves every call: each one sets the text and the null flag of all columns, and push_back
    // keeps a copy.
    TTrValues row(reader.FieldDescs().size());
    while (reader.ReadRecord(row)) {
        result.rows.push_back(row);
    }
    EXPECT_FALSE(reader.ReadRecord(row)) << "a read after the end delivers nothing";
    // Called twice on purpose, so every read through here also checks that a second Finish does no
    // harm.
    reader.Finish();
    reader.Finish();
    return result;
}

// Three rows: every kind of value, all nulls, and a second set of values;
// the table goes with the guard.
[[nodiscard]] testing::ScopedDrop CreateFixture(const ODBCTestSource& source,
                                                const QString& table) {
    const Dialect d = DialectOf(source);
    // The first DROP removes a table left by an interrupted run. The amount has 20 digits, more
    // than a double can hold, so a detour through floating point would change it. Row 1 has a null
    // note and row 2 an empty one, which keeps null and empty text apart; in row 2 the other
    // columns after id are null.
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
    return testing::DropTablesAtEnd(source, {table});
}

// The expected text is UTF-8, as toStdString gives it. For a null the text is "" and null is true.
struct Cell {
    const char* text;
    bool null;
};

// The size check protects the indexing below, but an ASSERT in a helper leaves only the helper:
// the calling test continues with its next row. Text and null flag are both compared, so a null
// that still carries the text of an earlier row fails.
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
        // The guard needs a name: an unnamed one would be destroyed at the end of this statement
        // and take the table with it before the reads.
        const auto fixture = CreateFixture(source, "kx_fixture");
        for (bool disableBulkFetch : {false, true}) {
            SCOPED_TRACE(disableBulkFetch ? "bulk fetch disabled" : "bulk fetch allowed");
            const ReadResult r =
                ReadAll(source, "SELECT * FROM kx_fixture ORDER BY id", disableBulkFetch);
            // Texts may outgrow their bound buffers: blocks only where the
            // driver reads a value again from any row of a block.
            const bool blocks = !disableBulkFetch && source.name == "pg";
            EXPECT_EQ(r.blockMode, blocks);
            ASSERT_EQ(r.rows.size(), 3u);
            ExpectRow(r.rows[0], {{"1", false},
                                  {"Ünï 😀", false},
                                  {"123456789012345678.90", false},
                                  {"2024-02-29 00:00:00.000", false},
                                  {"2024-02-29 07:05:09.123", false},
                                  {"2.5", false},
                                  {"", true}});
            ExpectRow(r.rows[1], {{"2", false},
                                  {"", true},
                                  {"", true},
                                  {"", true},
                                  {"", true},
                                  {"", true},
                                  {"", false}});
            // -1E20 written out has 21 digits, more than the 15 of FloatToStr, hence the exponent;
            // 2.5 in the first row stays in plain form.
            ExpectRow(r.rows[2], {{"3", false},
                                  {"Ab", false},
                                  {"-0.05", false},
                                  {"1999-12-31 00:00:00.000", false},
                                  {"2000-01-01 00:00:00.000", false},
                                  {"-1E20", false},
                                  {"x", false}});
            // Row mode must log nothing at all, and the assertion also guards log[0] below.
            ASSERT_EQ(r.log.size(), blocks ? 1u : 0u);
            if (blocks) {
                EXPECT_EQ(r.log[0].MessageText, "Using Bulk Fetch");
            }
        }
    }
}

// The query leaves out name, amount and note, whose values vary in length. What remains has a
// fixed width, so MariaDB's driver gets block mode here too, although it reads the full fixture
// row by row.
TEST(ODBCReader, FixedWidthColumnsAreFetchedInBlocks) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        if (source.name == "sqlite") {
            continue;  // its driver reports the dates as texts
        }
        SCOPED_TRACE(source.name.toStdString());
        const auto fixture = CreateFixture(source, "kx_fixed");
        for (bool disableBulkFetch : {false, true}) {
            SCOPED_TRACE(disableBulkFetch ? "bulk fetch disabled" : "bulk fetch allowed");
            const ReadResult r =
                ReadAll(source, "SELECT id, born, stamp, ratio FROM kx_fixed ORDER BY id",
                        disableBulkFetch);
            EXPECT_EQ(r.blockMode, !disableBulkFetch);
            ASSERT_EQ(r.rows.size(), 3u);
            ExpectRow(r.rows[0], {{"1", false},
                                  {"2024-02-29 00:00:00.000", false},
                                  {"2024-02-29 07:05:09.123", false},
                                  {"2.5", false}});
            ExpectRow(r.rows[1], {{"2", false}, {"", true}, {"", true}, {"", true}});
            // Row mode may leave the log empty, so front() is reached only after the check for
            // empty.
            const bool loggedBulk =
                !r.log.empty() && r.log.front().MessageText == "Using Bulk Fetch";
            EXPECT_EQ(loggedBulk, !disableBulkFetch);
            if (loggedBulk) {
                EXPECT_EQ(r.log.front().Status, "Information");
                EXPECT_EQ(r.log.front().ObjectName, "fixture");
                EXPECT_EQ(r.log.front().ObjectType, "Reader");
            }
        }
    }
}

TEST(ODBCReader, CopiedGettersReadTheReadersCurrentRow) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        const auto fixture = CreateFixture(source, "kx_getters");
        // The flag is passed on as DisableBulkFetch. False only allows blocks: this query has
        // texts, so a driver that cannot read a value again from any row of a block uses row mode
        // in both passes.
        for (bool rowMode : {false, true}) {
            SCOPED_TRACE(rowMode ? "row mode" : "block mode");
            TODBCReader reader;
            reader.SetConnection(ConnectionTo(source, rowMode));
            reader.SetStatement("SELECT * FROM kx_getters ORDER BY id");
            ASSERT_TRUE(reader.Prepare());
            // As the data reader keeps them, after the reader's own are gone.
            TODBCFieldDescs copies = reader.FieldDescs();
            TTrValues row(copies.size());
            // Exactly the three rows of the fixture. The getters are called after each ReadRecord,
            // before the next one moves the reader to another row.
            for (int n = 0; n < 3; ++n) {
                ASSERT_TRUE(reader.ReadRecord(row));
                for (std::size_t i = 0; i < copies.size(); ++i) {
                    ASSERT_NE(copies[i].GetData, nullptr);
                    if (row[i].ValueIsNull) {
                        // A getter may only be called for a column that is not null in the current
                        // row.
                        continue;
                    }
                    QString text;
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
    // Set ahead of the loop, so the comma is in force before any reader is prepared and throughout
    // its reads.
    rtl::ScopedDefaultFormatSettings settings(comma);
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        // SQLite has no exact decimal type; its driver reports the text column.
        const bool exact = source.name != "sqlite";
        const auto fixture = CreateFixture(source, "kx_separator");
        const ReadResult r =
            ReadAll(source, "SELECT amount, ratio FROM kx_separator WHERE id = 1", false);
        ASSERT_EQ(r.rows.size(), 1u);
        // PostgreSQL and MariaDB report an exact number, whose point is replaced. The SQLite
        // column counts as plain text and must keep its point, since replacing it there would
        // alter ordinary texts.
        EXPECT_EQ(r.rows[0][0].StrValue, exact ? "123456789012345678,90" : "123456789012345678.90");
        // The ratio is a floating-point number in all three dialects, so it takes the comma
        // everywhere.
        EXPECT_EQ(r.rows[0][1].StrValue, "2,5");
    }
}

TEST(ODBCReader, LongTextArrivesWholeAndNullStaysNull) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        const Dialect d = DialectOf(source);
        // The guard comes before the CREATE, so the table is dropped even if the test stops at an
        // assertion.
        const auto drop = testing::DropTablesAtEnd(source, {"kx_long"});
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
        // One "é" and 600,000 times two characters make 1,200,001. The count is in UTF-16 units:
        // "é" is one of them though it has two bytes in UTF-8, so a size counted in bytes would be
        // off.
        EXPECT_EQ(body.size(), 1200001);
        EXPECT_EQ(body, "é" + QString("ab").repeated(600000));
        // The tag follows the long column in the same row, so it shows that reading body in pieces
        // leaves the later column intact.
        EXPECT_EQ(r.rows[0][2].StrValue, "a");
        EXPECT_TRUE(r.rows[1][1].ValueIsNull);
        EXPECT_EQ(r.rows[1][2].StrValue, "b");
        // An empty long text and a null both deliver no characters; only the flag tells row 3 from
        // row 2.
        EXPECT_FALSE(r.rows[2][1].ValueIsNull);
        EXPECT_EQ(r.rows[2][1].StrValue, "");
        EXPECT_TRUE(r.rows[2][2].ValueIsNull);
    }
}

TEST(ODBCReader, RowCountsAroundOneBlock) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        const auto drop = testing::DropTablesAtEnd(source, {"kx_rows"});
        // The recursive query numbers the rows 1 to 1000 in a single statement, enough for two
        // full blocks of kBlockRows (500).
        ExecODBC(source, {"DROP TABLE IF EXISTS kx_rows", "CREATE TABLE kx_rows (id INTEGER)",
                          "INSERT INTO kx_rows (id) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                          "SELECT n + 1 FROM s WHERE n < 1000) SELECT n FROM s"});
        // 0 gives no block, 1 a partly filled one, and 500 a full one after which the end shows
        // only at the next fetch. 501 leaves a single row for the second block, and 1000 fills
        // two.
        for (int count : {0, 1, 500, 501, 1000}) {
            for (bool rowMode : {false, true}) {
                SCOPED_TRACE(std::to_string(count) + (rowMode ? " row mode" : " block mode"));
                const ReadResult r = ReadAll(
                    source, QString("SELECT id FROM kx_rows WHERE id <= %1 ORDER BY id").arg(count),
                    rowMode);
                ASSERT_EQ(r.rows.size(), std::size_t(count));
                for (int i = 0; i < count; ++i) {
                    // The query sorts by id, so index i must hold i + 1. A row lost or repeated
                    // where two blocks meet shifts every later number; ASSERT stops at the first.
                    ASSERT_EQ(r.rows[i][0].StrValue, QString::number(i + 1));
                }
            }
        }
    }
}

// Only SQLite is needed: the first case fails while connecting, the second after connecting, when
// the statement runs. ReadAll is of no use here, as it reports a failed Prepare as a test failure.
TEST(ODBCReader, PrepareFailuresLogOneErrorWithTheCallLayersText) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    struct Case {
        QString dataSource, statement;
        const char* expectedStart;
    };
    // Only the beginning is compared: the failed call and the SQLSTATE. IM002 means that the data
    // source name was not found, HY000 is the general error; the driver's own wording follows and
    // may differ.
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
        // Finish has to work after a Prepare that failed at either stage, and a second time as
        // well.
        reader.Finish();
        reader.Finish();
    }
}

// Values longer than the column size the driver reports: SQLite keeps
// whatever it is given, PostgreSQL reports defaults for types without a
// length.
TEST(ODBCReader, ValuesBeyondTheReportedColumnSizeArriveWhole) {
    // Each case runs only on the source named in driver. value and shortValue are SQL literals
    // with their quotes, text is the plain result.
    struct Case {
        const char* driver;
        const char* type;
        QString value;  // the SQL literal
        QString text;   // what arrives
        const char* shortValue;
    };
    const QString jsonBody = QString("x").repeated(600);
    // The texts outgrow the reported sizes in different ways: 8 characters in a VARCHAR(2), 31 in
    // a VARCHAR(10) that take 51 bytes in UTF-8, and 600 in a VARCHAR without a length. The JSONB
    // literal already has the spacing PostgreSQL prints, so it comes back unchanged, and 1e100
    // arrives as a 1 with 100 zeros.
    const Case cases[] = {
        {"sqlite", "VARCHAR(2)", "'abcdefgh'", "abcdefgh", "'ok'"},
        {"sqlite", "VARCHAR(10)", "'" + QString("ünï").repeated(10) + "z'",
         QString("ünï").repeated(10) + "z", "'ok'"},
        {"pg", "VARCHAR", "repeat('ab', 300)", QString("ab").repeated(300), "'ok'"},
        {"pg", "JSONB", "'{\"k\": \"" + jsonBody + "\"}'", "{\"k\": \"" + jsonBody + "\"}",
         "'[1]'"},
        {"pg", "NUMERIC", "1e100", "1" + QString("0").repeated(100), "7"},
    };
    for (const ODBCTestSource& source : ODBCTestSources()) {
        for (const Case& c : cases) {
            if (source.name != c.driver) {
                continue;
            }
            SCOPED_TRACE(std::string(c.driver) + " " + c.type);
            // Good rows around the long one.
            const QString shortValue = c.shortValue;
            const auto drop = testing::DropTablesAtEnd(source, {"kx_wide"});
            ExecODBC(source, {"DROP TABLE IF EXISTS kx_wide",
                              QString("CREATE TABLE kx_wide (id INTEGER, v %1)").arg(c.type),
                              "INSERT INTO kx_wide VALUES (1, " + shortValue + ")",
                              "INSERT INTO kx_wide VALUES (2, " + c.value + ")",
                              "INSERT INTO kx_wide VALUES (3, NULL)",
                              "INSERT INTO kx_wide VALUES (4, " + shortValue + ")"});
            for (bool disableBulkFetch : {false, true}) {
                const ReadResult r =
                    ReadAll(source, "SELECT id, v FROM kx_wide ORDER BY id", disableBulkFetch);
                ASSERT_EQ(r.rows.size(), 4u);
                EXPECT_EQ(r.rows[1][1].StrValue, c.text);
                EXPECT_FALSE(r.rows[1][1].ValueIsNull);
                EXPECT_TRUE(r.rows[2][1].ValueIsNull);
                // Rows 1 and 4 hold the same short value, so the long value and the null between
                // them must leave no trace in row 4. They are compared with each other because
                // shortValue still has its SQL quotes; the next check rules out that both are
                // merely empty.
                EXPECT_EQ(r.rows[3][1].StrValue, r.rows[0][1].StrValue);
                EXPECT_NE(r.rows[0][1].StrValue, "");
                EXPECT_EQ(r.rows[3][0].StrValue, "4");
            }
        }
    }
}

// Texts beyond their bound buffers at the first, the last and rows between
// of each block, with a null and another text after them in the row.
TEST(ODBCReader, CutTextsInsideBlocksArriveWhole) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        const bool sqlite = source.name == "sqlite";
        const bool pg = source.name == "pg";
        // SQLite keeps what it is given; PostgreSQL's driver binds VARCHAR
        // without a length for 255 characters; MariaDB keeps its lengths.
        const QString type = sqlite ? "VARCHAR(4)" : pg ? "VARCHAR" : "VARCHAR(700)";
        // All three forms give 600 characters, and the row number appended below makes 601 to 604.
        // That exceeds SQLite's declared 4 and the 255 bound for PostgreSQL, yet fits MariaDB's
        // VARCHAR(700).
        const QString longText = sqlite ? "replace(hex(zeroblob(300)), '00', 'ab')"
                                 : pg   ? "repeat('ab', 300)"
                                        : "REPEAT('ab', 300)";
        // MariaDB reads || as a logical OR by default, so it needs CONCAT.
        const auto concat = [&](const QString& a, const QString& b) {
            return source.name == "mariadb" ? "CONCAT(" + a + ", " + b + ")"
                                            : "(" + a + " || " + b + ")";
        };
        const auto drop = testing::DropTablesAtEnd(source, {"kx_cut"});
        // Rows 1, 500, 501 and 1000 are the first and last of the two blocks, and multiples of 7
        // lie between. The test for 11 comes first, so row 77, a multiple of both, is null.
        // Columns w and n stand after v to show damage done by reading v again.
        ExecODBC(source,
                 {"DROP TABLE IF EXISTS kx_cut",
                  "CREATE TABLE kx_cut (id INTEGER, v " + type + ", w VARCHAR(10), n INTEGER)",
                  "INSERT INTO kx_cut (id, v, w, n) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL "
                  "SELECT n + 1 FROM s WHERE n < 1000) SELECT n, CASE WHEN n % 11 = 0 THEN "
                  "NULL WHEN n % 7 = 0 OR n IN (1, 500, 501, 1000) THEN " +
                      concat(longText, "n") + " ELSE " + concat("'v'", "n") + " END, " +
                      concat("'w'", "n") + ", n * 2 FROM s"});
        for (bool disableBulkFetch : {false, true}) {
            SCOPED_TRACE(disableBulkFetch ? "bulk fetch disabled" : "bulk fetch allowed");
            const ReadResult r =
                ReadAll(source, "SELECT id, v, w, n FROM kx_cut ORDER BY id", disableBulkFetch);
            // Of the three drivers only PostgreSQL's reads these texts in blocks; the others run
            // both passes in row mode.
            EXPECT_EQ(r.blockMode, pg && !disableBulkFetch);
            ASSERT_EQ(r.rows.size(), 1000u);
            for (int id = 1; id <= 1000; ++id) {
                const TTrValues& row = r.rows[std::size_t(id - 1)];
                const QString number = QString::number(id);
                // Repeats the CASE of the INSERT. It is also true for 77, so the checks below ask
                // for a multiple of 11 first.
                const bool isLong = id % 7 == 0 || id == 1 || id == 500 || id == 501 || id == 1000;
                ASSERT_EQ(row[0].StrValue, number);
                ASSERT_EQ(row[1].ValueIsNull, id % 11 == 0) << id;
                ASSERT_EQ(row[1].StrValue, id % 11 == 0 ? QString()
                                           : isLong     ? QString("ab").repeated(300) + number
                                                        : "v" + number)
                    << id;
                // In row 7, for example, v is read again with its 601 characters, while w must
                // still be "w7" and n 14.
                ASSERT_EQ(row[2].StrValue, "w" + number);
                ASSERT_EQ(row[3].StrValue, QString::number(id * 2));
            }
        }
    }
}

// The time structure holds neither fractions nor durations beyond a day or
// below zero; such TIME values arrive as the database writes them.
TEST(ODBCReader, TimesTheTimeStructureCannotHoldArriveAsText) {
    struct Case {
        const char* driver;
        const char* type;
        const char* value;
        const char* text;
    };
    // Up to three decimals fit the "HH:NN:SS.ZZZ" form, so 23:59:59.5 becomes 23:59:59.500 and a
    // whole second gets ".000". Six decimals, an hour of 24 or more, or a negative time do not
    // fit, and the database's text comes through without added zeros.
    const Case cases[] = {
        {"mariadb", "TIME(3)", "'01:02:03.456'", "01:02:03.456"},
        {"mariadb", "TIME(3)", "'07:05:09'", "07:05:09.000"},
        {"mariadb", "TIME", "'838:59:59'", "838:59:59"},
        {"mariadb", "TIME", "'-01:30:00'", "-01:30:00"},
        {"mariadb", "TIME(6)", "'25:00:00.000001'", "25:00:00.000001"},
        {"pg", "TIME", "'07:05:09'", "07:05:09.000"},
        {"pg", "TIME", "'23:59:59.5'", "23:59:59.500"},
        {"pg", "TIME", "'01:02:03.123456'", "01:02:03.123456"},
        {"pg", "TIME", "'24:00:00'", "24:00:00"},
        {"pg", "INTERVAL", "'-30 hours'", "-30:00:00"},
    };
    for (const ODBCTestSource& source : ODBCTestSources()) {
        for (const Case& c : cases) {
            if (source.name != c.driver) {
                continue;
            }
            SCOPED_TRACE(std::string(c.driver) + " " + c.value);
            const auto drop = testing::DropTablesAtEnd(source, {"kx_time"});
            ExecODBC(source, {"DROP TABLE IF EXISTS kx_time",
                              QString("CREATE TABLE kx_time (t %1)").arg(c.type),
                              QString("INSERT INTO kx_time VALUES (%1)").arg(c.value),
                              "INSERT INTO kx_time VALUES (NULL)"});
            // The table has no id to sort by. "t IS NULL" is false for the value and true for the
            // null, and false sorts first, so the value is row 0.
            const ReadResult r = ReadAll(source, "SELECT t FROM kx_time ORDER BY t IS NULL", false);
            ASSERT_EQ(r.rows.size(), 2u);
            EXPECT_EQ(r.rows[0][0].StrValue.toStdString(), c.text);
            EXPECT_TRUE(r.rows[1][0].ValueIsNull);
        }
    }
}

// One character per byte, as the database sources give binary values, so a
// database target writes the same bytes.
TEST(ODBCReader, BinaryValuesKeepEveryByte) {
    // The length is given because the first byte is zero and would end a C string at once. "A"
    // stands in a literal of its own, as it would otherwise be read as a third hex digit of \xff.
    // 0x80 and 0x81 show a conversion through Windows-1252, which differs from Latin-1 there.
    const QByteArray bytes(
        "\x00\x80\x81\xff"
        "A",
        5);
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        const QString type = source.name == "pg"        ? "BYTEA"
                             : source.name == "mariadb" ? "VARBINARY(16)"
                                                        : "BLOB";
        // Both forms carry the same digits, 008081ff41: PostgreSQL takes them as a text starting
        // with \x, the others as an x'' literal.
        const QString literal =
            source.name == "pg" ? "'\\x" + bytes.toHex() + "'" : "x'" + bytes.toHex() + "'";
        const auto drop = testing::DropTablesAtEnd(source, {"kx_bytes"});
        ExecODBC(source, {"DROP TABLE IF EXISTS kx_bytes", "CREATE TABLE kx_bytes (b " + type + ")",
                          "INSERT INTO kx_bytes VALUES (" + literal + ")"});
        const ReadResult r = ReadAll(source, "SELECT b FROM kx_bytes", false);
        ASSERT_EQ(r.rows.size(), 1u);
        // The hex form makes a difference readable, since some of the bytes do not print. The next
        // check compares the characters themselves, without the conversion to Latin-1.
        EXPECT_EQ(r.rows[0][0].StrValue.toLatin1().toHex(), bytes.toHex());
        EXPECT_EQ(r.rows[0][0].StrValue, QString::fromLatin1(bytes));
    }
}

// A number is read in 8 bits; SQLite keeps any text in a number's column,
// and one that is not ASCII arrives whole, as in UTF-16.
TEST(ODBCReader, ANumbersColumnKeepsTextThatIsNotAscii) {
    // Only SQLite accepts such a text in a BIGINT column; the typed columns of the other two would
    // refuse the INSERT.
    for (const ODBCTestSource& source : ODBCTestSources()) {
        if (source.name != "sqlite") {
            continue;
        }
        const QString table = "kx_not_ascii_numbers";
        const auto drop = testing::DropTablesAtEnd(source, {table});
        // The column has integer affinity: '-7' is stored as a number, while 'Ünï 12' cannot be
        // converted and stays text.
        ExecODBC(source, {"DROP TABLE IF EXISTS " + table,
                          "CREATE TABLE " + table + " (id INTEGER, n BIGINT)",
                          "INSERT INTO " + table + " VALUES (1, 12)",
                          "INSERT INTO " + table + " VALUES (2, 'Ünï 12')",
                          "INSERT INTO " + table + " VALUES (3, '-7')"});
        const ReadResult r = ReadAll(source, "SELECT id, n FROM " + table + " ORDER BY id", false);
        ASSERT_EQ(r.rows.size(), 3u);
        EXPECT_EQ(r.rows[0][1].StrValue, "12");
        EXPECT_EQ(r.rows[1][1].StrValue, "Ünï 12");
        // The row after the odd one shows that reading a single value again in UTF-16 does not
        // affect the values that follow.
        EXPECT_EQ(r.rows[2][1].StrValue, "-7");
    }
}

}  // namespace
}  // namespace kestrava
