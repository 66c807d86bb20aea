/*
 * Translates an OLE DB connection string into an ODBC one and opens a session with it. The text is
 * split into entries, the provider's base name selects one of two builders, and the string built
 * goes to OpenODBCSession. The bridge builder starts from the ODBC text in Extended Properties and
 * adds only what it lacks, while the SQL Server builder writes a new string. Nothing is parsed
 * until connect(), so a bad string is reported there and not when it is set.
 */
#include "dbclients/dbaccess/ado_connection.h"

#include <QRegularExpression>
#include <QStringList>

#include "core/connection/connection_strings.h"
#include "dbclients/dbaccess/dbaccess_messages.h"
#include "dbclients/dbaccess/masked_text.h"
#include "dbclients/odbc/odbc_calls.h"

namespace kestrava::dbaccess {

namespace {

[[noreturn]] void BadPart(const QString& part) {
    throw db::Error(dbaccessmsg::BadConnectionStringPart(MaskPasswords(part.trimmed())));
}

// True when the ODBC text has an attribute `name` (without case).
bool HasAttribute(const QString& odbc, const QString& name) {
    // The name has to start the text or follow a ";", so looking for "UID" does not hit "MYUID=".
    // It is escaped because it is inserted into a pattern.
    const QRegularExpression re(QStringLiteral("(^|;)\\s*") + QRegularExpression::escape(name) +
                                    QStringLiteral("\\s*="),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(odbc).hasMatch();
}

void Append(QString& odbc, const QString& name, const QString& value) {
    // An attribute already in the text wins over the OLE DB entry: "DSN=kx;UID=v" with User ID "u"
    // keeps UID=v. Empty values are left out rather than written as "UID=".
    if (value.isEmpty() || HasAttribute(odbc, name)) {
        return;
    }
    if (!odbc.isEmpty() && !odbc.endsWith(u';')) {
        odbc += u';';
    }
    odbc += name + u'=' + ConnectionStringValue(value);
}

QString BridgeString(const std::vector<ConnectionStringEntry>& e) {
    QString odbc = ConnectionStringValueOf(e, QStringLiteral("Extended Properties")).trimmed();
    QString source = ConnectionStringValueOf(e, QStringLiteral("Data Source"));
    if (source.isEmpty()) {
        source = ConnectionStringValueOf(e, QStringLiteral("DSN"));
    }
    // A text with DRIVER, DSN or FILEDSN already says where to connect, and Data Source is then
    // ignored. Otherwise the source goes in front: "Port=5" with source "kx" gives
    // "DSN=kx;Port=5".
    if (!HasAttribute(odbc, QStringLiteral("DRIVER")) && !HasAttribute(odbc, QStringLiteral("DSN")) &&
        !HasAttribute(odbc, QStringLiteral("FILEDSN"))) {
        if (source.isEmpty()) {
            throw db::Error(QString::fromLatin1(dbaccessmsg::kNoDataSource));
        }
        odbc = QStringLiteral("DSN=") + ConnectionStringValue(source) +
               (odbc.isEmpty() ? QString() : u';' + odbc);
    }
    Append(odbc, QStringLiteral("UID"), ConnectionStringValueOf(e, QStringLiteral("User ID")));
    Append(odbc, QStringLiteral("PWD"), ConnectionStringValueOf(e, QStringLiteral("Password")));
    Append(odbc, QStringLiteral("DATABASE"),
           ConnectionStringValueOf(e, QStringLiteral("Initial Catalog")));
    return odbc;
}

QString SqlServerString(const std::vector<ConnectionStringEntry>& e) {
    const QString user = ConnectionStringValueOf(e, QStringLiteral("User ID"));
    const QString password = ConnectionStringValueOf(e, QStringLiteral("Password"));
    // A trusted connection is used when SSPI is asked for, even beside a login, or when user and
    // password are both blank. A user name without a password still takes the login branch.
    const bool integrated =
        ConnectionStringValueOf(e, QStringLiteral("Integrated Security"))
                .compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 ||
        (user.trimmed().isEmpty() && password.trimmed().isEmpty());
    QString odbc = SQLServerDriver() + QStringLiteral(";Server=") +
                   ConnectionStringValue(ConnectionStringValueOf(e, QStringLiteral("Data Source")));
    const QString database = ConnectionStringValueOf(e, QStringLiteral("Initial Catalog"));
    if (!database.isEmpty()) {
        odbc += QStringLiteral(";Database=") + ConnectionStringValue(database);
    }
    if (integrated) {
        return odbc + QStringLiteral(";Trusted_Connection=Yes");
    }
    return odbc + QStringLiteral(";Uid=") + ConnectionStringValue(user) + QStringLiteral(";Pwd=") +
           ConnectionStringValue(password);
}

}  // namespace

std::vector<ConnectionStringEntry> ParseConnectionString(const QString& text) {
    std::vector<ConnectionStringEntry> entries;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        // Both positions are searched from the start of the entry, before its value is read, so
        // for a quoted value the ";" found may lie inside the quotes.
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semi = text.indexOf(u';', i);
        // There is no "=" before the next ";". A blank part is skipped, which allows ";;" and a
        // trailing ";"; other text is an error.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const QString part = text.mid(start, (semi < 0 ? n : semi) - start);
            if (!part.trimmed().isEmpty()) {
                BadPart(part);
            }
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        ConnectionStringEntry entry;
        entry.name = text.mid(start, eq - start).trimmed();
        if (entry.name.isEmpty()) {
            BadPart(text.mid(start, (semi < 0 ? n : semi) - start));
        }
        i = eq + 1;
        while (i < n && text[i].isSpace()) {
            ++i;
        }
        const QChar open = i < n ? text[i] : QChar();
        if (open == u'"' || open == u'\'' || open == u'{') {
            const QChar close = open == u'{' ? QChar(u'}') : open;
            bool closed = false;
            for (++i; i < n; ++i) {
                if (text[i] == close) {
                    // A doubled closing character stands for one and does not end the value:
                    // "p;w""x" in double quotes gives p;w"x. For braces only "}" is doubled; a "{"
                    // inside is ordinary text.
                    if (i + 1 < n && text[i + 1] == close) {
                        entry.value += close;
                        ++i;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                entry.value += text[i];
            }
            if (!closed) {
                // Without a closing character the end of the entry is unknown, so the error takes
                // the whole rest of the text.
                BadPart(text.mid(start));
            }
            while (i < n && text[i].isSpace()) {
                ++i;
            }
            if (i < n && text[i] != u';') {
                const qsizetype end = text.indexOf(u';', i);
                BadPart(text.mid(start, (end < 0 ? n : end) - start));
            }
            // Steps over the ";". At the end of the text this leaves i one past n, which the loop
            // condition accepts as finished.
            ++i;
        } else {
            // An unquoted value cannot hold a ";", so the first one found from the start of the
            // entry is its end.
            const qsizetype end = semi < 0 ? n : semi;
            entry.value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        entries.push_back(entry);
    }
    return entries;
}

QString JoinConnectionString(const std::vector<ConnectionStringEntry>& entries) {
    QStringList parts;
    for (const ConnectionStringEntry& e : entries) {
        const QString& v = e.value;
        // "=" needs no braces because the parser ends the name at the first one, so "k=v" is read
        // back whole. A quote matters only as the first character, where it would open a quoted
        // value.
        const bool braced = v.contains(u';') || v.contains(u'{') || v.contains(u'}') ||
                            v.startsWith(u'"') || v.startsWith(u'\'') || v != v.trimmed();
        parts << e.name + u'=' +
                     (braced ? u'{' + QString(v).replace(u'}', QStringLiteral("}}")) + u'}' : v);
    }
    return parts.join(u';');
}

QString ConnectionStringValueOf(const std::vector<ConnectionStringEntry>& entries,
                                const QString& name) {
    for (const ConnectionStringEntry& e : entries) {
        // With duplicate names the first entry counts. A missing entry and one with an empty value
        // look the same to the caller.
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            return e.value;
        }
    }
    return {};
}

QString ProviderBaseName(const QString& provider) {
    // Both alternatives are anchored at the end: ".4.0" is removed as one run of dotted numbers,
    // and "SQLNCLI11" loses its bare digits.
    static const QRegularExpression version(QStringLiteral("(\\.\\d+)+$|\\d+$"));
    QString name = provider.trimmed().toUpper();
    name.remove(version);
    return name.isEmpty() ? QStringLiteral("MSDASQL") : name;
}

QString ODBCConnectionStringOf(const QString& connectionString) {
    const std::vector<ConnectionStringEntry> entries = ParseConnectionString(connectionString);
    const QString provider = ConnectionStringValueOf(entries, QStringLiteral("Provider"));
    const QString base = ProviderBaseName(provider);
    if (base == QLatin1String("MSDASQL")) {
        return BridgeString(entries);
    }
    if (base == QLatin1String("SQLOLEDB") || base == QLatin1String("SQLNCLI") ||
        base == QLatin1String("MSOLEDBSQL")) {
        return SqlServerString(entries);
    }
    // The message shows the name as written, version included, not the shortened base name.
    throw db::Error(dbaccessmsg::ProviderUnavailable(provider.trimmed()));
}

void AdoConnection::connect() {
    if (session_) {
        return;
    }
    try {
        // session_ is assigned only after the open succeeds, so a failed attempt leaves the object
        // disconnected and the next call tries again.
        session_ = OpenODBCSession(ODBCConnectionStringOf(connectionString_));
    } catch (const db::Error& e) {
        // Rebuilt so that a password quoted in the message is masked, while the SQL state and
        // native code stay available to callers.
        throw db::Error(MaskPasswords(e.message()), e.sqlState(), e.nativeCode());
    }
}

// The reference is valid until disconnect() or the end of this object, since session_ owns the
// session.
Session& AdoConnection::session() {
    connect();
    return *session_;
}

}  // namespace kestrava::dbaccess
