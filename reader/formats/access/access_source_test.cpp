// Access files saved by Access itself, read through the ODBC source as an
// Access job reads them, value by value against what the files hold.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/connection/connection_strings.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_catalog.h"
#include "reader/reader_error.h"
#include "reader/sources/database/odbc_reader.h"
#include "testing/access_fixture.h"

namespace kestrava {
namespace {

using testing::UnpackAccessFixture;

// An empty table name clears IsTable, which makes the connection one for a free statement instead
// of a whole table.
TReaderConnection AccessFile(const QString& file, const QString& table) {
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsAccess;
    c.AccessVersion = TAccessVersion::Access2007;
    c.Description = "fixture";
    c.SourceFile = file;
    c.IsTable = !table.isEmpty();
    c.Table = table;
    return c;
}

// Rows as "a|b|<null>" texts, or the error the read ended with.
struct Read {
    QStringList rows;
    QString error;
};

// Prepares the reader and takes records until ReadRecord returns false. Errors arrive by two
// roads, as log messages with the status Error and as a thrown ReaderError, and both are added to
// the same text. The tests compare that text exactly, so an error reported on both roads would
// show up twice and fail them.
Read ReadAccess(const TReaderConnection& connection, const QString& statement) {
    Read read;
    TODBCReader reader;
    reader.SetConnection(connection);
    reader.SetStatement(statement);
    // Set before Prepare, whose false result carries no text of its own: what went wrong is known
    // here only from the log.
    reader.SetOnWriteToLog([&](const TLogMessage& m) {
        if (m.Status == "Error") {
            read.error += m.MessageText;
        }
    });
    if (!reader.Prepare()) {
        return read;
    }
    // The row needs one value for each field, and the reader is asked for its fields only after
    // Prepare.
    TTrValues row(reader.FieldDescs().size());
    try {
        while (reader.ReadRecord(row)) {
            QStringList cells;
            for (const TTrValue& v : row) {
                cells << (v.ValueIsNull ? QStringLiteral("<null>") : v.StrValue);
            }
            read.rows << cells.join(u'|');
        }
    } catch (const ReaderError& e) {
        // Rows read before the error stay in read.rows, so a test can tell a refusal at the start
        // from a failure halfway.
        read.error += e.Message();
    }
    return read;
}

// Asks WithAccessDriver to map a connection string for the drivers registered on this machine, and
// takes a changed string as the sign of an mdbtools driver; with nothing to map to, the string
// comes back as it was.
bool AccessDriverInstalled() {
    std::vector<ODBCDriverInfo> drivers;
    QString error;
    GetODBCDriverInfos(drivers, error);
    const QString named = "DRIVER={Microsoft Access Driver (*.MDB)};DBQ=x;";
    return WithAccessDriver(named, drivers) != named;
}

// A macro rather than a function, because FAIL and GTEST_SKIP return from the function they stand
// in: from a helper they would leave only the helper, and the test would run on. With
// KESTRAVA_REQUIRE_SERVERS set a missing driver fails the test, so a run that is meant to have it
// cannot pass by skipping.
#define KESTRAVA_REQUIRE_ACCESS_DRIVER()                                                 \
    if (!AccessDriverInstalled()) {                                                      \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {                     \
            FAIL() << "no mdbtools ODBC driver registered (scripts/services.d/50-odbc)"; \
        }                                                                                \
        GTEST_SKIP() << "no mdbtools ODBC driver registered";                            \
    }

// Needs no installed driver, since the driver lists are made up here. The mdbtools driver has to
// be found by its name or, under a name such as Access files, by its library. The second case also
// has a lower-case keyword, blanks around the equals sign and a file name with a semicolon in
// braces, which must come through intact.
TEST(AccessSource, TheAccessDriverStringsNameTheInstalledMdbtoolsDriver) {
    const std::vector<ODBCDriverInfo> debian{{"SQLite3", "libsqlite3odbc.so"},
                                             {"MDBTools", "libmdbodbc.so"}};
    const std::vector<ODBCDriverInfo> byLibrary{
        {"Access files", "/usr/lib/x86_64-linux-gnu/odbc/libmdbodbcW.so"}};
    const std::vector<ODBCDriverInfo> access{
        {"Microsoft Access Driver (*.mdb, *.accdb)", "aceodbc.so"}, {"MDBTools", "libmdbodbc.so"}};
    const struct {
        QString text;
        std::vector<ODBCDriverInfo> drivers;
        QString expected;
    } cases[] = {
        {"DRIVER={Microsoft Access Driver (*.MDB)};DBQ=/a/b.mdb;", debian,
         "DRIVER={MDBTools};DBQ=/a/b.mdb;"},
        {"driver = {Microsoft Access Driver (*.mdb, *.accdb)};DBQ={/a;b.accdb};", byLibrary,
         "DRIVER={Access files};DBQ={/a;b.accdb};"},
        // Access's own driver where it is installed; nothing to map without mdbtools.
        {"DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/a.accdb;", access,
         "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/a.accdb;"},
        {"DRIVER={Microsoft Access Driver (*.MDB)};DBQ=/a.mdb;",
         {{"SQLite3", "libsqlite3odbc.so"}},
         "DRIVER={Microsoft Access Driver (*.MDB)};DBQ=/a.mdb;"},
        {"DRIVER={SQLite3};Database=/a.db", debian, "DRIVER={SQLite3};Database=/a.db"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithAccessDriver(c.text, c.drivers), c.expected) << c.text.toStdString();
    }
}

TEST(AccessSource, ReadsEveryValueAsAccessSavedIt) {
    KESTRAVA_REQUIRE_ACCESS_DRIVER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString longStr;
    // The 255 characters from U+0001 to U+00FF, to show that control characters and Latin-1
    // letters come through unchanged and untrimmed.
    for (char16_t c = 1; c <= 0xFF; ++c) {
        longStr += QChar(c);
    }
    // The same two rows are expected from a 1997 and a 2010 file. They fix the text forms too:
    // dates with milliseconds, 3.5 as 3.5000 and the last column as 0 or 1.
    const QStringList table1{
        "a|b|0|0|0|0|1981-12-12 00:00:00.000|0.0000|0",
        "abcdefg|hijklmnop|2|222|333333333|444.555|1974-09-21 00:00:00.000|3.5000|1"};
    const struct {
        const char* file;
        const char* table;
        QStringList rows;
    } cases[] = {
        {"test-V1997.mdb", "Table1", table1},
        {"test-V2010.accdb", "Table1", table1},
        {"testUnicodeCompV2003.mdb",
         "[Table]",
         {u"1|only ascii chars"_qs, u"2|\u00E4\u00E4kk\u00F6si\u00E4"_qs,
          u"3|\u041C\u0438\u0440"_qs,
          u"4|\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4\' \u1F10\u03B3\u1F7C \u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1"_qs,
          u"5|\u6F22\u5B57\u4EEE\u540D\u4EA4\u3058\u308A\u6587"_qs,
          u"6|3L9\u001D52\u0002_AB(\u00A5\u0005!!V"_qs, u"7|\u00FCmlaut"_qs, "8|" + longStr}},
        // Rows 3 and 5 live on overflow pages, which the driver reads last.
        {"overflowTestV2003.mdb",
         "Table1",
         {"row1col1|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
          "row2col1|row2col3|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
          "row4col1|row4col2|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
          "<null>|row6col2|row6col3|<null>|<null>|<null>|<null>|<null>|<null>",
          "row7col1|<null>|<null>|<null>|<null>|row7col7|<null>|<null>|<null>",
          "<null>|row3col3|<null>|<null>|<null>|<null>|<null>|row3col9|<null>",
          "<null>|row5col2|<null>|<null>|<null>|<null>|<null>|<null>|<null>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = UnpackAccessFixture(c.file, dir.path());
        // Table is a reserved word in SQL, so its case passes [Table] in brackets, both as the
        // connection's table and in the statement.
        const Read read =
            ReadAccess(AccessFile(file, c.table), QStringLiteral("select * from ") + c.table);
        EXPECT_EQ(read.error, QString());
        EXPECT_EQ(read.rows, c.rows);
    }
    // A memo of many pages.
    const Read memo =
        ReadAccess(AccessFile(UnpackAccessFixture("longtext-V2016.accdb", dir.path()), "Table1"),
                   "select LongText from Table1");
    // An assertion that stops the test, as the lines below index the first row.
    ASSERT_EQ(memo.rows.size(), 1) << memo.error.toStdString();
    EXPECT_EQ(memo.rows[0].size(), 5000);
    EXPECT_TRUE(memo.rows[0].startsWith("Lorem ipsum dolor sit amet"))
        << memo.rows[0].left(40).toStdString();
}

// What the driver would read wrongly is refused before a value of it is
// delivered; what it cannot do fails with its own words.
TEST(AccessSource, RefusesWhatTheDriverWouldMisread) {
    KESTRAVA_REQUIRE_ACCESS_DRIVER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A case with an empty table depends on its statement alone to name what is checked. The
    // statement on [data] selects only key, yet the refusal is for the field data: the whole table
    // is checked, not just the selected fields.
    const struct {
        const char* file;
        const char* table;
        const char* statement;
        QString error;
    } cases[] = {
        {"oldDatesV2007.accdb", "Table1", "select * from Table1",
         "The Access driver cannot read the date of field DateField: it reads no date before 30 "
         "December 1899 or after the year 4637"},
        {"testEmoticonsV2010.accdb", "data", "select * from data",
         "The Access driver cannot read characters outside the Basic Multilingual Plane (such as "
         "emoji): field data of table data, record 1"},
        {"extDateTestV2019.accdb", "Table1", "select * from Table1",
         "The Access driver cannot read the field DateExt of table Table1: it has no values for "
         "its type (Date/Time Extended)"},
        {"calcFieldTestV2010.accdb", "Table1", "select * from Table1",
         "The Access driver cannot read the calculated field LastFirst of table Table1"},
        // A statement names its tables itself.
        {"testEmoticonsV2010.accdb", "", "select key from [data] where key > 1",
         "The Access driver cannot read characters outside the Basic Multilingual Plane (such as "
         "emoji): field data of table data, record 1"},
        // (Its parser loses memory on some statements it refuses, such as one
        // with "order by", which the sanitized tests would report.)
        {"test-V2010.accdb", "", "select * from NoSuchTable",
         "SQLExecDirect(FHSMT,PChar ('select * from NoSuchTable'), SQL_NTS) Failed:  "
         "Couldn't parse SQL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const QString file = UnpackAccessFixture(c.file, dir.path());
        const Read read = ReadAccess(AccessFile(file, c.table), c.statement);
        // No row may come before the error, even when the reason lies in a value rather than in a
        // column's type.
        EXPECT_EQ(read.rows, QStringList());
        EXPECT_EQ(read.error, c.error);
    }
}

TEST(AccessSource, ListsTheUserTablesOfTheFile) {
    KESTRAVA_REQUIRE_ACCESS_DRIVER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is asked for as a b.accdb, so the connection string has to carry a path with a
    // blank. The exact list below also shows that the system tables an Access file holds are left
    // out.
    const TReaderConnection c =
        AccessFile(UnpackAccessFixture("test-V2010.accdb", dir.path(), "a b.accdb"), {});
    QStringList tables;
    QString error;
    ASSERT_TRUE(GetODBCTables(GetODBCConnectionStringR(c, {}), {}, {}, tables, error, false))
        << error.toStdString();
    EXPECT_EQ(tables, (QStringList{"Table1", "Table2", "Table3", "Table4"}));
}

}  // namespace
}  // namespace kestrava
