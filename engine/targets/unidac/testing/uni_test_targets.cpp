/*
 * Builds the connection data of the test databases and runs job scripts against them. TestTarget
 * describes one database twice: as text fields, which the tests paste into a job script, and as
 * settings, with which a db::Session opens directly. RunJob takes such a script through the
 * importer, and ReadRows then opens the settings to show what the job left in the tables. The two
 * descriptions must name the same database, or a test would check other tables than the job wrote.
 */
#include "engine/targets/unidac/testing/uni_test_targets.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include "engine/driver/zub_importer.h"
#include "platform/db/session.h"
#include "testing/db/private_database.h"

namespace kestrava::unitest {

std::optional<Target> TestTarget(Backend b, const QTemporaryDir& dir) {
    Target t;
    switch (b) {
        case Backend::SQLite:
            // Assigning the whole aggregate also replaces settings with a default one, so the
            // provider name and options have to be set after it.
            t = {"SQLITE", {}, {}, dir.filePath("people.sqlite"), {}, {}, {}};
            t.settings.providerName = "SQLITE";
            t.settings.specificOptions.set("SQLite.CreateIfMissing", "True");
            break;
        case Backend::PostgreSql:
            // An empty port counts as unset, and returning here keeps OwnDatabase from being
            // called for a server that is not there. The other variables are passed on as they
            // are.
            if (qEnvironmentVariable("KESTRAVA_PG_PORT").isEmpty()) {
                return std::nullopt;
            }
            t = {"POSTGRESQL",
                 qEnvironmentVariable("KESTRAVA_PG_HOST"),
                 qEnvironmentVariable("KESTRAVA_PG_PORT"),
                 testing::OwnDatabase(testing::SharedServer::PostgreSql),
                 qEnvironmentVariable("KESTRAVA_PG_USER"),
                 qEnvironmentVariable("KESTRAVA_PG_PASSWORD"),
                 {}};
            t.settings.providerName = "POSTGRESQL";
            break;
        case Backend::MariaDb:
            if (qEnvironmentVariable("KESTRAVA_MARIADB_PORT").isEmpty()) {
                return std::nullopt;
            }
            t = {"MYSQL",
                 qEnvironmentVariable("KESTRAVA_MARIADB_HOST"),
                 qEnvironmentVariable("KESTRAVA_MARIADB_PORT"),
                 testing::OwnDatabase(testing::SharedServer::MariaDb),
                 qEnvironmentVariable("KESTRAVA_MARIADB_USER"),
                 qEnvironmentVariable("KESTRAVA_MARIADB_PASSWORD"),
                 {}};
            t.settings.providerName = "MYSQL";
            break;
        case Backend::Firebird: {
            if (qEnvironmentVariable("KESTRAVA_FIREBIRD_DB").isEmpty()) {
                return std::nullopt;
            }
            // Test programs running side by side would otherwise change one
            // catalogue at the same time.
            const QString copy = dir.filePath("people.fdb");
            // Later calls with the same directory reuse the copy, so tables made through an
            // earlier target are still there.
            if (!QFile::exists(copy)) {
                QFile::copy(qEnvironmentVariable("KESTRAVA_FIREBIRD_DB"), copy);
                // QFile::copy takes over the permissions of its source, so the copy of a read-only
                // database would not be writable without this.
                QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            }
            t = {"INTERBASE", {}, {}, copy, "SYSDBA", {}, {}};
            t.settings.providerName = "INTERBASE";
            break;
        }
    }
    t.settings.server = t.server;
    // An empty port, as SQLite and Firebird have, becomes 0.
    t.settings.port = t.port.toInt();
    t.settings.database = t.database;
    t.settings.username = t.user;
    t.settings.password = t.password;
    return t;
}

// The target comes by value, so the caller's own keeps its database.
Target OnDatabase(Target t, const QString& name) {
    t.database = name;
    t.settings.database = name;
    return t;
}

// Only the type and the login values are carried over; the specificOptions in the settings are
// not.
TWriterConnection WriterConnection(Backend b, const Target& t) {
    TWriterConnection w;
    switch (b) {
        case Backend::SQLite:
            w.ConnectionType = TDataTargetType::dtSqLite;
            break;
        case Backend::PostgreSql:
            w.ConnectionType = TDataTargetType::dtPostgreSQL;
            break;
        case Backend::MariaDb:
            w.ConnectionType = TDataTargetType::dtMySql;
            break;
        case Backend::Firebird:
            w.ConnectionType = TDataTargetType::dtInterbase;
            break;
    }
    w.ServerName = t.server;
    w.Port = t.port.toInt();
    w.Database = t.database;
    w.UserName = t.user;
    w.Password = t.password;
    return w;
}

QString ProcessTag() {
    // The random part is below 1048576 and so fits five hex digits, padded with zeros: process
    // 4242 drawing 255 gives 4242_000ff.
    static const QString tag =
        QStringLiteral("%1_%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::system()->bounded(1 << 20), 5, 16, QLatin1Char('0'));
    return tag;
}

QString Folded(Backend b, const QString& name) {
    switch (b) {
        case Backend::PostgreSql:
            return name.toLower();
        case Backend::Firebird:
            return name.toUpper();
        default:
            return name;
    }
}

QString Block(const QString& field, const QString& mapping, const QString& mappedTo,
              const QString& calculated, const QString& format, const QString& defaultValue,
              const QString& ifNull, bool key, const QString& ifError) {
    // One arg call with all the values fills the places in a single pass, so a value containing %1
    // stays as written. IfError comes before Key here, unlike in the parameter list.
    return QStringLiteral(
               "Field=%1\nMapping=%2\nMappedTo=%3\nCalculated=%4\nFormat=%5\nDefault=%6\n"
               "IfNull=%7\nIfError=%8\nKey=%9\n\n")
        .arg(field, mapping, mappedTo, calculated, format, defaultValue, ifNull, ifError,
             key ? "True" : "False");
}

std::string ReadRows(const Target& t, const QString& select) {
    auto session = db::Session::open(t.settings);
    auto stmt = session->prepare(select, db::Markers::None);
    auto cursor = stmt->open();
    QStringList rows;
    while (cursor->next()) {
        QStringList values;
        for (int i = 0; i < int(cursor->columns().size()); ++i) {
            // Asking for null first keeps a null apart from an empty text, which gives nothing
            // between the separators.
            values << (cursor->isNull(i) ? QStringLiteral("<null>") : cursor->text(i));
        }
        rows << values.join(u'|');
    }
    return rows.join(u'\n').toStdString();
}

QString ReadFile(const QString& path) {
    QFile f(path);
    // Without QIODevice::Text the line ends stay as stored, and callers can split on "\r\n".
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool RunJob(const QString& script, const QTemporaryDir& dir, QString& error) {
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(dir.filePath("job.log"));
    d.SetRejectedFile(dir.filePath("rejected.txt"));
    d.SetParseConnection(true);
    d.DecodeScript(script.split(u'\n'));
    // Both connections are read back from the importer, so these calls belong after DecodeScript
    // and before ImportData.
    d.SetRConnection(d.RConnection());
    d.SetWConnection(d.WConnection());
    return d.ImportData(error);
}

// Only param is read, so a caller may build the info from a part of a larger parameter. GoogleTest
// needs names that are unique, not empty and free of punctuation.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    switch (info.param) {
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

}  // namespace kestrava::unitest
