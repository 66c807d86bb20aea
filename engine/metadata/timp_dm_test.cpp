/*
 * Checks TimpDM against real databases, mocked web services and files made on the spot, along with
 * the quoting of listed names and the cache of SQL Server names. A test fills a TReaderConnection,
 * sends it through the fixture's Tables helper or straight to dm_, and compares the list or the
 * error that comes back. Lists handed in often hold an entry already, so the result shows whether
 * a call left, replaced, emptied or extended them. The database and mail tests skip without a
 * configured server, or fail when KESTRAVA_REQUIRE_SERVERS is set. Reserved words, cached names
 * and the Oracle session factory belong to the process, so tests replace them before the calls
 * that read them.
 */
#include "engine/metadata/timp_dm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "core/tools/reserved_words.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "dbclients/oracle/testing/recording_oracle_session.h"
#include "engine/engine_error.h"
#include "engine/metadata/listed_names.h"
#include "engine/metadata/sql_server_name_cache.h"
#include "platform/registry/registry.h"
#include "reader/formats/qvx/qvx_file.h"
#include "reader/formats/testing/qvx_fixtures.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "services/google/google_dm.h"
#include "services/salesforce/testing/salesforce_mock.h"
#include "services/slemma/slemma_rest_dm.h"
#include "testing/db/private_database.h"
#include "testing/qt_printers.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

using K = TDataSourceType;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::ExecOn;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using testing::TestDatabase;

// The entry a list holds before a call: alone afterwards it means untouched, followed by others it
// means appended, and missing it means replaced or emptied.
const QStringList kUntouched{QStringLiteral("keep")};

// Sets the kind and leaves the other fields at their defaults, which the early-return cases depend
// on.
TReaderConnection Source(K kind) {
    TReaderConnection c;
    c.ConnectionType = kind;
    return c;
}

// Takes the record by value, so the caller's own keeps its table type and the same source can be
// listed both ways.
TReaderConnection Procedures(TReaderConnection c) {
    c.TableType = TTargetTableType::ttStoredProcedure;
    return c;
}

// Has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, which must be the
// test body. The last declaration has no semicolon because the line using the macro supplies it.
#define DATABASE_OR_SKIP(var, which)                               \
    const auto var##Maybe = testing::TestDatabaseSource(which);    \
    if (!var##Maybe) {                                             \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) \
            FAIL() << testing::kNoTestDatabase;                    \
        GTEST_SKIP() << testing::kNoTestDatabase;                  \
    }                                                              \
    const TReaderConnection var = *var##Maybe

// As DATABASE_OR_SKIP, on a database of the test's own on the server, so
// that the lists hold no other test's tables.
#define OWN_DATABASE_OR_SKIP(var, which, server)                \
    DATABASE_OR_SKIP(var##Shared, which);                        \
    const kestrava::testing::PrivateDatabase var##Own(server);   \
    TReaderConnection var = var##Shared;                         \
    var.DataBase = var##Own.Name()

// Gives each test a TimpDM of its own and a short, known list of reserved words, so that the
// expected quoting does not hang on words set elsewhere in the process.
class TimpDMTest : public ::testing::Test {
  protected:
    void SetUp() override {
        words_.emplace(&SetReservedWords, QStringList{"ORDER", "SELECT", "TABLE"});
    }
    void TearDown() override { words_.reset(); }

    // The list for `c` with the flags (system tables, views).
    QStringList Tables(const TReaderConnection& c, bool system = false, bool views = true) {
        // When the call raises, this local list is lost with it. Tests that check what a failure
        // leaves in the list therefore call GetTablesListR themselves.
        QStringList list = kUntouched;
        dm_.GetTablesListR(c, list, system, views);
        return list;
    }

    // Serves all calls of one test, so a later call also shows that the module sets its connection
    // up anew after another source or a failure.
    TimpDM dm_;
    std::optional<kestrava::testing::ScopedReplacement<QStringList>> words_;
};

TEST(ListedNamesTest, QuotedByDialect) {
    // This test runs without the fixture and so brings its own reserved word. ORDER is the only
    // one, and the names "order" and "Order" below must match it whatever their case.
    const kestrava::testing::ScopedReplacement<QStringList> words(&SetReservedWords, {"ORDER"});
    struct Case {
        const char* name;
        TListedDialect dialect;
        const char* listed;
    };
    // The MySQL and SQLite rows are quoted even when the name is plain, the Plain and Access rows
    // only when the name needs it. A quote character inside a name is doubled: x`y becomes `x``y`,
    // and say "hi" becomes "say ""hi""". Access takes square brackets instead.
    const Case cases[] = {
        {"plain", TListedDialect::MySql, "`plain`"},
        {"order", TListedDialect::MySql, "`order`"},
        {"a b", TListedDialect::MySql, "`a b`"},
        {"x`y", TListedDialect::MySql, "`x``y`"},
        {"plain", TListedDialect::SQLite, "\"plain\""},
        {"a b", TListedDialect::SQLite, "\"a b\""},
        {"plain", TListedDialect::Plain, "plain"},
        {"Order", TListedDialect::Plain, "\"Order\""},
        {"a.b", TListedDialect::Plain, "\"a.b\""},
        {"say \"hi\"", TListedDialect::Plain, "\"say \"\"hi\"\"\""},
        {"a b", TListedDialect::Access, "[a b]"},
        {"order", TListedDialect::Access, "[order]"},
        {"plain", TListedDialect::Access, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListedName(c.name, c.dialect), c.listed);
    }
    EXPECT_EQ(ListedPostgresName("plain"), "plain");
    // PostgreSQL folds unquoted names to lower case, so Mixed without quotes would be read back as
    // mixed and name another table.
    EXPECT_EQ(ListedPostgresName("Mixed"), "\"Mixed\"");
    EXPECT_EQ(ListedPostgresName("a b"), "\"a b\"");
    EXPECT_EQ(ListedPostgresName("a.b"), "\"a.b\"");
    // Reserved words are PostgreSQL's own business: its lower-case names pass.
    EXPECT_EQ(ListedPostgresName("order"), "order");
}

// What each database lists: tables with and without views and system
// tables, and procedures, quoted for the database.
TEST_F(TimpDMTest, PostgresListsSchemaQualifiedNames) {
    OWN_DATABASE_OR_SKIP(pg, TestDatabase::PostgreSql, kestrava::testing::SharedServer::PostgreSql);
    // The names cover the three cases of quoting: capitals, a blank, and neither. The routine is a
    // function, not a procedure, and the procedure listing below must still report it.
    ExecOn(pg, {"CREATE SCHEMA kx_timp", "CREATE TABLE kx_timp.\"Mixed\" (a INTEGER)",
                "CREATE TABLE kx_timp.\"a b\" (a INTEGER)",
                "CREATE TABLE kx_timp.plain (a INTEGER)", "CREATE VIEW kx_timp.v AS SELECT 1 AS a",
                "CREATE FUNCTION kx_timp.f() RETURNS INTEGER LANGUAGE sql AS 'SELECT 1'"});
    EXPECT_THAT(Tables(pg), UnorderedElementsAre("kx_timp.\"Mixed\"", "kx_timp.\"a b\"",
                                                 "kx_timp.plain", "kx_timp.v"));
    EXPECT_THAT(Tables(pg, false, false),
                UnorderedElementsAre("kx_timp.\"Mixed\"", "kx_timp.\"a b\"", "kx_timp.plain"));
    // The catalogues stay out even when system tables are asked for.
    for (const QString& name : Tables(pg, true)) {
        // Names come with their schema in front, so the prefix is enough to recognise a catalogue
        // table.
        EXPECT_FALSE(name.startsWith("pg_catalog.") || name.startsWith("information_schema."))
            << name.toStdString();
    }
    EXPECT_THAT(Tables(Procedures(pg)), ElementsAre("kx_timp.f"));
}

TEST_F(TimpDMTest, MariaDbListsBackQuotedNamesOfItsDatabase) {
    OWN_DATABASE_OR_SKIP(my, TestDatabase::MariaDb, kestrava::testing::SharedServer::MariaDb);
    // ORDER is reserved in MariaDB too, so the statement itself needs the back quotes. The listed
    // names carry no database in front, unlike the schema-qualified ones of PostgreSQL.
    ExecOn(my, {"CREATE TABLE kx_timp (a INTEGER)", "CREATE TABLE `order` (a INTEGER)",
                "CREATE VIEW kx_timp_v AS SELECT 1 AS a", "CREATE PROCEDURE kx_timp_p() SELECT 1"});
    EXPECT_THAT(Tables(my), UnorderedElementsAre("`kx_timp`", "`order`", "`kx_timp_v`"));
    EXPECT_THAT(Tables(my, false, false), UnorderedElementsAre("`kx_timp`", "`order`"));
    // Only the connection's database.
    EXPECT_THAT(Tables(my, true), Not(Contains("`user`")));
    EXPECT_THAT(Tables(Procedures(my)), ElementsAre("`kx_timp_p`"));
}

TEST_F(TimpDMTest, SQLiteListsDoubleQuotedNames) {
    DATABASE_OR_SKIP(lite, TestDatabase::SQLite);
    // This database is not made for the test alone, so objects left by an earlier run are dropped
    // first; IF EXISTS lets the first run pass as well.
    ExecOn(lite, {"DROP TABLE IF EXISTS plain", "DROP TABLE IF EXISTS \"a b\"",
                  "DROP TABLE IF EXISTS \"order\"", "DROP VIEW IF EXISTS v",
                  "CREATE TABLE plain (a INTEGER)", "CREATE TABLE \"a b\" (a INTEGER)",
                  "CREATE TABLE \"order\" (a INTEGER)", "CREATE VIEW v AS SELECT 1 AS a"});
    // The order is checked here, by name. The view v would come last either by name or by being
    // listed after the tables, so this does not tell the two apart.
    EXPECT_THAT(Tables(lite), ElementsAre("\"a b\"", "\"order\"", "\"plain\"", "\"v\""));
    EXPECT_THAT(Tables(lite, false, false), ElementsAre("\"a b\"", "\"order\"", "\"plain\""));
    // SQLite's schema table holds no row about itself, so its name cannot come from simply reading
    // that table.
    EXPECT_THAT(Tables(lite, true, false), Contains("\"sqlite_master\""));
    // SQLite has no procedures: its tables are listed.
    EXPECT_THAT(Tables(Procedures(lite), false, false), Contains("\"plain\""));
}

TEST_F(TimpDMTest, FirebirdListsNoSystemTables) {
    DATABASE_OR_SKIP(fb, TestDatabase::Firebird);
    for (const char* object :
         {"VIEW KX_TIMP_V", "PROCEDURE KX_TIMP_P", "TABLE KX_TIMP", "TABLE \"Kx Timp\""}) {
        // Each drop has its own try, so that one missing object does not keep the others from
        // being dropped. The view goes before KX_TIMP, because Firebird refuses to drop a table
        // that a view still uses.
        try {
            ExecOn(fb, {QStringLiteral("DROP ") + object});
        } catch (const std::exception&) {
            // Not there yet.
        }
    }
    // Firebird stores unquoted names in upper case, so KX_TIMP is listed bare, while "Kx Timp"
    // keeps its case and its blank and has to come back quoted.
    ExecOn(fb, {"CREATE TABLE KX_TIMP (A INTEGER)", "CREATE TABLE \"Kx Timp\" (A INTEGER)",
                "CREATE VIEW KX_TIMP_V AS SELECT A FROM KX_TIMP",
                "CREATE PROCEDURE KX_TIMP_P AS BEGIN END"});
    const QStringList all = Tables(fb, true);
    // Only a superset is asked for, since the database is shared and may hold tables of other
    // tests.
    EXPECT_THAT(all, IsSupersetOf({"KX_TIMP", "\"Kx Timp\"", "KX_TIMP_V"}));
    for (const QString& name : all) {
        // RDB$ and MON$ begin the names of Firebird's system and monitoring tables. They must stay
        // out although the call above asked for system tables.
        EXPECT_FALSE(name.startsWith("RDB$") || name.startsWith("MON$")) << name.toStdString();
    }
    EXPECT_THAT(Tables(fb, false, false), Not(Contains("KX_TIMP_V")));
    // An exact match: a procedure that another test leaves in this shared database would break it.
    EXPECT_THAT(Tables(Procedures(fb)), ElementsAre("KX_TIMP_P"));
}

// Sources that name no file or database leave the list as it was.
TEST_F(TimpDMTest, EarlyReturnsLeaveTheListUntouched) {
    TReaderConnection excel = Source(K::dsExcel);
    // A workbook that does not exist counts as no source and raises nothing, in contrast to an
    // existing file that is no workbook, which raises in the workbook test.
    excel.SourceFile = "/nonexistent/book.xlsx";
    TReaderConnection qvx = Source(K::dsQVX);
    const TReaderConnection cases[] = {Source(K::dsAccess),
                                       excel,
                                       Source(K::dsExcel),
                                       Source(K::dsInterbase),
                                       Source(K::dsSqLite),
                                       Source(K::dsSqlServerCE),
                                       qvx,
                                       Source(K::dsText),
                                       Source(K::dsBrightPearl)};
    for (const TReaderConnection& c : cases) {
        // The number is the kind's enum value. Two cases are dsExcel, one with a file name and one
        // without, and they show the same trace.
        SCOPED_TRACE(int(c.ConnectionType));
        EXPECT_EQ(Tables(c), kUntouched);
    }
}

TEST_F(TimpDMTest, WorkbookListsSheetsThenRangesOfSheets) {
    TReaderConnection c = Source(K::dsExcel);
    c.SourceFile = KESTRAVA_TESTDATA_DIR "/platform/workbook/kinds.xlsx";
    // Four sheets come first, then six ranges as sheet.range. Neither part is quoted, so in
    // Dot.Sheet.DotRange the first dot belongs to the sheet's name and cannot be taken for the
    // separator.
    EXPECT_THAT(Tables(c), ElementsAre("Values", "Second", "Dot.Sheet", "Empty", "Values.Range1",
                                       "Second.Cell1", "Second.Local", "Values.Cols", "Values.Rows",
                                       "Dot.Sheet.DotRange"));
    c.SourceFile = KESTRAVA_TESTDATA_DIR "/platform/workbook/high-ratio.xlsx";
    // Four sheets and six ranges, the same counts as in the list above.
    EXPECT_EQ(Tables(c).size(), 4 + 6);
    // An existing file of another type: here the listing has to raise instead of returning early.
    c.SourceFile = KESTRAVA_TESTDATA_DIR "/platform/workbook/make_fixtures.py";
    EXPECT_ANY_THROW(Tables(c));
}

TEST_F(TimpDMTest, QvxListsItsTableName) {
    QTemporaryDir dir;
    TQVXFile writer;
    writer.FileName = dir.filePath("t.qvx");
    writer.TableName = "Sales 2024";
    // The field has to be made before Fields[0] can be named. No row is written, as the table name
    // stands in the header.
    writer.SetNumberOfFields(1);
    writer.Fields[0].FieldName = "A";
    writer.WriteHeader();
    writer.FinishWriting();
    TReaderConnection c = Source(K::dsQVX);
    c.SourceFile = writer.FileName;
    // The name comes back bare in spite of its blank; the quoting of database names does not apply
    // here.
    EXPECT_THAT(Tables(c), ElementsAre("Sales 2024"));
    // A file that is not QVX: the list is emptied and the error raised.
    QFile bad(dir.filePath("bad.qvx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // QVX_NOPE is no field type of the format, so the failure comes from what the header says and
    // not from a missing or empty file.
    bad.write(testing::QvxHeader({{"A", "QVX_NOPE", "QVX_COUNTED", "QVX_NULL_NEVER", 2}}));
    // Closing writes out the buffered bytes, so that the listing reads the whole header.
    bad.close();
    c.SourceFile = bad.fileName();
    QStringList list = kUntouched;
    EXPECT_ANY_THROW(dm_.GetTablesListR(c, list, false, true));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(TimpDMTest, ClarionAndDBaseListTheirFilesInAnyCase) {
    // Both kinds follow the same rules and differ only in the extension, so one body checks .dat
    // for Clarion and .dbf for dBase.
    for (const auto& [kind, extension] : {std::pair{K::dsClarion, "dat"}, {K::dsDbf, "dbf"}}) {
        QTemporaryDir dir;
        for (const QString& name : {QStringLiteral("b.%1"), QStringLiteral("A.%1"),
                                    QStringLiteral("c.txt"), QStringLiteral("d.%1.bak")}) {
            // Opening for writing is enough to create the file. It stays empty, so the listing can
            // go by the name only.
            QFile f(dir.filePath(name.arg(extension)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The whole name is raised, so A.dat becomes A.DAT beside b.dat, and the extension has to
        // match in either case.
        QFile upper(dir.filePath(QStringLiteral("A.%1").arg(extension)));
        ASSERT_TRUE(upper.rename(dir.filePath(QStringLiteral("A.%1").arg(extension).toUpper())));
        // A folder whose name ends in the extension, and a matching file one level down, must both
        // stay out: only files directly in the directory count.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.%1").arg(extension)));
        ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
        QFile inner(dir.filePath(QStringLiteral("sub/e.%1").arg(extension)));
        ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
        TReaderConnection c = Source(kind);
        c.Directory = dir.path();
        const QString a = QStringLiteral("A.%1").arg(extension).toUpper();
        // c.txt has another extension, and in d.dat.bak the wanted one is not the last, so two of
        // the four files remain, in order of name.
        EXPECT_THAT(Tables(c), ElementsAre(a, QStringLiteral("b.%1").arg(extension)));
    }
}

TEST_F(TimpDMTest, ODBCListsTablesOfTheDataSource) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    testing::ExecODBC(
        sqlite, {"DROP TABLE IF EXISTS kx_timp_odbc", "CREATE TABLE kx_timp_odbc (a INTEGER)"});
    TReaderConnection c = Source(K::dsODBC);
    c.Server = sqlite.dsn;
    EXPECT_THAT(Tables(c), Contains("kx_timp_odbc"));
    // Server takes either a data source name or a whole connection string, and both must lead to
    // the same tables.
    c.Server = sqlite.connectionString;
    EXPECT_THAT(Tables(c), Contains("kx_timp_odbc"));
    c.Server = "kestrava_no_such_dsn";
    QStringList list;
    try {
        dm_.GetTablesListR(c, list, false, true);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        // The whole text is compared: for a list, the message is the module's own and names the
        // data source.
        EXPECT_STREQ(e.what(), "Failed to connect to DSN: kestrava_no_such_dsn");
    }
    // Not reached when something above raises; the DROP TABLE IF EXISTS at the start clears the
    // table on the next run.
    testing::ExecODBC(sqlite, {"DROP TABLE kx_timp_odbc"});
}

TEST_F(TimpDMTest, SqlServerFailuresRaiseTheDriversText) {
    TReaderConnection c = Source(K::dsSqlServer);
    // SQL Server addresses put the port after a comma. Nothing is expected to listen on port 1 of
    // the local machine, so the connection fails without a server being needed.
    c.Server = "127.0.0.1,1";
    c.DataBase = "master";
    c.UserName = "sa";
    c.Password = "s3cret";
    // The procedures are listed through a connection string holding the
    // password: the text shown has it masked.
    for (const TReaderConnection& k : {c, Procedures(c)}) {
        try {
            Tables(k);
            ADD_FAILURE() << "no error";
        } catch (const EngineError& e) {
            EXPECT_THAT(e.what(), Not(::testing::HasSubstr("s3cret")));
        }
    }
    EXPECT_THROW(dm_.TestRConnection(c), EngineError);
    QStringList databases{"old"};
    QString error;
    // The same failure that raises from the other two calls is returned here as text in error,
    // beside a result of true. A caller has to look at error, not at the result.
    EXPECT_TRUE(dm_.GetListOfDataBasesR(c, databases, error));
    EXPECT_FALSE(error.isEmpty());
}

// The second list of a process comes from the cache: no second browse.
TEST(SqlServerNameCacheTest, FilledOnceByTheBrowse) {
    // A cache of the test's own, so the names kept for the process neither disturb the counts nor
    // are changed by them.
    TSqlServerNameCache cache;
    // Counts the runs of both browse functions below: one for the filled cache and two for the
    // failing one, which gives the 3 at the end.
    int browses = 0;
    const auto browse = [&](QStringList& list, QString&) {
        ++browses;
        list = QStringList{"alpha", "beta\\SQLEXPRESS"};
        return true;
    };
    EXPECT_THAT(cache.Names(browse), ElementsAre("alpha", "beta\\SQLEXPRESS"));
    EXPECT_THAT(cache.Names(browse), ElementsAre("alpha", "beta\\SQLEXPRESS"));
    EXPECT_EQ(browses, 1);

    TSqlServerNameCache failing;
    // A browse reports failure by returning false with a text, and Names turns that into an
    // EngineError.
    const auto refused = [&](QStringList&, QString& error) {
        ++browses;
        error = "SQLBrowseConnect Failed: IM001";
        return false;
    };
    EXPECT_THROW(failing.Names(refused), EngineError);
    // Nothing was cached: the next request browses again.
    EXPECT_THROW(failing.Names(refused), EngineError);
    EXPECT_EQ(browses, 3);
}

TEST_F(TimpDMTest, ServerListsByKindName) {
    // Names browses only while the cache is empty, so it is cleared first and then filled with a
    // made-up server. GetServersList can then answer without a browse of the network.
    SqlServerNameCache().Clear();
    SqlServerNameCache().Names([](QStringList& list, QString&) {
        list = QStringList{"cached"};
        return true;
    });
    QStringList servers{"old"};
    dm_.GetServersList("SQL SERVER", servers);
    EXPECT_THAT(servers, ElementsAre("cached"));
    // Takes the made-up name out again, so that later tests in this process do not find it.
    SqlServerNameCache().Clear();

    {
        // Declared before the registry guard and so destroyed after it: the registry is pointed
        // away from machine.ini before the directory holding that file is removed.
        QTemporaryDir home;
        // The machine's registry file is the process's: it goes back to the
        // default also when an assertion ends the test here.
        struct MachineFile {
            explicit MachineFile(const QString& path) {
                registry::SetRootFile(registry::RootKey::LocalMachine, path);
            }
            ~MachineFile() { registry::SetRootFile(registry::RootKey::LocalMachine, QString()); }
        } machine(home.filePath("machine.ini"));
        {
            // The object that writes lives only in this block, so it is gone before the module
            // looks up the Oracle home itself.
            registry::Registry reg(registry::RootKey::LocalMachine);
            ASSERT_TRUE(reg.OpenKey("Software\\ORACLE\\KEY_OraDb11g_home1", true));
            ASSERT_TRUE(reg.WriteString("ORACLE_HOME", home.path()));
        }
        ASSERT_TRUE(QDir().mkpath(home.filePath("network/admin")));
        // Oracle keeps its net service names in network/admin/tnsnames.ora below the Oracle home,
        // which is the directory just registered.
        QFile tns(home.filePath("network/admin/tnsnames.ora"));
        ASSERT_TRUE(tns.open(QIODevice::WriteOnly));
        // Only names at the top level count: DESCRIPTION, ADDRESS and HOST are nested in brackets,
        // and the line starting with # is a comment. The second entry has no blanks around its
        // equals sign and must be found all the same.
        tns.write(
            "ORCL = (DESCRIPTION = (ADDRESS = (HOST = db)))\n# old\nTEST.WORLD=(DESCRIPTION=())\n");
        tns.close();
        dm_.GetServersList("ORACLE", servers);
    }
    EXPECT_THAT(servers, ElementsAre("ORCL", "TEST.WORLD"));

    // The lower-case "odbc" shows that the kind's name is compared with its case. Each of these
    // empties the list, so the old entry goes too.
    for (const char* other : {"SMS", "odbc", ""}) {
        servers = QStringList{"old"};
        dm_.GetServersList(other, servers);
        EXPECT_TRUE(servers.isEmpty()) << other;
    }
    const std::vector<testing::ODBCTestSource> sources = testing::ODBCTestSources();
    // Without a configured ODBC source this part is passed over, and the test still counts for the
    // other kinds.
    if (!sources.empty()) {
        dm_.GetServersList("ODBC", servers);
        for (const testing::ODBCTestSource& s : sources) {
            EXPECT_THAT(servers, Contains(s.dataSourceName));
        }
    }
}

TEST_F(TimpDMTest, DatabaseListsOfMySqlAndPostgres) {
    DATABASE_OR_SKIP(pg, TestDatabase::PostgreSql);
    DATABASE_OR_SKIP(my, TestDatabase::MariaDb);
    QString error;
    QStringList list;
    TReaderConnection c = pg;
    c.DataBase = "no_such_database";  // PostgreSQL asks its "postgres" database
    EXPECT_TRUE(dm_.GetListOfDataBasesR(c, list, error));
    // Finding the real database although the record names one that does not exist shows that the
    // list was not read through the named one.
    EXPECT_THAT(list, IsSupersetOf({pg.DataBase, QStringLiteral("postgres")}));
    EXPECT_TRUE(dm_.GetListOfDataBasesR(my, list, error));
    EXPECT_THAT(list, Contains(my.DataBase));
    EXPECT_TRUE(error.isEmpty());

    TReaderConnection refused = my;
    refused.Password = "wrong";
    // A wrong MySQL password raises; the error text is used for SQL Server failures only.
    EXPECT_THROW(dm_.GetListOfDataBasesR(refused, list, error), std::exception);
}

TEST_F(TimpDMTest, BrightpearlResourcesAreAFixedList) {
    QStringList list{"old"};
    QString error;
    // The record has neither address nor login, so the list has to come without a connection.
    EXPECT_TRUE(dm_.GetListOfDataBasesR(Source(K::dsBrightPearl), list, error));
    EXPECT_THAT(list, ElementsAre("brand", "brightpearl-category", "contact", "order", "option",
                                  "option-value", "product", "product-type", "goods-in-note",
                                  "goods-out-note"));
    list = kUntouched;
    // A kind without databases still returns true, so the result does not tell whether anything
    // was listed.
    EXPECT_TRUE(dm_.GetListOfDataBasesR(Source(K::dsText), list, error));
    EXPECT_EQ(list, kUntouched);
}

TEST_F(TimpDMTest, ImapMailboxesOverEachTlsCode) {
    const QString host = qEnvironmentVariable("KESTRAVA_MAIL_HOST");
    if (host.isEmpty()) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
            FAIL() << "mail server variables not set (see scripts/services.d)";
        GTEST_SKIP() << "mail server variables not set (see scripts/services.d)";
    }
    TReaderConnection c = Source(K::dsImap);
    c.Server = host;
    c.UserName = qEnvironmentVariable("KESTRAVA_MAIL_USER");
    c.Password = qEnvironmentVariable("KESTRAVA_MAIL_PASSWORD");
    c.SSLCACert = qEnvironmentVariable("KESTRAVA_MAIL_CA");
    // Qt gives 0 for a variable that is unset or not a number, so a missing port shows up as a
    // failed connection and not as a skip.
    const int imap = qEnvironmentVariableIntValue("KESTRAVA_MAIL_IMAP_PORT");
    const int imaps = qEnvironmentVariableIntValue("KESTRAVA_MAIL_IMAPS_PORT");
    struct Case {
        int tls;
        int port;
    };
    // Code 2 goes with the IMAPS port, where TLS begins with the connection. The other three start
    // on the plain IMAP port.
    for (const Case& k : {Case{0, imap}, Case{1, imap}, Case{2, imaps}, Case{3, imap}}) {
        SCOPED_TRACE(k.tls);
        c.TLS = k.tls;
        c.Port = k.port;
        QStringList list;
        QString error;
        EXPECT_TRUE(dm_.GetListOfDataBasesR(c, list, error));
        EXPECT_THAT(list, IsSupersetOf({"INBOX", "Empty"}));
    }
    // A certificate the CA did not sign, and a server without TLS when TLS
    // is required, give no list and no login.
    QStringList list;
    QString error;
    c.TLS = 2;
    c.Port = imaps;
    // Without the CA, the server's certificate has to be refused; the same port and code worked in
    // the loop above.
    c.SSLCACert.clear();
    EXPECT_ANY_THROW(dm_.GetListOfDataBasesR(c, list, error));
    c.TLS = 3;
    c.Server = qEnvironmentVariable("KESTRAVA_MAIL_PLAIN_HOST");
    c.Port = qEnvironmentVariableIntValue("KESTRAVA_MAIL_PLAIN_IMAP_PORT");
    // The CA is put back, so that the failure can only come from the server lacking TLS and not
    // from its certificate.
    c.SSLCACert = qEnvironmentVariable("KESTRAVA_MAIL_CA");
    EXPECT_ANY_THROW(dm_.GetListOfDataBasesR(c, list, error));
}

TEST_F(TimpDMTest, SalesforceObjects) {
    KESTRAVA_TEST_CA_OR_SKIP();
    testing::SalesforceMock mock;
    mock.routes().Get(
        "/services/data/v31.0/sobjects/", [](const httplib::Request&, httplib::Response& res) {
            // The second name has a blank and still comes back unquoted, since object names are
            // listed as the service gives them.
            res.set_content(R"({"sobjects":[{"name":"Account"},{"name":"My Object__c"}]})",
                            "application/json");
        });
    TReaderConnection c = Source(K::dsSalesForce);
    c.Environment = mock.baseUrl();
    c.Client_id = testing::SalesforceMock::kClientId;
    c.Client_Secret = testing::SalesforceMock::kClientSecret;
    c.UserName = testing::SalesforceMock::kUser;
    c.Password = testing::SalesforceMock::kPassword;
    c.Security_Token = testing::SalesforceMock::kSecurityToken;
    // Has to be set before the first call, as the module verifies the mock's certificate with this
    // CA.
    dm_.CaFile = net::testing::TestHttpServer::CaFile();
    EXPECT_THAT(Tables(c), ElementsAre("Account", "My Object__c"));
    // A refused login empties the list.
    c.Password = "wrong";
    QStringList list = kUntouched;
    EXPECT_ANY_THROW(dm_.GetTablesListR(c, list, false, true));
    EXPECT_TRUE(list.isEmpty());
}

// The two list queries on a session that logs on as the connection's user
// and off again; the views commented out when not wanted.
TEST_F(TimpDMTest, OracleListsByItsQueriesAndLogsOff) {
    // The module creates and destroys its session within one call, and the recorded calls would go
    // with it. The destructor therefore copies them into the test's list, which outlives the
    // sessions.
    struct KeptSession : testing::TRecordingOracleSession {
        explicit KeptSession(QStringList& calls) : calls(calls) {}
        ~KeptSession() override { calls << Calls; }
        QStringList& calls;
    };
    QStringList calls;
    // Captured by reference: a text set later in the test reaches the next session the factory
    // makes.
    QString logOnError;
    const kestrava::testing::ScopedReplacement<TOracleSessionFactory> oracleSessions(
        &SetOracleSessionFactory, [&] {
            auto s = std::make_unique<KeptSession>(calls);
            // These rows are the same with or without views, so whether views were wanted shows
            // only in the statement text checked below.
            testing::TRecordingOracleSession::Result tables;
            tables.rows = {{QString("KX.T")}, {QString("KX.\"A B\"")}};
            s->SetResult("all_tables", tables);
            testing::TRecordingOracleSession::Result procedures;
            procedures.rows = {{QString("KX.P")}, {QString("KX.PK.F")}};
            s->SetResult("all_procedures", procedures);
            s->LogOnError = logOnError;
            return s;
        });
    TReaderConnection c = Source(K::dsOracle);
    c.UserName = "kx";
    c.Password = "pw";
    c.Server = "ORCL";
    EXPECT_THAT(Tables(c), ElementsAre("KX.T", "KX.\"A B\""));
    // An assertion that ends the test, because the lines below index the four entries. They are a
    // log-off to start from a clean state, the log-on, the query and the final log-off.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0], "LogOff");
    EXPECT_EQ(calls[1], "LogOn Normal kx@ORCL");
    EXPECT_TRUE(calls[2].contains("\n\nunion all\nselect owner") &&
                calls[2].contains("from all_views where owner=user \n\n\norder by 1"))
        << calls[2].toStdString();
    EXPECT_EQ(calls[3], "LogOff");
    calls.clear();
    Tables(c, false, false);
    // Without views, comment marks fill the two lines that are blank in the statement above, and
    // the union with all_views is commented out between them.
    EXPECT_TRUE(calls[2].contains("\n/*\nunion all") && calls[2].contains("user \n*/\n"))
        << calls[2].toStdString();
    EXPECT_THAT(Tables(Procedures(c)), ElementsAre("KX.P", "KX.PK.F"));

    calls.clear();
    EXPECT_NO_THROW(dm_.TestRConnection(c));
    // Testing a connection logs on and off without running a query in between.
    EXPECT_EQ(calls, (QStringList{"LogOff", "LogOn Normal kx@ORCL", "LogOff"}));
    logOnError = "ORA-01017: invalid username/password";
    // The layer's own exception arrives as it is, not wrapped in an EngineError.
    EXPECT_THROW(dm_.TestRConnection(c), TOracleError);
}

// Both services add their lists after what the list holds; a failing
// request empties it.
TEST_F(TimpDMTest, GoogleAndSlemmaListsAreAppended) {
    KESTRAVA_TEST_CA_OR_SKIP();
    net::testing::TestHttpServer server;
    // The first entry carries its key in the worksheets link, as key=abc; the second has a title
    // only, to show what a missing link gives.
    std::string feed = R"(<feed xmlns="http://www.w3.org/2005/Atom">)"
                       R"(<entry><title>Budget</title><content src="https://x/c/1"/>)"
                       R"(<link href="BASE/feeds/worksheets/key=abc/private/full"/></entry>)"
                       R"(<entry><title>Bare</title></entry></feed>)";
    // The server's address is known only once it runs, so the four letters of BASE are replaced by
    // it here.
    feed.replace(feed.find("BASE"), 4, server.baseUrl().toStdString());
    std::string refreshToken;
    // Keeps the refresh token it is sent, which shows below that the record's Security_Token is
    // what the module passes on.
    server.routes().Post("/token", [&](const httplib::Request& req, httplib::Response& res) {
        refreshToken = req.get_param_value("refresh_token");
        res.set_content(R"({"access_token":"a-1"})", "application/json");
    });
    // Takes the feed by reference, so changing the string later in the test changes what the
    // server answers.
    server.routes().Get("/feeds/spreadsheets/private/full",
                        [&feed](const httplib::Request&, httplib::Response& res) {
                            res.set_content(feed, "application/atom+xml");
                        });
    std::string sources = R"([{"Key":"k-1","Name":"Sales"}])";
    std::string appId;
    server.routes().Post("/api", [&](const httplib::Request& req, httplib::Response& res) {
        appId = req.get_header_value("appid");
        // An empty text stands for a failing service; clearing sources further down switches the
        // answer to status 500.
        if (sources.empty()) {
            res.status = 500;
            return;
        }
        res.set_content(sources, "application/json");
    });
    // A reference to the module that dm_ itself uses, so the addresses and the CA set here take
    // effect in the listing.
    TGoogleDM& google = GoogleModule();
    google.TokenAddress = server.baseUrl() + "/token";
    google.FeedsAddress = server.baseUrl();
    google.Http().setCaFile(net::testing::TestHttpServer::CaFile());
    TSlemmaRestDM& slemma = SlemmaModule();
    slemma.BaseAddress = server.baseUrl();
    slemma.Http().setCaFile(net::testing::TestHttpServer::CaFile());

    TReaderConnection g = Source(K::dsGoogleSpreadsheet);
    g.Client_id = "id";
    g.Client_Secret = "secret";
    g.Security_Token = "r-1";
    // An entry is listed as title=key. Without a link the key is empty but the equals sign stays,
    // hence "Bare=".
    EXPECT_THAT(Tables(g), ElementsAre("keep", "Budget=abc", "Bare="));
    EXPECT_EQ(refreshToken, "r-1");
    TReaderConnection s = Source(K::dsSlemma);
    s.Client_id = "12345";
    s.Client_Secret = "app-key";
    s.Security_Token = "perm";
    EXPECT_THAT(Tables(s), ElementsAre("keep", "Sales=k-1"));
    // Client_id travels as the appid header.
    EXPECT_EQ(appId, "12345");

    // The two services fail in different ways: Google answers with a body that is no XML, Slemma
    // with status 500.
    feed = "not a feed";
    sources.clear();
    for (const TReaderConnection& c : {g, s}) {
        QStringList list = kUntouched;
        EXPECT_ANY_THROW(dm_.GetTablesListR(c, list, false, true));
        EXPECT_TRUE(list.isEmpty());
    }
}

TEST_F(TimpDMTest, ODataEntitySets) {
    const QString url = qEnvironmentVariable("KESTRAVA_ODATA_URL");
    if (url.isEmpty()) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
            FAIL() << "KESTRAVA_ODATA_URL not set (see scripts/services.d/70-odata)";
        GTEST_SKIP() << "KESTRAVA_ODATA_URL not set (see scripts/services.d/70-odata)";
    }
    TReaderConnection c = Source(K::dsODATA);
    // For OData, SourceFile holds the address of the service instead of a file name.
    c.SourceFile = url;
    // Books stands before Authors, so the entity sets are not sorted by name.
    EXPECT_THAT(Tables(c), ElementsAre("Books", "Authors"));
    c.SourceFile = url + "no-such-service/";
    QStringList list = kUntouched;
    EXPECT_ANY_THROW(dm_.GetTablesListR(c, list, false, true));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(TimpDMTest, TestRConnectionOpensOrRaises) {
    DATABASE_OR_SKIP(pg, TestDatabase::PostgreSql);
    EXPECT_NO_THROW(dm_.TestRConnection(pg));
    TReaderConnection c = pg;
    // Only the database differs from the record that opened above, so the name is the one cause of
    // the failure.
    c.DataBase = "no_such_database";
    EXPECT_ANY_THROW(dm_.TestRConnection(c));
}

TEST_F(TimpDMTest, TestRConnectionOfODBCSources) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    TReaderConnection c = Source(K::dsODBC);
    c.Server = sqlite.dsn;
    EXPECT_NO_THROW(dm_.TestRConnection(c));
    c.Server = "kestrava_no_such_dsn";
    try {
        dm_.TestRConnection(c);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        // Testing the same unknown source gives another text than listing its tables does. Only
        // the start is compared, because the rest comes from the ODBC layer.
        EXPECT_THAT(e.what(), ::testing::StartsWith("SQLConnect Failed:"));
    }
}

TEST_F(TimpDMTest, OleDbAndBdeODBCSourcesListTheirTables) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    testing::ExecODBC(
        sqlite, {"DROP TABLE IF EXISTS kx_timp_oledb", "CREATE TABLE kx_timp_oledb (a INTEGER)"});
    TReaderConnection oleDb = Source(K::dsOleDb);
    // MSDASQL is the OLE DB provider for ODBC sources, which lets the OLE DB branch be checked on
    // the same SQLite database.
    oleDb.Server = "Provider=MSDASQL.1;Data Source=" + sqlite.dsn;
    EXPECT_THAT(Tables(oleDb), Contains("kx_timp_oledb"));
    EXPECT_NO_THROW(dm_.TestRConnection(oleDb));
    TReaderConnection bde = Source(K::dsBDE);
    bde.BDEDriver = "SQLite3 ODBC";
    // Each parameter is quoted as a whole, because its name contains a blank.
    bde.BDEParameters = "\"ODBC DSN=" + sqlite.dsn + "\"";
    EXPECT_THAT(Tables(bde), Contains("kx_timp_oledb"));
    EXPECT_NO_THROW(dm_.TestRConnection(bde));
    testing::ExecODBC(sqlite, {"DROP TABLE kx_timp_oledb"});
}

TEST_F(TimpDMTest, BdeFirebirdDatabaseListsItsTables) {
    DATABASE_OR_SKIP(fb, TestDatabase::Firebird);
    try {
        ExecOn(fb, {"DROP TABLE KX_TIMP_BDE"});
    } catch (const std::exception&) {
        // Not there yet.
    }
    ExecOn(fb, {"CREATE TABLE KX_TIMP_BDE (A INTEGER)"});
    TReaderConnection c = Source(K::dsBDE);
    c.BDEDriver = "INTRBASE";
    // Two quoted items with a comma between them. SERVER NAME takes the database itself, and the
    // user name is given without a password.
    c.BDEParameters = "\"SERVER NAME=" + fb.DataBase + "\",\"USER NAME=SYSDBA\"";
    EXPECT_THAT(Tables(c), Contains("KX_TIMP_BDE"));
}

// The OLE DB and BDE branches raise what their layer says; a failing BDE
// list is emptied first.
TEST_F(TimpDMTest, OleDbAndBdeFailures) {
    TReaderConnection oleDb = Source(K::dsOleDb);
    // This provider belongs to Windows. The string carries a password, so the test can also check
    // that the error text does not repeat it.
    oleDb.Server = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.accdb;Password=secret";
    QStringList list = kUntouched;
    try {
        dm_.GetTablesListR(oleDb, list, false, true);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("is not available on this platform"));
        EXPECT_THAT(e.what(), Not(::testing::HasSubstr("secret")));
    }
    EXPECT_ANY_THROW(dm_.TestRConnection(oleDb));

    TReaderConnection bde = Source(K::dsBDE);
    bde.BDEDriver = "PARADOX";
    bde.BDEParameters = "PATH=/tmp";
    list = kUntouched;
    EXPECT_ANY_THROW(dm_.GetTablesListR(bde, list, false, true));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_ANY_THROW(dm_.TestRConnection(bde));

    QStringList parameters{"old"};
    bde.BDEDriver = "INTRBASE";
    dm_.GetBDEParameters(bde, parameters);
    // The parameters come as name= with nothing behind the sign, ready to be filled in, and the
    // old entry is replaced.
    EXPECT_THAT(parameters, ElementsAre("SERVER NAME=", "USER NAME=", "PASSWORD="));
    QStringList drivers;
    dm_.GetServersList("BDE", drivers);
    EXPECT_THAT(drivers, Contains("INTRBASE"));
}

}  // namespace
}  // namespace kestrava
