/*
 * Builds, for the test databases that are configured, records of how to reach them together with
 * closures that run fixture statements, read rows back and spell binary literals. ODBC sources
 * share one builder for both connection kinds, while Firebird gets its closures in BDETargets and
 * works on a copy of the database file. The closures hold their settings by value, so they stay
 * usable after the builder returns. Rows from either route pass through the same normalization,
 * which lets one expected text serve several databases.
 */
#include "engine/targets/dbaccess/testing/data_set_test_targets.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include "dbclients/odbc/testing/odbc_test_env.h"
#include "engine/targets/odbc/testing/odbc_test_session.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::dstest {

namespace {

// Brings number and time texts to one form. The last replacement relies on the one before it:
// "2.00" first loses its zeros and becomes "2.", then loses the bare point and ends as "2", while
// "1.500" ends as "1.5". The zeros must follow a decimal point, so "100" stays as it is.
QString Normalized(QString row) {
    static const QRegularExpression millis(QStringLiteral(R"((\d\d:\d\d:\d\d)\.000)"));
    // The lookahead ties the match to the end of a value, so the zeros inside "1.005" stay.
    static const QRegularExpression zeros(QStringLiteral(R"((\d\.\d*?)0+(?=\||$))"));
    static const QRegularExpression point(QStringLiteral(R"((\d)\.(?=\||$))"));
    row.replace(millis, QStringLiteral("\\1"));
    row.replace(zeros, QStringLiteral("\\1"));
    row.replace(point, QStringLiteral("\\1"));
    return row;
}

QString Hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex().toUpper());
}

DataSetTarget OdbcTarget(const testing::ODBCTestSource& s, TDataTargetType kind) {
    DataSetTarget t;
    t.name = s.name.toStdString();
    t.connection.ConnectionType = kind;
    const QString bridge = testing::OleDbBridge(s);
    if (kind == TDataTargetType::dtOleDb) {
        t.connection.ServerName = bridge;
        t.scriptLines = "DataTargetType=OLEDB\nServer=" + bridge + "\n";
    } else {
        t.connection.BDEDriver = "SQLite3 ODBC";
        t.connection.BDEParameters = "\"ODBC DSN=" + s.dsn + "\"";
        t.scriptLines = "DataTargetType=BDE\nBDEDriver=SQLite3 ODBC\nBDEParameters=" +
                        t.connection.BDEParameters + "\n";
    }
    t.stampType = s.name == "pg" ? "TIMESTAMP" : "DATETIME";
    t.blobType = s.name == "pg" ? "BYTEA" : s.name == "mariadb" ? "LONGBLOB" : "BLOB";
    // Taken by value because the loop edits the statements; the caller's list stays unchanged.
    t.exec = [s](QStringList statements) {
        for (QString& st : statements) {
            if (st.startsWith("DROP TABLE ") && !st.contains("IF EXISTS")) {
                // 11 is the length of "DROP TABLE ", so "DROP TABLE t" becomes "DROP TABLE IF
                // EXISTS t" and a fixture can drop a table that was never created.
                st.insert(11, "IF EXISTS ");
            }
        }
        testing::ExecODBC(s, statements);
    };
    t.rows = [s](const QString& select) {
        testing::ODBCTestSession session(s.dsn, s.userName, s.password);
        QStringList rows;
        for (const QString& r : session.Rows(select)) {
            rows << Normalized(r);
        }
        return rows;
    };
    const bool pg = s.name == "pg";
    // The bytes 01 AB become '\x01AB'::bytea for "pg" and X'01AB' for the others.
    t.blobLiteral = [pg](const QByteArray& b) {
        return pg ? "'\\x" + Hex(b) + "'::bytea" : "X'" + Hex(b) + "'";
    };
    return t;
}

}  // namespace

std::vector<DataSetTarget> OleDbTargets() {
    std::vector<DataSetTarget> targets;
    for (const testing::ODBCTestSource& s : testing::ODBCTestSources()) {
        targets.push_back(OdbcTarget(s, TDataTargetType::dtOleDb));
    }
    return targets;
}

std::vector<DataSetTarget> BDETargets(const QTemporaryDir& dir) {
    std::vector<DataSetTarget> targets;
    const QString original = qEnvironmentVariable("KESTRAVA_FIREBIRD_DB");
    // An unset or empty variable leaves Firebird out. That is a test failure only when
    // KESTRAVA_REQUIRE_SERVERS is set, and the SQLite target is tried in either case.
    if (!original.isEmpty()) {
        const QString copy = dir.filePath("bde.fdb");
        // A later call with the same directory goes on with the existing copy, including the
        // tables left in it.
        if (!QFile::exists(copy)) {
            QFile::copy(original, copy);
            // QFile::copy carries over the permissions of the source, so a read-only original
            // would otherwise give a copy that cannot be written.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        }
        DataSetTarget t;
        t.name = "firebird";
        t.connection.ConnectionType = TDataTargetType::dtBDE;
        t.connection.BDEDriver = "INTRBASE";
        t.connection.BDEParameters =
            "\"SERVER NAME=" + copy + "\",\"USER NAME=SYSDBA\",PASSWORD=masterkey";
        t.scriptLines = "DataTargetType=BDE\nBDEDriver=INTRBASE\nBDEParameters=" +
                        t.connection.BDEParameters + "\n";
        t.stampType = "TIMESTAMP";
        t.blobType = "BLOB";
        db::ConnectionSettings settings;
        settings.providerName = "INTERBASE";
        settings.database = copy;
        settings.username = "SYSDBA";
        t.exec = [settings](const QStringList& statements) {
            auto session = db::Session::open(settings);
            for (const QString& s : statements) {
                // Caught per statement, so that after a failure the remaining statements still
                // run.
                try {
                    session->execute(s);
                } catch (const db::Error& e) {
                    // Dropping what is not there is no failure.
                    if (!s.startsWith("DROP ")) {
                        ADD_FAILURE() << s.toStdString() << ": " << e.message().toStdString();
                    }
                }
            }
        };
        unitest::Target target;
        target.settings = settings;
        t.rows = [target](const QString& select) {
            QStringList rows;
            for (const QString& r : QString::fromStdString(unitest::ReadRows(target, select))
                                        .split(u'\n', Qt::SkipEmptyParts)) {
                rows << Normalized(r);
            }
            return rows;
        };
        t.blobLiteral = [](const QByteArray& b) { return "x'" + Hex(b) + "'"; };
        targets.push_back(t);
    } else if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
        ADD_FAILURE() << "KESTRAVA_FIREBIRD_DB is not set";
    }
    const testing::ODBCTestSource sqlite = testing::SQLiteTestSource();
    if (!sqlite.dsn.isEmpty()) {
        targets.push_back(OdbcTarget(sqlite, TDataTargetType::dtBDE));
    } else if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
        ADD_FAILURE() << "KESTRAVA_ODBC_SQLITE_DSN is not set";
    }
    return targets;
}

// Tables already gone do no harm: the ODBC exec adds IF EXISTS, and the Firebird one ignores a
// failing DROP.
testing::ScopedDrop DropTablesAtEnd(const DataSetTarget& target, const QStringList& tables) {
    QStringList statements;
    for (const QString& table : tables)
        statements << "DROP TABLE " + table;
    return testing::ScopedDrop(target.exec, statements);
}

// The process id separates programs running side by side, the counter separates calls within one:
// in process 4711 the first call with "t" gives "t_4711_1", the next "t_4711_2".
QString UniqueName(const QString& stem) {
    static int n = 0;
    return QStringLiteral("%1_%2_%3").arg(stem).arg(QCoreApplication::applicationPid()).arg(++n);
}

}  // namespace kestrava::dstest
