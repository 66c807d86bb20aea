/*
 * Describes the ODBC test sources from environment variables and runs fixture SQL on them. A
 * source counts as configured when the variable with its data source name is set, and the servers'
 * databases are asked for only then. ODBCTestSources gathers the configured sources, ExecODBC
 * opens a short connection of its own from a source's dsn and login, and DropTablesAtEnd puts off
 * such a run until its guard goes. ExpectWithDrivers stands apart: it swaps the driver manager's
 * configuration and runs the check in a child process.
 */
#include "dbclients/odbc/testing/odbc_test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "dbclients/odbc/odbc_calls.h"
#include "testing/db/private_database.h"
#include "testing/scoped_env.h"

namespace kestrava::testing {

namespace {

bool ServersRequired() {
    return qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS");
}

QString SQLiteConnectionString(const QString& driver, const QString& file) {
    return "DRIVER={" + driver + "};Database=" + file + ";Timeout=5000;StepAPI=1";
}

ODBCTestSource SQLite() {
    ODBCTestSource source{"sqlite",
                          qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DSN"),
                          qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DSN"),
                          {},
                          qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DRIVER"),
                          {},
                          {},
                          {}};
    // Built after the initializer because it needs source.driver. It is set even when the data
    // source name is missing, so dsn, not this string, tells whether SQLite is configured.
    source.connectionString =
        SQLiteConnectionString(source.driver, qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_FILE"));
    return source;
}

ODBCTestSource PostgreSQL() {
    ODBCTestSource source{"pg",
                          {},
                          qEnvironmentVariable("KESTRAVA_ODBC_PG_DSN"),
                          {},
                          qEnvironmentVariable("KESTRAVA_ODBC_PG_DRIVER"),
                          qEnvironmentVariable("KESTRAVA_PG_USER"),
                          qEnvironmentVariable("KESTRAVA_PG_PASSWORD"),
                          {}};
    // Leaves before OwnDatabase is called, so a machine without this server needs no database. The
    // dsn is still empty at this point.
    if (source.dataSourceName.isEmpty())
        return source;
    source.database = OwnDatabase(SharedServer::PostgreSql);
    source.connectionString = "DRIVER={" + source.driver +
                              "};Servername=" + qEnvironmentVariable("KESTRAVA_PG_HOST") +
                              ";Port=" + qEnvironmentVariable("KESTRAVA_PG_PORT") +
                              ";Database=" + source.database + ";UseDeclareFetch=1;Fetch=2000";
    // From here on the tests connect to their own database; dataSourceName keeps the name from the
    // environment only as the sign that the source is configured.
    source.dsn = source.connectionString;
    return source;
}

ODBCTestSource MariaDB() {
    ODBCTestSource source{"mariadb",
                          {},
                          qEnvironmentVariable("KESTRAVA_ODBC_MARIADB_DSN"),
                          {},
                          qEnvironmentVariable("KESTRAVA_ODBC_MARIADB_DRIVER"),
                          qEnvironmentVariable("KESTRAVA_MARIADB_USER"),
                          qEnvironmentVariable("KESTRAVA_MARIADB_PASSWORD"),
                          {}};
    // As for PostgreSQL, an unconfigured source goes back with an empty dsn and without a call of
    // OwnDatabase.
    if (source.dataSourceName.isEmpty())
        return source;
    source.database = OwnDatabase(SharedServer::MariaDb);
    source.connectionString =
        "DRIVER={" + source.driver + "};Server=" + qEnvironmentVariable("KESTRAVA_MARIADB_HOST") +
        ";Port=" + qEnvironmentVariable("KESTRAVA_MARIADB_PORT") + ";Database=" + source.database;
    source.dsn = source.connectionString;
    return source;
}

}  // namespace

ODBCTestSource SQLiteTestSource() {
    return SQLite();
}

std::vector<ODBCTestSource> ODBCTestSources() {
    std::vector<ODBCTestSource> sources;
    for (const ODBCTestSource& source : {SQLite(), PostgreSQL(), MariaDB()}) {
        if (!source.dataSourceName.isEmpty()) {
            sources.push_back(source);
        } else if (ServersRequired()) {
            // ADD_FAILURE does not leave the function, so one run names every missing source and
            // still returns those that are there.
            ADD_FAILURE() << "ODBC data source " << source.name.toStdString()
                          << " is not configured";
        }
    }
    return sources;
}

ODBCTestSource WithOwnFile(const ODBCTestSource& sqlite, const QString& file) {
    ODBCTestSource own = sqlite;
    own.connectionString = SQLiteConnectionString(sqlite.driver, file);
    // Both fields must change together: ExecODBC connects by dsn, and a dsn left alone would still
    // lead to the shared file.
    own.dsn = own.connectionString;
    return own;
}

QString OleDbBridge(const ODBCTestSource& source) {
    const QString login =
        "Provider=MSDASQL.1;Password=" + source.password + ";User ID=" + source.userName;
    // An empty database marks SQLite here, which is reached by its data source name. The quotes in
    // the other form keep the semicolons of the inner connection string from ending the property.
    if (source.database.isEmpty())
        return login + ";Data Source=" + source.dataSourceName;
    return login + ";Extended Properties=\"" + source.connectionString + '"';
}

void ExecODBC(const ODBCTestSource& source, const QStringList& statements) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    QString error;
    // The dsn may be a data source name or a whole DRIVER=... string; the login is passed beside
    // it in both cases.
    if (!OpenODBCStatement(source.dsn, {}, source.userName, source.password, env, dbc, stmt,
                           error)) {
        ADD_FAILURE() << error.toStdString();
    } else {
        for (const QString& sql : statements) {
            const SQLRETURN result = ODBC().SQLExecDirectW(stmt, ODBCText(sql), SQL_NTS);
            // SQL_NO_DATA is the normal answer to an UPDATE or DELETE that meets no row, so it
            // does not fail the fixture.
            if (!ODBCSucceeded(result) && result != SQL_NO_DATA) {
                ADD_FAILURE() << sql.toStdString() << ":"
                              << ODBCDiagnostics(stmt, SQL_HANDLE_STMT).toStdString();
                break;
            }
            // The same handle runs the next statement, and a cursor left open by a SELECT would
            // make that execution fail.
            ODBC().SQLFreeStmt(stmt, SQL_CLOSE);
        }
    }
    // Reached after a failed open as well. The handles start as null, so those that were never
    // made are still null here; the statement goes before its connection.
    FreeODBCStatement(stmt);
    FreeODBCHandles(env, dbc);
}

ScopedDrop DropTablesAtEnd(const ODBCTestSource& source, const QStringList& tables) {
    QStringList statements;
    for (const QString& table : tables)
        statements << "DROP TABLE IF EXISTS " + table;
    // The lambda holds a copy of source, because it runs when the guard is destroyed and the
    // caller's object may be gone by then.
    return ScopedDrop([source](const QStringList& s) { ExecODBC(source, s); }, statements);
}

void ExpectWithDrivers(const std::vector<ODBCDriverEntry>& drivers,
                       const std::function<bool()>& body) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ini(dir.filePath("odbcinst.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    for (const ODBCDriverEntry& driver : drivers) {
        // DontDLClose keeps unixODBC from unloading the driver library when its last connection
        // closes.
        ini.write(QString("[%1]\nDriver=%2\nDontDLClose=1\n\n")
                      .arg(driver.name, driver.library)
                      .toUtf8());
    }
    // Closing flushes the entries to disk; the child process reads the file, not this object's
    // buffer.
    ini.close();
    // An empty odbc.ini is made so that no data source of the user's own is found.
    QFile(dir.filePath("odbc.ini")).open(QIODevice::WriteOnly);
    // Both variables must stay set until the child has ended, so the guards live to the end of the
    // function.
    const ScopedEnv sysIni("ODBCSYSINI", QDir::toNativeSeparators(dir.path()).toLocal8Bit());
    const ScopedEnv userIni("ODBCINI", dir.filePath("odbc.ini").toLocal8Bit());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child turns the result of body into its exit code, 0 for true. _Exit skips static
    // destructors and exit handlers, so nothing that runs at shutdown can change that code.
    EXPECT_EXIT(std::_Exit(body() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

QString FreeTDSLibrary() {
    return qEnvironmentVariable("KESTRAVA_ODBC_FREETDS_LIBRARY");
}

}  // namespace kestrava::testing
