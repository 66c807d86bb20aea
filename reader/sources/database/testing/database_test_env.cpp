/*
 * Turns the environment of the test databases into reader connections and runs fixture statements
 * on them. TestDatabaseSource fills the settings common to the four databases, then those of the
 * chosen one, and returns nothing when the variable it checks is empty. The file databases sit in
 * one temporary folder per program, so repeated calls reach the same data and tables outlive the
 * test that made them.
 */
#include "reader/sources/database/testing/database_test_env.h"

#include <QFile>
#include <QTemporaryDir>

#include "core/uni_connection.h"
#include "platform/db/session.h"
#include "testing/db/private_database.h"

namespace kestrava::testing {

namespace {

// The folder is created on first use and deleted with its contents when the program ends.
QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

}  // namespace

// The names become suffixes of parameterized test names, where GoogleTest accepts only letters,
// digits and underscores.
std::string TestDatabaseName(TestDatabase d) {
    switch (d) {
        case TestDatabase::SQLite:
            return "SQLite";
        case TestDatabase::PostgreSql:
            return "PostgreSql";
        case TestDatabase::MariaDb:
            return "MariaDb";
        case TestDatabase::Firebird:
            return "Firebird";
    }
    return {};
}

std::optional<TReaderConnection> TestDatabaseSource(TestDatabase d) {
    TReaderConnection c;
    c.Description = "Src";
    c.IsTable = true;
    c.ReadAllTables = true;
    c.ReadAllData = true;
    c.UseUnicode = true;
    switch (d) {
        case TestDatabase::SQLite: {
            c.ConnectionType = TDataSourceType::dsSqLite;
            c.DataBase = Folder().filePath("source.db");
            // The layer opens only existing files.
            QFile file(c.DataBase);
            // Opening with WriteOnly truncates, so it happens only when the file is absent;
            // otherwise a second call would wipe the tables made before. An empty file is a valid
            // empty SQLite database.
            if (!file.exists() && !file.open(QIODevice::WriteOnly)) {
                return std::nullopt;
            }
            c.SourceFile = c.DataBase;
            return c;
        }
        case TestDatabase::PostgreSql:
            // The port alone decides whether the server counts as available; host, user and
            // password are taken as they are.
            if (qEnvironmentVariable("KESTRAVA_PG_PORT").isEmpty()) {
                return std::nullopt;
            }
            c.ConnectionType = TDataSourceType::dsPostgreSQL;
            c.Server = qEnvironmentVariable("KESTRAVA_PG_HOST");
            c.Port = qEnvironmentVariable("KESTRAVA_PG_PORT").toInt();
            c.DataBase = OwnDatabase(SharedServer::PostgreSql);
            c.UserName = qEnvironmentVariable("KESTRAVA_PG_USER");
            c.Password = qEnvironmentVariable("KESTRAVA_PG_PASSWORD");
            return c;
        case TestDatabase::MariaDb:
            if (qEnvironmentVariable("KESTRAVA_MARIADB_PORT").isEmpty()) {
                return std::nullopt;
            }
            c.ConnectionType = TDataSourceType::dsMySql;
            c.Server = qEnvironmentVariable("KESTRAVA_MARIADB_HOST");
            c.Port = qEnvironmentVariable("KESTRAVA_MARIADB_PORT").toInt();
            c.DataBase = OwnDatabase(SharedServer::MariaDb);
            c.UserName = qEnvironmentVariable("KESTRAVA_MARIADB_USER");
            c.Password = qEnvironmentVariable("KESTRAVA_MARIADB_PASSWORD");
            return c;
        case TestDatabase::Firebird: {
            if (qEnvironmentVariable("KESTRAVA_FIREBIRD_DB").isEmpty()) {
                return std::nullopt;
            }
            // A copy of its own: test programs running side by side would
            // otherwise change one catalogue at the same time.
            static const QString copy = [] {
                const QString path = Folder().filePath("source.fdb");
                QFile::copy(qEnvironmentVariable("KESTRAVA_FIREBIRD_DB"), path);
                // QFile::copy carries the permissions of the original over, so a read-only
                // original would give a copy the tests cannot write to.
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
                return path;
            }();
            c.ConnectionType = TDataSourceType::dsInterbase;
            c.DataBase = copy;
            c.SourceFile = copy;
            c.UserName = "SYSDBA";
            return c;
        }
    }
    return std::nullopt;
}

// Statements run in order on a connection that lives only for this call. An error passes to the
// caller and the statements after it do not run.
void ExecOn(const TReaderConnection& c, const QStringList& statements) {
    db::Connection connection;
    PrepareUniConnection(c, connection);
    for (const QString& sql : statements) {
        connection.session().execute(sql);
    }
}

}  // namespace kestrava::testing
