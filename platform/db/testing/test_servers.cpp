/*
 * Turns the environment into connection settings for the database tests, and supplies each
 * backend's name and a long-running query. A backend whose deciding variable is empty yields
 * nullopt, which callers take as a missing server; SQLite needs no variable. The shared settings
 * are built first, then the per-test variant replaces just the database name on the two server
 * backends. The file-based backends keep their folder in function-local statics, so repeated calls
 * in one process get the same file.
 */
#include "platform/db/testing/test_servers.h"

#include <QFile>
#include <QTemporaryDir>

#include "testing/db/private_database.h"

namespace kestrava::db::testing {

// The TLS tests use the result as a parameterized test's name suffix, where GoogleTest accepts
// only letters, digits and underscores and needs each name to be unique.
std::string backendName(Backend b) {
    switch (b) {
        case Backend::SQLite:
            return "SQLite";
        case Backend::PostgreSql:
            return "PostgreSql";
        case Backend::MariaDb:
            return "MariaDb";
        case Backend::Firebird:
            return "Firebird";
    }
    return {};
}

QString endlessQuery(Backend b) {
    switch (b) {
        case Backend::SQLite:
            // The recursion has no end condition, so count(*) never gets to its first row and the
            // very first step blocks until it is interrupted.
            return QStringLiteral(
                "with recursive c(x) as (select 1 union all select x + 1 from c) "
                "select count(*) from c");
        case Backend::PostgreSql:
            return QStringLiteral("select pg_sleep(600)");
        case Backend::MariaDb:
            return QStringLiteral("select sleep(600) as s");
        case Backend::Firebird:
            // The suspend that hands out the row comes after the loop, so no row arrives before n
            // has counted to 100000000000.
            return QStringLiteral(
                "execute block returns (n bigint) as begin n = 0; "
                "while (n < 100000000000) do n = n + 1; suspend; end");
    }
    return {};
}

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

std::optional<ConnectionSettings> sharedSettingsFor(Backend b) {
    ConnectionSettings s;
    switch (b) {
        case Backend::SQLite: {
            static QTemporaryDir dir;
            s.providerName = QStringLiteral("SQLITE");
            s.database = dir.filePath(QStringLiteral("kestrava.db"));
            // The file does not exist before the first connection; without this flag openSqlite
            // leaves out SQLITE_OPEN_CREATE and the open fails.
            s.specificOptions.set(QStringLiteral("SQLite.CreateIfMissing"), QStringLiteral("True"));
            s.specificOptions.set(QStringLiteral("SQLite.UseUnicode"), QStringLiteral("True"));
            return s;
        }
        case Backend::PostgreSql:
            // The port alone decides whether the server counts as present; any other variable left
            // unset goes through as an empty string.
            if (env("KESTRAVA_PG_PORT").isEmpty())
                return std::nullopt;
            s.providerName = QStringLiteral("POSTGRESQL");
            s.server = env("KESTRAVA_PG_HOST");
            s.port = env("KESTRAVA_PG_PORT").toInt();
            s.database = env("KESTRAVA_PG_DB");
            s.username = env("KESTRAVA_PG_USER");
            s.password = env("KESTRAVA_PG_PASSWORD");
            // The default for ordinary tests; the TLS test overwrites this option with smRequire
            // in its own settings.
            s.specificOptions.set(QStringLiteral("PostgreSQL.SSLMode"),
                                  QStringLiteral("smDisable"));
            s.specificOptions.set(QStringLiteral("PostgreSQL.UseUnicode"), QStringLiteral("True"));
            return s;
        case Backend::MariaDb:
            if (env("KESTRAVA_MARIADB_PORT").isEmpty())
                return std::nullopt;
            s.providerName = QStringLiteral("MYSQL");
            s.server = env("KESTRAVA_MARIADB_HOST");
            s.port = env("KESTRAVA_MARIADB_PORT").toInt();
            s.database = env("KESTRAVA_MARIADB_DB");
            s.username = env("KESTRAVA_MARIADB_USER");
            s.password = env("KESTRAVA_MARIADB_PASSWORD");
            s.specificOptions.set(QStringLiteral("MySQL.Protocol"), QStringLiteral("mpDefault"));
            s.specificOptions.set(QStringLiteral("MySQL.UseUnicode"), QStringLiteral("True"));
            return s;
        case Backend::Firebird: {
            if (env("KESTRAVA_FIREBIRD_DB").isEmpty())
                return std::nullopt;
            // A copy of its own, so that test programs running side by side do
            // not change one catalogue at the same time.
            static QTemporaryDir dir;
            // The initializer runs once per process, so the variable's file is copied at the first
            // call and later calls reuse that copy with whatever changes tests made to it.
            static const QString copy = [] {
                const QString path = dir.filePath(QStringLiteral("kestrava.fdb"));
                QFile::copy(env("KESTRAVA_FIREBIRD_DB"), path);
                // QFile::copy carries the source's permissions over, so a read-only original would
                // otherwise give a copy that cannot be written.
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
                return path;
            }();
            s.providerName = QStringLiteral("INTERBASE");
            s.database = copy;
            s.username = QStringLiteral("SYSDBA");
            s.specificOptions.set(QStringLiteral("InterBase.UseUnicode"), QStringLiteral("True"));
            return s;
        }
    }
    return std::nullopt;
}

std::optional<ConnectionSettings> settingsFor(Backend b) {
    std::optional<ConnectionSettings> s = sharedSettingsFor(b);
    if (s && b == Backend::PostgreSql)
        s->database = kestrava::testing::OwnDatabase(kestrava::testing::SharedServer::PostgreSql);
    else if (s && b == Backend::MariaDb)
        s->database = kestrava::testing::OwnDatabase(kestrava::testing::SharedServer::MariaDb);
    return s;
}

}  // namespace kestrava::db::testing
