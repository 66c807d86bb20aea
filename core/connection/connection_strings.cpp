/*
 * Turns a source or target connection record into an ODBC or OLE DB connection string. The public
 * functions copy the record into a common Endpoint, and OdbcString or AdoString then chooses the
 * text by connection kind. Single values pass through ConnectionStringValue on the way, whereas
 * complete clauses and strings supplied by the caller or user are inserted without it. Kinds
 * without an OLE DB form of their own get their ODBC string wrapped for the bridge provider.
 */
#include "core/connection/connection_strings.h"

#include "core/tools/paths.h"

namespace kestrava {
namespace {

// The fields both records share, under one set of names.
struct Endpoint {
    // The record's ConnectionType as a number, compared with the k constants below.
    int kind;
    QString file;
    QString folder;
    // Depends on the kind: a server name, a data source name, a whole ODBC driver string (kODBC)
    // or a whole provider string (kOleDb).
    QString server;
    QString database;
    QString userName;
    QString password;
    TAccessVersion accessVersion;
    // Changes the result only for a kODBC data source in AdoString.
    bool target;
};

Endpoint FromSource(const TReaderConnection& c) {
    // Initialised by position, so the order must follow Endpoint's fields. Most are QString, and
    // two swapped ones would still compile.
    return {static_cast<int>(c.ConnectionType),
            c.SourceFile,
            c.Directory,
            c.Server,
            c.DataBase,
            c.UserName,
            c.Password,
            c.AccessVersion,
            false};
}

Endpoint FromTarget(const TWriterConnection& c) {
    return {static_cast<int>(c.ConnectionType),
            c.TargetFile,
            c.TargetDirectory,
            c.ServerName,
            c.Database,
            c.UserName,
            c.Password,
            c.AccessVersion,
            true};
}

// These must equal the ConnectionType values of both records; only the casts above link them, so
// the compiler won't notice a renumbering.
constexpr int kODBC = 2;
constexpr int kDbf = 3;
constexpr int kAccess = 4;
constexpr int kSqlServer = 6;
constexpr int kOracle = 7;
constexpr int kOleDb = 12;

// Blanks alone count as nothing, but either field is enough: a user name without a password still
// selects a login by name instead of Windows authentication.
bool HasCredentials(const Endpoint& e) {
    return !e.userName.trimmed().isEmpty() || !e.password.trimmed().isEmpty();
}

// Braces the value without expanding the path macro; OdbcString has already expanded file and
// folder when it calls this.
QString V(const QString& value) {
    return ConnectionStringValue(value);
}

// A value of the OLE DB string, with the path macro expanded before it is
// judged for braces.
QString A(const QString& value) {
    return ConnectionStringValue(ReplaceCommonDocumentsDir(value));
}

// Doubles the inner quotes before adding the outer pair, so the bridge provider reads the text as
// one value: a="b" becomes "a=""b""" after Extended Properties=.
QString ExtendedProperties(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QStringLiteral("Provider=MSDASQL.1;Extended Properties=\"") + inner + QLatin1Char('"');
}

QString OdbcString(const Endpoint& e, const QString& sqlServerDriver) {
    const QString file = LocalPath(ReplaceCommonDocumentsDir(e.file)).remove(QLatin1Char('"'));
    const QString folder = LocalPath(ReplaceCommonDocumentsDir(e.folder));
    switch (e.kind) {
        case kAccess:
            // Only Access2007 selects the driver that also opens .accdb files; other versions get
            // the .MDB driver. The braces around driver names are part of the syntax and must not
            // go through V, which would double them.
            if (e.accessVersion == TAccessVersion::Access2007) {
                return QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=") +
                       V(file) + QLatin1Char(';');
            }
            return QStringLiteral("DRIVER={Microsoft Access Driver (*.MDB)};DBQ=") + V(file) +
                   QLatin1Char(';');
        case kDbf:
            return QStringLiteral(
                       "Driver={Microsoft Visual FoxPro Driver};SourceType=DBF;Exclusive=No;"
                       "Collate=Machine;NULL=NO;DELETED=NO;BACKGROUNDFETCH=NO;SourceDB=") +
                   V(folder) + QLatin1Char(';');
        case kSqlServer: {
            // The driver clause arrives complete, with its key and braces, so it is joined on
            // unquoted.
            const QString base = sqlServerDriver + QStringLiteral(";Server=") + V(e.server) +
                                 QStringLiteral(";Database=") + V(e.database);
            if (!HasCredentials(e))
                return base + QStringLiteral(";Trusted_Connection=Yes");
            return base + QStringLiteral(";Uid=") + V(e.userName) + QStringLiteral(";Pwd=") +
                   V(e.password);
        }
        default:
            // AdoString wraps this result too, so there an unsupported kind gives a string ending
            // in Extended Properties="" and not an empty one.
            return QString();
    }
}

QString AdoString(const Endpoint& e, const QString& sqlServerDriver,
                  const QString& sqlServerOleDbProvider) {
    switch (e.kind) {
        case kOracle:
            return QStringLiteral("Provider=OraOLEDB.Oracle.1;Password=") + A(e.password) +
                   QStringLiteral(";User ID=") + A(e.userName) + QStringLiteral(";Data Source=") +
                   A(e.server) + QStringLiteral(";Persist Security Info=True");
        case kSqlServer:
            // The Password and User ID keys are written even with integrated security, then
            // normally with empty values.
            return sqlServerOleDbProvider + QStringLiteral(";Persist Security Info=True;") +
                   (HasCredentials(e) ? QString() : QStringLiteral("Integrated Security=SSPI;")) +
                   QStringLiteral("Password=") + A(e.password) + QStringLiteral(";User ID=") +
                   A(e.userName) + QStringLiteral(";Initial Catalog=") + A(e.database) +
                   QStringLiteral(";Data Source=") + A(e.server);
        case kODBC:
            // "DRIVER=" in any letter case marks the field as a full ODBC string. It is wrapped
            // whole, and the record's user name and password are not added; otherwise the field is
            // taken as a data source name.
            if (e.server.toUpper().contains(QLatin1String("DRIVER="))) {
                return ExtendedProperties(ReplaceCommonDocumentsDir(e.server));
            }
            return QStringLiteral("Provider=MSDASQL.1;Password=") + A(e.password) +
                   QStringLiteral(";User ID=") + A(e.userName) + QStringLiteral(";Data Source=") +
                   A(e.server) +
                   (e.target ? QStringLiteral(";Persist Security Info=True") : QString());
        case kOleDb:
            // The user's complete provider string, taken as it is.
            return ReplaceCommonDocumentsDir(e.server);
        default:
            // Access and dBase arrive here. Their values were braced inside OdbcString, so only
            // the double quotes still need treatment.
            return ExtendedProperties(ReplaceCommonDocumentsDir(OdbcString(e, sqlServerDriver)));
    }
}

}  // namespace

// An empty value comes back unchanged. Apply this once per value, since a second pass would quote
// the braces again: "{x}" becomes "{{x}}}".
QString ConnectionStringValue(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}'))) {
        return value;
    }
    QString inner = value;
    // Must precede the outer braces, or the closing one would be doubled as well. Example: a;b}c
    // becomes {a;b}}c}. Opening braces stay single.
    inner.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

QString GetODBCConnectionStringR(const TReaderConnection& connection,
                                 const QString& sqlServerDriver) {
    return OdbcString(FromSource(connection), sqlServerDriver);
}

QString GetODBCConnectionStringW(const TWriterConnection& connection,
                                 const QString& sqlServerDriver) {
    return OdbcString(FromTarget(connection), sqlServerDriver);
}

QString GetADOConnectionStringR(const TReaderConnection& connection, const QString& sqlServerDriver,
                                const QString& sqlServerOleDbProvider) {
    return AdoString(FromSource(connection), sqlServerDriver, sqlServerOleDbProvider);
}

// Differs from the source version, given equal field values, only for a kODBC data source, where
// Persist Security Info=True is appended.
QString GetADOConnectionStringW(const TWriterConnection& connection, const QString& sqlServerDriver,
                                const QString& sqlServerOleDbProvider) {
    return AdoString(FromTarget(connection), sqlServerDriver, sqlServerOleDbProvider);
}

}  // namespace kestrava
