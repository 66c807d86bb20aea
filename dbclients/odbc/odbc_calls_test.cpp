/*
 * Exercises the ODBC call layer against the driver manager found on the machine: loading it,
 * choosing a SQL Server driver, listing drivers, connecting, and the error texts of failed
 * connects. The connection tests start with null environment and connection handles, pass them to
 * the connect call, and give them to FreeODBCHandles whether or not the connect succeeded. Driver
 * messages are compared by their start or by a fragment, since the rest depends on the driver and
 * server. The texts that name the driver manager are unixODBC's, so those tests need it.
 */
#include "dbclients/odbc/odbc_calls.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "dbclients/odbc/testing/odbc_test_env.h"

namespace kestrava {
namespace {

using testing::ODBCTestSource;
using testing::ODBCTestSources;

// Covers two stages of a failed load: a library that cannot be opened, and one that opens but
// lacks a required function. In the second case the manager has already got hold of a library, and
// must still report itself as not loaded.
TEST(ODBCDriverManager, MissingLibraryOrEntryPointRaisesAndLeavesNothingLoaded) {
    struct Case {
        const char* library;
        const char* messageStart;
    };
    const Case cases[] = {
        {"libkestrava-no-such-odbc.so.9", "libkestrava-no-such-odbc.so.9"},
        // The installer library has no handle allocation entry point.
        {"libodbcinst.so.2", "Error Getting adress for SQLAllocHandle\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        ODBCDriverManager manager(c.library);
        // The second attempt on the same manager shows that a failed load leaves no state behind
        // that would let a retry pass as loaded.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                manager.Load();
                ADD_FAILURE() << "loaded";
            } catch (const ODBCLoadError& e) {
                EXPECT_TRUE(QString(e.what()).startsWith(c.messageStart)) << e.what();
            }
            EXPECT_FALSE(manager.IsLoaded());
        }
    }
}

// One Load is followed by two Unloads: the requests are counted, here to 2, but the function table
// stays filled. Code that still holds the table can therefore go on calling through it.
TEST(ODBCDriverManager, UnloadIsCountedAndKeepsTheLibrary) {
    ODBCDriverManager manager;
    manager.Load();
    manager.Unload();
    manager.Unload();
    EXPECT_TRUE(manager.IsLoaded());
    EXPECT_EQ(manager.UnloadRequests(), 2);
    EXPECT_NE(manager.Api().SQLGetInfoW, nullptr);
}

// With no handle there are no diagnostics to read, so the caller's text must come back unchanged,
// not cleared: "before" stays "before".
TEST(ODBCCalls, ErrorTextOfANullHandleIsEmpty) {
    LoadODBC();
    QString text = "before";
    GetODBCErrorText(SQL_NULL_HANDLE, SQL_HANDLE_STMT, text);
    EXPECT_EQ(text, "before");
}

// The order of the installed list does not decide. In the first case the older client is listed
// first, yet the 11.0 client wins. Names match without regard to case, and the clause carries the
// known spelling, not the registered one.
TEST(ODBCCalls, SqlServerClientIsTheFirstKnownDriverInstalled) {
    const QString ms18 = "/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1";
    struct Case {
        // Pairs of driver name and library path. With an empty path the expected bulk-copy library
        // is a fixed DLL name; with a path, as for driver 17 or 18, it is that path.
        std::vector<ODBCDriverInfo> installed;
        const char* driver;
        QString library;
        // True in the case where FreeTDS is chosen, which has no bulk-copy library and so expects
        // an empty name.
        bool byAttributes;
        // In these cases 4 goes with the plain "SQL Server" driver, which is also the fallback for
        // an empty list, and 8 with the others.
        int indicator;
    };
    const Case cases[] = {
        {{{"SQL Native Client", {}}, {"sql server native client 11.0", {}}},
         "DRIVER={SQL Server Native Client 11.0}",
         "Sqlncli11.dll",
         false,
         8},
        {{{"SQL Server", {}}, {"SQLite3", {}}}, "DRIVER={SQL Server}", "ODBCBCP.DLL", false, 4},
        {{}, "DRIVER={SQL Server}", "ODBCBCP.DLL", false, 4},
        {{{"ODBC Driver 11 for SQL Server", {}}, {"SQL Native Client", {}}},
         "DRIVER={ODBC Driver 11 for SQL Server}",
         "MSODBCSQL11.dll",
         false,
         8},
        // Linux: the bulk-copy functions are in the driver's own library.
        {{{"FreeTDS", "libtdsodbc.so"},
          {"ODBC Driver 17 for SQL Server", "/opt/ms17.so"},
          {"ODBC Driver 18 for SQL Server", ms18}},
         "DRIVER={ODBC Driver 18 for SQL Server}",
         ms18,
         false,
         8},
        {{{"ODBC Driver 11 for SQL Server", {}}, {"odbc driver 17 for sql server", "/opt/ms17.so"}},
         "DRIVER={ODBC Driver 17 for SQL Server}",
         "/opt/ms17.so",
         false,
         8},
        {{{"SQL Server", {}}, {"FreeTDS", "libtdsodbc.so"}}, "DRIVER={FreeTDS}", {}, true, 8},
        {{{"FreeTDS", "libtdsodbc.so"}, {"SQL Native Client", {}}},
         "DRIVER={SQL Native Client}",
         "Sqlncli.dll",
         false,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const SqlServerClient client = ChooseSqlServerClient(c.installed);
        EXPECT_EQ(client.driverClause, c.driver);
        EXPECT_EQ(client.bcpLibraryName, c.library);
        EXPECT_EQ(client.bulkCopyByAttributes, c.byAttributes);
        EXPECT_EQ(client.indicatorLength, c.indicator);
    }
}

TEST(ODBCCalls, SqlServerClientIsChosenFromTheRegisteredDrivers) {
    struct Case {
        std::vector<testing::ODBCDriverEntry> registered;
        QString driver;
        QString library;
    };
    const Case cases[] = {
        // As Debian's tdsodbc and Microsoft's packages register their drivers.
        {{{"FreeTDS", "libtdsodbc.so"},
          {"ODBC Driver 17 for SQL Server",
           "/opt/microsoft/msodbcsql17/lib64/libmsodbcsql-17.10.so.6.1"}},
         "DRIVER={ODBC Driver 17 for SQL Server}",
         "/opt/microsoft/msodbcsql17/lib64/libmsodbcsql-17.10.so.6.1"},
        {{{"SQLite3", "libsqlite3odbc.so"}, {"FreeTDS", "libtdsodbc.so"}}, "DRIVER={FreeTDS}", {}},
    };
    for (const Case& c : cases) {
        // The lambda gives its verdict as a return value and uses no EXPECT of its own, so a new
        // condition has to be joined into the returned expression to count.
        testing::ExpectWithDrivers(c.registered, [&] {
            const SqlServerClient& client = DetectedSqlServerClient();
            std::fprintf(stderr, "%s %s", qPrintable(client.driverClause),
                         qPrintable(client.bcpLibraryName));
            // Bulk copy by attributes is expected exactly when no library is: false for the first
            // case, which has a path, and true for FreeTDS.
            return SQLServerDriver() == c.driver && client.bcpLibraryName == c.library &&
                   client.bulkCopyByAttributes == c.library.isEmpty();
        });
    }
}

TEST(ODBCCalls, ListsTheConfiguredDrivers) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    QStringList drivers;
    QString error;
    ASSERT_TRUE(GetODBCDrivers(drivers, error)) << error.toStdString();
    // The whole list is compared, order included, so registering another driver on the test
    // machine or reordering the entries fails here.
    EXPECT_EQ(drivers,
              (QStringList{"SQLite3", "PostgreSQL Unicode", "MariaDB Unicode", "MDBTools"}));
}

TEST(ODBCCalls, ConnectsByDataSourceNameAndByConnectionString) {
    for (const ODBCTestSource& source : ODBCTestSources()) {
        SCOPED_TRACE(source.name.toStdString());
        struct Way {
            QString dataSource, user, password;
        };
        // Three ways to the same database: a data source name with a separate login, a connection
        // string with the login built in, and a connection string with the login passed beside it.
        for (const Way& way :
             {Way{source.dataSourceName, source.userName, source.password},
              Way{source.connectionString + ";UID=" + source.userName + ";PWD=" + source.password,
                  {},
                  {}},
              // The dialogs keep user and password out of a built string.
              Way{source.connectionString, source.userName, source.password}}) {
            SQLHENV env = SQL_NULL_HENV;
            SQLHDBC dbc = SQL_NULL_HDBC;
            QString error;
            EXPECT_TRUE(ODBCConnect(env, dbc, way.dataSource, way.user, way.password, error))
                << error.toStdString();
            FreeODBCHandles(env, dbc);
            // FreeODBCHandles must also reset the caller's variables, which lets a later connect
            // reuse them, as the wrong password test does.
            EXPECT_EQ(env, nullptr);
            EXPECT_EQ(dbc, nullptr);
        }
    }
}

TEST(ODBCCalls, FailedConnectsCarryTheDriverManagerDiagnostics) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    // unixODBC takes an unregistered driver name for a library path.
    const char* kNoSuchDriver =
        "SQLDriverConnect Failed: 01000 [unixODBC][Driver Manager]Can't open lib 'Kestrava No "
        "Such Driver' : file not found";
    struct Case {
        QString dataSource, user;
        const char* expectedStart;
    };
    // The prefix shows which route was taken. A plain name goes to SQLConnect, while text with a
    // driver key goes to SQLDriverConnect, in lower case too, as the last case checks.
    const Case cases[] = {
        {"kestrava_no_such_dsn", {}, "SQLConnect Failed: IM002 "},
        {"DRIVER={Kestrava No Such Driver};Database=x", {}, kNoSuchDriver},
        // A user name goes into the string; the driver is still missing.
        {"DRIVER={Kestrava No Such Driver};Database=x", "someone", kNoSuchDriver},
        {"driver={Kestrava No Such Driver}", {}, kNoSuchDriver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSource.toStdString());
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        QString error;
        EXPECT_FALSE(ODBCConnect(env, dbc, c.dataSource, c.user, {}, error));
        EXPECT_TRUE(error.startsWith(c.expectedStart)) << error.toStdString();
        FreeODBCHandles(env, dbc);
    }
}

TEST(ODBCCalls, WrongPasswordGivesTheServersDiagnostics) {
    struct Expect {
        const char* source;
        const char* diagnostics;  // part of the server's message
    };
    const Expect expected[] = {
        {"pg", "password authentication failed for user \"kestrava\""},
        {"mariadb", "Access denied for user 'kestrava'"},
    };
    // The expected texts are matched to sources by name, so a source without an entry, or an entry
    // whose source is not configured, is passed over.
    for (const ODBCTestSource& source : ODBCTestSources()) {
        for (const Expect& e : expected) {
            if (source.name != e.source) {
                continue;
            }
            SCOPED_TRACE(e.source);
            SQLHENV env = SQL_NULL_HENV;
            SQLHDBC dbc = SQL_NULL_HDBC;
            QString error;
            EXPECT_FALSE(
                ODBCConnect(env, dbc, source.dataSourceName, source.userName, "wrong", error));
            EXPECT_TRUE(error.startsWith("SQLConnect Failed: ")) << error.toStdString();
            EXPECT_TRUE(error.contains(e.diagnostics)) << error.toStdString();
            FreeODBCHandles(env, dbc);
            // A password box's text cannot add keys of its own to a string.
            const QString smuggled = "x;PWD=" + source.password;
            EXPECT_FALSE(
                ODBCConnect(env, dbc, source.connectionString, source.userName, smuggled, error));
            EXPECT_TRUE(error.contains(e.diagnostics)) << error.toStdString();
            FreeODBCHandles(env, dbc);
        }
    }
}

TEST(ODBCCalls, InfoTextAnswersOnAnOpenConnection) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    // An ASSERT, because the information call below needs an open connection.
    ASSERT_TRUE(ODBCConnect(env, dbc, sqlite.dsn, {}, {}, error)) << error.toStdString();
    EXPECT_EQ(GetODBCInfoText(dbc, SQL_DATA_SOURCE_NAME, error), sqlite.dsn);
    FreeODBCHandles(env, dbc);
}

TEST(ODBCCalls, BulkCopyConnectionNeedsTheSqlServerDriver) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    QString error;
    // Relies on no driver being registered as "SQL Server" on the test machine; otherwise the text
    // would not be that of a missing library. The statement must stay null, while the other two
    // handles are still given back.
    EXPECT_FALSE(OpenODBCStatement("localhost", "master", "sa", "secret", env, dbc, stmt, error));
    EXPECT_TRUE(error.startsWith(
        "SQLDriverConnect Failed: 01000 [unixODBC][Driver Manager]Can't open lib 'SQL Server'"))
        << error.toStdString();
    EXPECT_EQ(stmt, nullptr);
    FreeODBCHandles(env, dbc);
}

}  // namespace
}  // namespace kestrava
