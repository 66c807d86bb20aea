/*
 * Builds ODBC test sources from environment variables and runs SQL statements on a chosen one. One
 * builder per database fills in the data source name, driver and logon, then composes a connection
 * string that names the driver directly. ODBCTestSources offers the sources whose DSN is set,
 * while ExecODBC connects through that DSN and reports failures to the running test instead of
 * returning them.
 */
#include "reader/odbc/testing/odbc_test_env.h"

#include "reader/odbc/odbc_calls.h"

namespace kestrava::testing {

namespace {

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// Presence alone counts: the variable set to "0", or set but empty, still requires the servers.
bool ServersRequired() {
    return qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS");
}

ODBCTestSource SQLite() {
    ODBCTestSource source{
        "sqlite", Env("KESTRAVA_ODBC_SQLITE_DSN"), Env("KESTRAVA_ODBC_SQLITE_DRIVER"), {}, {}, {}};
    // Composed in a second step because it reads source.driver, which the initializer above has
    // just filled.
    source.connectionString = "DRIVER={" + source.driver +
                              "};Database=" + Env("KESTRAVA_ODBC_SQLITE_FILE") + ";Timeout=5000";
    return source;
}

ODBCTestSource PostgreSQL() {
    ODBCTestSource source{"pg",
                          Env("KESTRAVA_ODBC_PG_DSN"),
                          Env("KESTRAVA_ODBC_PG_DRIVER"),
                          Env("KESTRAVA_PG_USER"),
                          Env("KESTRAVA_PG_PASSWORD"),
                          {}};
    source.connectionString =
        "DRIVER={" + source.driver + "};Servername=" + Env("KESTRAVA_PG_HOST") +
        ";Port=" + Env("KESTRAVA_PG_PORT") + ";Database=" + Env("KESTRAVA_PG_DB");
    return source;
}

ODBCTestSource MariaDB() {
    ODBCTestSource source{"mariadb",
                          Env("KESTRAVA_ODBC_MARIADB_DSN"),
                          Env("KESTRAVA_ODBC_MARIADB_DRIVER"),
                          Env("KESTRAVA_MARIADB_USER"),
                          Env("KESTRAVA_MARIADB_PASSWORD"),
                          {}};
    source.connectionString =
        "DRIVER={" + source.driver + "};Server=" + Env("KESTRAVA_MARIADB_HOST") +
        ";Port=" + Env("KESTRAVA_MARIADB_PORT") + ";Database=" + Env("KESTRAVA_MARIADB_DB");
    return source;
}

}  // namespace

ODBCTestSource SQLiteTestSource() {
    return SQLite();
}

std::vector<ODBCTestSource> ODBCTestSources() {
    std::vector<ODBCTestSource> sources;
    for (const ODBCTestSource& source : {SQLite(), PostgreSQL(), MariaDB()}) {
        if (!source.dsn.isEmpty()) {
            sources.push_back(source);
        } else if (ServersRequired()) {
            // ADD_FAILURE does not end the function, so one run names every unconfigured source
            // and still returns the configured ones.
            ADD_FAILURE() << "ODBC data source " << source.name.toStdString()
                          << " is not configured";
        }
    }
    return sources;
}

void ExecODBC(const ODBCTestSource& source, const QStringList& statements) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    QString error;
    if (!OpenODBCStatement(source.dsn, {}, source.userName, source.password, env, dbc, stmt,
                           error)) {
        ADD_FAILURE() << error.toStdString();
    } else {
        for (const QString& sql : statements) {
            const SQLRETURN result = ODBC().SQLExecDirectW(stmt, ODBCText(sql), SQL_NTS);
            // ODBC 3 answers SQL_NO_DATA when an UPDATE or DELETE matches no row, which is no
            // failure for a setup or cleanup statement.
            if (!ODBCSucceeded(result) && result != SQL_NO_DATA) {
                ADD_FAILURE() << sql.toStdString() << ":"
                              << ODBCDiagnostics(stmt, SQL_HANDLE_STMT).toStdString();
                break;
            }
            // Closes a cursor the statement may have opened; with one still open, the same handle
            // could not execute the next statement.
            ODBC().SQLFreeStmt(stmt, SQL_CLOSE);
        }
    }
    // Reached after a failed open too, which is why the handles start as null. The statement goes
    // before the connection it belongs to.
    FreeODBCStatement(stmt);
    FreeODBCHandles(env, dbc);
}

}  // namespace kestrava::testing
