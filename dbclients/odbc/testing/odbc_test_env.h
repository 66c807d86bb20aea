// The ODBC data sources that scripts/services.d/50-odbc configures, and small
// helpers to run fixture statements through the driver manager. The tests
// reach the servers (PostgreSQL, MariaDB) through DRIVER=... strings on the
// running test's own database (OwnDatabase), not through the data sources,
// which name the servers' shared database.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "testing/scoped_drop.h"

namespace kestrava::testing {

struct ODBCTestSource {
    QString name;  // "sqlite", "pg", "mariadb"
    // What the tests connect with in place of a data source name: for SQLite
    // the data source name, for the servers the connection string.
    QString dsn;
    QString dataSourceName;  // in the private odbc.ini
    // The servers' database of the running test's own; empty for SQLite.
    QString database;
    QString driver;    // driver name in the private odbcinst.ini
    QString userName;  // empty for SQLite
    QString password;
    // A DRIVER=... connection string reaching the same database as `dsn`.
    QString connectionString;
};

// The sources whose variables are set. A source whose variables are missing
// is a test failure when KESTRAVA_REQUIRE_SERVERS is set, else left out.
std::vector<ODBCTestSource> ODBCTestSources();

// The SQLite source; its dsn is empty when it is not configured.
ODBCTestSource SQLiteTestSource();

// `sqlite` on a database file of the caller's own, named by a DRIVER=...
// string in place of the data source name (the driver makes the file when it
// first connects). Tests that need no data source name use it, so that they
// share no file with the tests behind the data source.
ODBCTestSource WithOwnFile(const ODBCTestSource& sqlite, const QString& file);

// The OLE DB text of the bridge provider on `source`: its data source name
// (SQLite) or its connection string as the extended properties (the
// servers). A data source with an initial catalog would not do: the
// session's catalogue lists connect by the data source name alone.
QString OleDbBridge(const ODBCTestSource& source);

// Runs each statement on one connection; fails the test on the first error.
void ExecODBC(const ODBCTestSource& source, const QStringList& statements);

// Drops `tables` (DROP TABLE IF EXISTS, in this order) on `source` when it
// goes.
ScopedDrop DropTablesAtEnd(const ODBCTestSource& source, const QStringList& tables);

// A driver registration of a private odbcinst.ini.
struct ODBCDriverEntry {
    QString name;
    QString library;
};

// Runs `body` in a process of its own whose driver manager reads an
// odbcinst.ini that registers `drivers` alone, and expects it to return true;
// what it writes to stderr is shown when it does not. The driver manager
// reads its ini files once per process, hence the new process (a death test
// of the "threadsafe" style, which runs the test again from its start: call
// this only where that is harmless).
void ExpectWithDrivers(const std::vector<ODBCDriverEntry>& drivers,
                       const std::function<bool()>& body);

// The FreeTDS ODBC driver library (KESTRAVA_ODBC_FREETDS_LIBRARY of
// 50-odbc); empty when not configured.
QString FreeTDSLibrary();

}  // namespace kestrava::testing

// Skips (or fails, when servers are required) a test without the SQLite source.
#define KESTRAVA_REQUIRE_ODBC_SQLITE(source)                                                    \
    const ::kestrava::testing::ODBCTestSource source = ::kestrava::testing::SQLiteTestSource(); \
    if (source.dsn.isEmpty()) {                                                                 \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {                            \
            FAIL() << "KESTRAVA_ODBC_SQLITE_DSN is not set";                                    \
        }                                                                                       \
        GTEST_SKIP() << "no ODBC test configuration (scripts/services.d/50-odbc)";              \
    }
