/*
 * Checks the catalog calls in two ways. Name splitting, pattern escaping and browse-answer parsing
 * are pure text functions, run over small tables of cases. The rest goes through the driver
 * manager to the sources of the test environment: a test creates its own kx_ tables or procedures
 * with ExecODBC, reads them back through the catalog call and compares names, keys or
 * descriptions. Tests that loop over ODBCTestSources() check nothing when that list is empty, and
 * branch on the source name where databases differ in syntax or qualification.
 */
#include "dbclients/odbc/odbc_catalog.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "dbclients/odbc/odbc_driver_manager.h"
#include "dbclients/odbc/testing/odbc_test_env.h"

namespace kestrava {
namespace {

using testing::ExecODBC;
using testing::ODBCTestSource;
using testing::ODBCTestSources;

// Parts are assigned from the right: one part is the name, two are schema and name, three add the
// catalog. With four parts the leftmost is dropped, so a.b.c.d gives b, c and d. A dot inside
// double quotes belongs to its part, which keeps my.db whole, and the separator is whatever the
// caller passes, as lib:tab shows with a colon.
TEST(ODBCCatalog, QualifiedNamesSplitOutsideQuotes) {
    struct Case {
        const char* text;
        const char* separator;
        const char* catalog;
        const char* schema;
        const char* name;
    };
    const Case cases[] = {
        {"Orders", ".", "", "", "Orders"},
        {"[dbo].[Orders]", ".", "", "dbo", "Orders"},
        {"db.dbo.v", ".", "db", "dbo", "v"},
        {"\"my.db\".\"a b\".\"x.y\"", ".", "my.db", "a b", "x.y"},
        {"a.b.c.d", ".", "b", "c", "d"},
        {"lib:tab", ":", "", "lib", "tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ODBCQualifiedName n = SplitODBCName(c.text, c.separator);
        EXPECT_EQ(n.catalog, c.catalog);
        EXPECT_EQ(n.schema, c.schema);
        EXPECT_EQ(n.name, c.name);
    }
}

// The escape character in the name has to be escaped along with the wildcards, without escaping
// the escapes just added: 100%\x becomes 100\%\\x, one backslash before the percent sign and one
// before the original backslash. A driver without an escape character gets the name untouched.
TEST(ODBCCatalog, PatternsEscapeWildcardsAndTheEscape) {
    EXPECT_EQ(EscapeODBCPattern("order_items", "\\"), "order\\_items");
    EXPECT_EQ(EscapeODBCPattern("100%\\x", "\\"), "100\\%\\\\x");
    EXPECT_EQ(EscapeODBCPattern("order_items", ""), "order_items");
}

TEST(ODBCCatalog, SqlServerListsFailWithTheDriversDiagnostics) {
    const QString freeTDS = testing::FreeTDSLibrary();
    if (freeTDS.isEmpty()) {
        // Where the environment demands servers, a missing driver library fails the test, so that
        // a broken setup cannot pass as a skip. Both macros return from the test.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << "KESTRAVA_ODBC_FREETDS_LIBRARY is not set";
        }
        GTEST_SKIP() << "no FreeTDS driver (scripts/services.d/50-odbc)";
    }
    // The browse text is compared from the start of the message. The connect text follows the
    // prefix of the call, "SQLDriverConnect Failed:" or "Connection Failed:", and the mark may
    // stand anywhere in both connect errors.
    struct Case {
        std::vector<testing::ODBCDriverEntry> drivers;
        const char* browse;  // start of each error text
        const char* connect;
        const char* driverMark;  // in the connect errors
    };
    // SQLSTATE class 08 covers connection failures, so the first case gives only the class and
    // accepts 08001 as well as 08S01. IM001 and IM002 come from the driver manager, for a function
    // the driver lacks and for a data source or driver it cannot find.
    const Case cases[] = {
        // FreeTDS has no SQLBrowseConnect; no server listens on the port.
        {{{"FreeTDS", freeTDS}},
         "SQLBrowseConnect Failed: IM001 [unixODBC][Driver Manager]Driver does not support",
         " 08",
         "[FreeTDS]"},
        // No SQL Server driver at all: the classic one is asked for.
        {{{"SQLite3", "libsqlite3odbc.so"}},
         "SQLBrowseConnect Failed: IM002 ",
         " 01000 [unixODBC][Driver Manager]Can't open lib 'SQL Server'",
         "[unixODBC]"},
    };
    for (const Case& c : cases) {
        testing::ExpectWithDrivers(c.drivers, [&] {
            // The list starts with an old entry to tell the two conventions apart: the server and
            // database lists clear it even though they fail, while the table list appends and must
            // leave it as it was. The checks are chained, so after a first mismatch the later
            // calls are not made and their error texts stay empty.
            QStringList list{"old"};
            QString browse, databases, tables;
            bool ok = !GetSqlServerList(list, browse) && list.isEmpty();
            list = QStringList{"old"};
            ok = ok && !GetSqlServerDatabases("127.0.0.1", "sa", "secret", list, databases) &&
                 list.isEmpty();
            list = QStringList{"old"};
            ok = ok && !GetSqlServerTables("127.0.0.1", "master", "", "", list, tables, true) &&
                 list == QStringList{"old"};
            // The lambda returns a single bool, which cannot say which of the three texts was
            // wrong, so all are printed.
            std::fprintf(stderr, "%s\n%s\n%s\n", qPrintable(browse), qPrintable(databases),
                         qPrintable(tables));
            return ok && browse.startsWith(c.browse) &&
                   databases.startsWith(QString("SQLDriverConnect Failed:") + c.connect) &&
                   databases.contains(c.driverMark) &&
                   tables.startsWith(QString("Connection Failed:") + c.connect) &&
                   tables.contains(c.driverMark);
        });
    }
}

// Only the first pair of braces counts, so the x of AppName in the second case is no server. Blank
// entries between commas are dropped: " one , ,two" gives two names, not three. Empty braces and
// an answer without braces, where the driver offers only a question mark, both give an empty list.
TEST(ODBCCatalog, SqlServersAreTakenFromTheBrowseAnswer) {
    struct Case {
        const char* answer;
        QStringList servers;
    };
    const Case cases[] = {
        {"SERVER:Server={alpha,beta\\SQLEXPRESS};UID:Login ID=?;PWD:Password=?",
         {"alpha", "beta\\SQLEXPRESS"}},
        {"SERVER:Server={ one , ,two};*APP:AppName={x}", {"one", "two"}},
        {"SERVER:Server={};UID:Login ID=?", {}},
        {"SERVER:Server=?;UID:Login ID=?", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlServersOfBrowseAnswer(c.answer), c.servers) << c.answer;
    }
}

TEST(ODBCCatalog, DataSourcesAreListedAndTheManagerStaysLoaded) {
    const std::vector<ODBCTestSource> sources = ODBCTestSources();
    if (sources.empty()) {
        GTEST_SKIP() << "no ODBC test configuration";
    }
    // Read before the call because only the difference matters; earlier calls may have raised the
    // counter already. Listing the sources must add exactly one unload request and still leave the
    // manager loaded.
    const int unloads = ODBCManager().UnloadRequests();
    QStringList list;
    QString error;
    ASSERT_TRUE(GetODBCDataSources(list, error)) << error.toStdString();
    for (const ODBCTestSource& source : sources) {
        EXPECT_TRUE(list.contains(source.dataSourceName)) << source.dataSourceName.toStdString();
    }
    EXPECT_EQ(ODBCManager().UnloadRequests(), unloads + 1);
    EXPECT_TRUE(ODBCManager().IsLoaded());
}

TEST(ODBCCatalog, TablesAreListedWholeAndQuotedWhereNeeded) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    // The name is 87 characters long, 7 from the prefix and 80 from the repeats, and must come
    // back uncut.
    const QString longName = "kx_cat_" + QString("long").repeated(20);
    // Set up before the tables exist, so that an ASSERT returning early still leaves the clean-up
    // in place.
    const auto drop = testing::DropTablesAtEnd(
        sqlite, {"kx_cat_plain", "\"kx cat blank\"", "\"kx_cat$\"", "\"kx_cat$_hidden\"", longName,
                 "\"order\""});
    // Each CREATE follows a DROP IF EXISTS, so tables left by an interrupted run do not make it
    // fail. The two dollar names differ in one point: kx_cat$ is listed, while kx_cat$_hidden
    // contains "$_" and is left out.
    ExecODBC(
        sqlite,
        {"DROP TABLE IF EXISTS kx_cat_plain", "CREATE TABLE kx_cat_plain (a INTEGER)",
         "DROP TABLE IF EXISTS \"kx cat blank\"", "CREATE TABLE \"kx cat blank\" (a INTEGER)",
         "DROP TABLE IF EXISTS \"kx_cat$\"", "CREATE TABLE \"kx_cat$\" (a INTEGER)",
         "DROP TABLE IF EXISTS \"kx_cat$_hidden\"", "CREATE TABLE \"kx_cat$_hidden\" (a INTEGER)",
         "DROP TABLE IF EXISTS " + longName, "CREATE TABLE " + longName + " (a INTEGER)",
         "DROP TABLE IF EXISTS \"order\"", "CREATE TABLE \"order\" (a INTEGER)"});
    QStringList list;
    QString error;
    ASSERT_TRUE(GetODBCTables(sqlite.dsn, {}, {}, list, error, false)) << error.toStdString();
    EXPECT_TRUE(list.contains("kx_cat_plain"));
    EXPECT_TRUE(list.contains("\"kx cat blank\""));
    EXPECT_TRUE(list.contains("\"kx_cat$\""));
    EXPECT_TRUE(list.contains(longName));
    EXPECT_FALSE(list.filter("hidden").size());
    // A reserved word of the list shipped beside the program is quoted, so
    // the listed name can be selected.
    ASSERT_TRUE(list.contains("\"order\"")) << list.join(",").toStdString();
    ExecODBC(sqlite, {"SELECT * FROM " + list[list.indexOf("\"order\"")]});

    EXPECT_FALSE(GetODBCTables("kestrava_no_such_dsn", {}, {}, list, error, false));
    EXPECT_EQ(error, "Failed to connect to DSN: kestrava_no_such_dsn");
    // The password holds a semicolon inside its braces. Masking that stopped at the first
    // semicolon would leave the tail of the password in the message, so the whole braced value has
    // to be replaced.
    EXPECT_FALSE(GetODBCTables("DSN=kestrava_no_such_dsn;PWD={s3cr;et}", {}, {}, list, error, false));
    EXPECT_EQ(error, "Failed to connect to DSN: DSN=kestrava_no_such_dsn;PWD=****");
}

TEST(ODBCCatalog, ServerTablesCarryTheirSchema) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        if (source.name == "sqlite") {
            continue;
        }
        SCOPED_TRACE(source.name.toStdString());
        ExecODBC(source,
                 {"DROP TABLE IF EXISTS kx_cat_server", "CREATE TABLE kx_cat_server (a INTEGER)"});
        QStringList list;
        QString error;
        ASSERT_TRUE(GetODBCTables(source.dsn, source.userName, source.password, list, error, false))
            << error.toStdString();
        // PostgreSQL reports catalog and schema, so the name has three parts; the other servers
        // are expected to give the bare name. The text is joined without quotes, which requires a
        // test database whose name needs none.
        const QString expected =
            source.name == "pg" ? source.database + ".public.kx_cat_server" : "kx_cat_server";
        EXPECT_TRUE(list.contains(expected)) << list.filter("kx_cat").join(",").toStdString();
    }
}

TEST(ODBCCatalog, PrimaryKeysOfTheNamedSchemaOnly) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        QStringList setup = {"DROP TABLE IF EXISTS kx_pk",
                             "CREATE TABLE kx_pk (a INTEGER NOT NULL, b INTEGER NOT NULL, c "
                             "INTEGER, PRIMARY KEY (b, a))"};
        // Each source gets a different way of writing the name: brackets alone, schema and name in
        // brackets, or, for MariaDB, the database in front, which is a catalog there.
        QString qualified = "[kx_pk]";
        if (source.name == "pg") {
            // A second table of the same name with another key column shows whether the schema is
            // honoured: a look-up by name alone could also return Z. It is dropped here first
            // because the clean-up below names only kx_pk.
            setup << "CREATE SCHEMA IF NOT EXISTS kx_other"
                  << "DROP TABLE IF EXISTS kx_other.kx_pk"
                  << "CREATE TABLE kx_other.kx_pk (z INTEGER PRIMARY KEY)";
            qualified = "[public].[kx_pk]";
        } else if (source.name == "mariadb") {
            qualified = source.database + ".kx_pk";
        }
        const auto drop = testing::DropTablesAtEnd(source, {"kx_pk"});
        ExecODBC(source, setup);
        QStringList keys;
        QString error;
        ASSERT_TRUE(GetODBCPrimaryKeys(source.dsn, source.userName, source.password, qualified,
                                       keys, error))
            << error.toStdString();
        // Some drivers number the key columns in table order.
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"A", "B"}));
        if (source.name == "pg") {
            // The list still holds A and B from the first call, so getting Z alone also shows that
            // it is cleared.
            ASSERT_TRUE(GetODBCPrimaryKeys(source.dsn, source.userName, source.password,
                                           "\"kx_other\".\"kx_pk\"", keys, error));
            EXPECT_EQ(keys, QStringList{"Z"});
        }
    }
}

TEST(ODBCCatalog, TableFieldsDoNotMatchNamesByWildcard) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        // orderXitems sorts before order_items and matches it as a pattern.
        const auto drop = testing::DropTablesAtEnd(source, {"kx_orderXitems", "kx_order_items"});
        // Both tables have three columns, so a count alone would not reveal that the wrong one was
        // described; the column names do.
        ExecODBC(source, {"DROP TABLE IF EXISTS kx_orderXitems",
                          "CREATE TABLE kx_orderXitems (other INTEGER, more INTEGER, most "
                          "INTEGER)",
                          "DROP TABLE IF EXISTS kx_order_items",
                          "CREATE TABLE kx_order_items (id INTEGER NOT NULL, qty DECIMAL(10,2) "
                          "DEFAULT 0, label VARCHAR(30))"});
        TODBCFieldDescs descs;
        QString error;
        ASSERT_TRUE(GetODBCTableFields(source.dsn, {}, source.userName, source.password,
                                       "kx_order_items", descs, error))
            << error.toStdString();
        // An ASSERT, because the code below indexes the first three entries.
        ASSERT_EQ(descs.size(), 3u);
        // Drivers differ on the sizes of numbers and the buffer lengths of
        // text, so only what they agree on is compared.
        struct Expect {
            const char* name;
            SQLSMALLINT fetch;
            bool mandatory;
        };
        // A fetch type of 0 means that it is not compared. The decimal is expected as wide text,
        // which keeps its digits exact.
        const Expect expected[] = {
            {"id", SQL_INTEGER, true}, {"qty", SQL_C_WCHAR, false}, {"label", 0, false}};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(descs[i].FieldNo, int(i + 1));
            EXPECT_EQ(descs[i].FieldName, expected[i].name);
            EXPECT_EQ(descs[i].Mandatory, expected[i].mandatory);
            if (expected[i].fetch != 0) {
                EXPECT_EQ(descs[i].ODBCDataType, expected[i].fetch);
            }
        }
        EXPECT_EQ(descs[2].Length, 30);
        // Drivers write the default differently, so 0 and 0.00 both pass.
        EXPECT_TRUE(descs[1].Default.contains('0')) << descs[1].Default.toStdString();
    }
}

TEST(ODBCCatalog, ProcedureParameters) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        if (source.name == "sqlite") {
            continue;
        }
        SCOPED_TRACE(source.name.toStdString());
        if (source.name == "pg") {
            ExecODBC(source, {"CREATE OR REPLACE PROCEDURE kx_proc(p_count INTEGER, p_name "
                              "VARCHAR) LANGUAGE SQL AS $$ SELECT 1 $$"});
        } else {
            ExecODBC(source, {"DROP PROCEDURE IF EXISTS kx_proc",
                              "CREATE PROCEDURE kx_proc(IN p_count INTEGER, IN p_name "
                              "VARCHAR(20)) SELECT p_count"});
        }
        // Starts with five entries, so the count of two below shows that the descriptions replace
        // the old contents.
        TODBCFieldDescs descs(5);
        QString error;
        ASSERT_TRUE(GetODBCProcedureFields(source.dsn, {}, source.userName, source.password,
                                           "kx_proc", descs, error))
            << error.toStdString();
        ASSERT_EQ(descs.size(), 2u);
        EXPECT_EQ(descs[0].FieldName, "p_count");
        EXPECT_EQ(descs[0].ODBCDataType, SQL_INTEGER);
        EXPECT_EQ(descs[1].FieldName, "p_name");
    }
}

}  // namespace
}  // namespace kestrava
