/*
 * Reads BDE parameter text into NAME=VALUE entries and opens a session from them. The parser
 * removes the quotes, so lookups work on plain entries and split them at the first "=". Connecting
 * chooses the database layer for the INTRBASE driver and the ODBC call layer for another driver
 * with a data source name, and refuses the rest. Errors pass through password masking on their way
 * out.
 */
#include "dbclients/dbaccess/bde_database.h"

#include "core/connection/connection_strings.h"
#include "dbclients/dbaccess/dbaccess_messages.h"
#include "dbclients/dbaccess/masked_text.h"

namespace kestrava::dbaccess {

namespace {

const QString kIntrbase = QStringLiteral("INTRBASE");
const QString kOdbcDsn = QStringLiteral("ODBC DSN");

// The entry may hold a password, so it is masked before it becomes part of the message.
[[noreturn]] void BadEntry(const QString& entry) {
    throw db::Error(dbaccessmsg::BadBDEParameter(MaskPasswords(entry)));
}

}  // namespace

QStringList ParseBDEParameters(const QString& text) {
    QStringList entries;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto separator = [](QChar c) { return c == u',' || c.isSpace(); };
    while (i < n) {
        while (i < n && separator(text[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const qsizetype start = i;
        QString entry;
        // An entry runs to the next separator outside quotes; a quoted run
        // may stand anywhere in it ("SERVER NAME=x" or SERVER NAME="x y").
        while (i < n && !separator(text[i])) {
            // Quotes are dropped and their content is added to the current entry, so SERVER
            // NAME="x y" and "SERVER NAME=x y" differ: in the first, the blank before NAME still
            // separates. Inside a run two quotes stand for one.
            if (text[i] == u'"') {
                bool closed = false;
                for (++i; i < n; ++i) {
                    if (text[i] == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
                            entry += u'"';
                            ++i;
                            continue;
                        }
                        closed = true;
                        ++i;
                        break;
                    }
                    entry += text[i];
                }
                if (!closed) {
                    BadEntry(text.mid(start));
                }
                // The entry goes on after the closing quote until a separator is reached.
                continue;
            }
            entry += text[i++];
        }
        const qsizetype eq = entry.indexOf(u'=');
        // The name before "=" must not be blank. An unquoted SERVER NAME=/x.fdb fails here,
        // because the blank cuts it and leaves "SERVER" alone.
        if (eq <= 0 || entry.left(eq).trimmed().isEmpty()) {
            // Shows the source text with its quotes, not the unquoted entry.
            BadEntry(text.mid(start, i - start));
        }
        entries << entry;
    }
    return entries;
}

QString BDEParameterValue(const QStringList& parameters, const QString& name) {
    for (const QString& entry : parameters) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0 && entry.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            // Only the first "=" divides, so "PASSWORD=b=c" gives "b=c". The value is not trimmed.
            return entry.mid(eq + 1);
        }
    }
    return {};
}

QStringList BDEDriverDefaultParameters(const QString& driver) {
    if (driver.trimmed().compare(kIntrbase, Qt::CaseInsensitive) == 0) {
        return {QStringLiteral("SERVER NAME="), QStringLiteral("USER NAME="),
                QStringLiteral("PASSWORD=")};
    }
    if (driver.trimmed().compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0) {
        return {QStringLiteral("ODBC DSN="), QStringLiteral("USER NAME="),
                QStringLiteral("PASSWORD=")};
    }
    return {};
}

QStringList BDEDriverNames() {
    return {kIntrbase, QStringLiteral("ODBC")};
}

void BdeDatabase::connect() {
    if (session_) {
        return;
    }
    const QString user = BDEParameterValue(parameters_, QStringLiteral("USER NAME"));
    const QString password = BDEParameterValue(parameters_, QStringLiteral("PASSWORD"));
    try {
        const QString dsn = BDEParameterValue(parameters_, kOdbcDsn);
        // The driver name is tested first, so INTRBASE ignores an "ODBC DSN" entry. For other
        // drivers the entry decides, whatever the driver is called.
        if (driverName_.trimmed().compare(kIntrbase, Qt::CaseInsensitive) == 0) {
            db::ConnectionSettings s;
            s.providerName = QStringLiteral("INTERBASE");
            s.database = BDEParameterValue(parameters_, QStringLiteral("SERVER NAME")).trimmed();
            if (s.database.isEmpty()) {
                throw db::Error(QString::fromLatin1(dbaccessmsg::kNoServerName));
            }
            s.username = user;
            s.password = password;
            // The login comes from the parameters, so the layer is told not to prompt for one.
            s.loginPrompt = false;
            session_ = OpenLayerSession(s);
        } else if (!dsn.trimmed().isEmpty()) {
            QString odbc = QStringLiteral("DSN=") + ConnectionStringValue(dsn.trimmed());
            // An empty user or password is left out, so no empty UID or PWD is passed on.
            if (!user.isEmpty()) {
                odbc += QStringLiteral(";UID=") + ConnectionStringValue(user);
            }
            if (!password.isEmpty()) {
                odbc += QStringLiteral(";PWD=") + ConnectionStringValue(password);
            }
            session_ = OpenODBCSession(odbc);
        } else {
            throw db::Error(dbaccessmsg::DriverUnavailable(driverName_.trimmed()));
        }
    } catch (const db::Error& e) {
        // Also catches the errors thrown above; masking leaves their SQL state and native code in
        // place.
        throw db::Error(MaskPasswords(e.message()), e.sqlState(), e.nativeCode());
    }
}

Session& BdeDatabase::session() {
    connect();
    return *session_;
}

}  // namespace kestrava::dbaccess
