/*
 * Copies a reader's connection settings into a db::Connection, and words the warning for an
 * encrypted connection whose certificate is not checked. A switch on the kind sets the provider
 * name and that provider's own options; the address, login and database fields are then filled by
 * the same lines whatever the kind. Nothing here opens the connection.
 */
#include "core/uni_connection.h"

#include "core/tools/enum_texts.h"

namespace kestrava {

void PrepareUniConnection(const TReaderConnection& c, db::Connection& connection) {
    db::ConnectionSettings& s = connection.settings();
    s.loginPrompt = false;
    // Comes before the provider, address and login are written, so they are not changed under an
    // open connection.
    connection.disconnect();
    db::Options& o = s.specificOptions;
    const QString timeOut = QString::number(c.TimeOut);
    // A copy, because c is read-only and the InterBase case has to pass on an empty server.
    QString server = c.Server;
    switch (c.ConnectionType) {
        case TDataSourceType::dsMySql:
            s.providerName = QStringLiteral("MYSQL");
            o.set(QStringLiteral("MySQL.SSLCACert"), c.SSLCACert);
            o.set(QStringLiteral("MySQL.SSLCert"), c.SSLCert);
            o.set(QStringLiteral("MySQL.SSLKey"), c.SSLKey);
            o.set(QStringLiteral("MySQL.SSLVerify"), BoolToText(c.SSLVerify));
            o.set(QStringLiteral("MySQL.Compress"), BoolToText(c.Compress));
            o.set(QStringLiteral("MySQL.ConnectionTimeout"), timeOut);
            o.set(QStringLiteral("MySQL.UseUnicode"), BoolToText(c.UseUnicode));
            // Any TLS value other than 0 asks for SSL; whether the certificate is checked is the
            // separate SSLVerify option above.
            o.set(QStringLiteral("MySQL.Protocol"),
                  c.TLS != 0 ? QStringLiteral("mpSSL") : QStringLiteral("mpDefault"));
            break;
        case TDataSourceType::dsPostgreSQL:
            s.providerName = QStringLiteral("POSTGRESQL");
            o.set(QStringLiteral("PostgreSQL.SSLCACert"), c.SSLCACert);
            o.set(QStringLiteral("PostgreSQL.SSLCert"), c.SSLCert);
            o.set(QStringLiteral("PostgreSQL.SSLKey"), c.SSLKey);
            o.set(QStringLiteral("PostgreSQL.SSLVerify"), BoolToText(c.SSLVerify));
            o.set(QStringLiteral("PostgreSQL.ConnectionTimeout"), timeOut);
            o.set(QStringLiteral("PostgreSQL.UseUnicode"), BoolToText(c.UseUnicode));
            o.set(QStringLiteral("PostgreSQL.SSLMode"),
                  c.TLS != 0 ? QStringLiteral("smRequire") : QStringLiteral("smDisable"));
            break;
        case TDataSourceType::dsInterbase:
            s.providerName = QStringLiteral("INTERBASE");
            o.set(QStringLiteral("InterBase.UseUnicode"), BoolToText(c.UseUnicode));
            // The database path alone addresses it: the embedded engine.
            server.clear();
            break;
        case TDataSourceType::dsSqLite:
            s.providerName = QStringLiteral("SQLITE");
            o.set(QStringLiteral("SQLite.UseUnicode"), BoolToText(c.UseUnicode));
            break;
        case TDataSourceType::dsSqlServerCE:
            s.providerName = QStringLiteral("SQL SERVER");
            o.set(QStringLiteral("SQL Server.OLEDBProvider"), QStringLiteral("prCompact"));
            break;
        // Other kinds get no provider name or options here, yet still receive the common fields
        // below.
        default:
            break;
    }
    // Has to follow the switch, which may have emptied server.
    s.server = server;
    s.username = c.UserName;
    s.password = c.Password;
    s.database = c.DataBase;
    s.port = c.Port;
}

QString UncheckedCertificateWarning(const TReaderConnection& c) {
    const bool server = c.ConnectionType == TDataSourceType::dsMySql ||
                        c.ConnectionType == TDataSourceType::dsPostgreSQL;
    // Decided from the settings alone, for the two kinds that are given TLS options above. An
    // empty result means no warning: with TLS at 0 no encryption was asked for, and with SSLVerify
    // on the check was.
    if (!server || c.TLS == 0 || c.SSLVerify) {
        return {};
    }
    return QStringLiteral("The certificate of ") + c.Server +
           QStringLiteral(
               " was not checked (SSLVerify=False): the connection is encrypted, but "
               "the server it reached may not be the one named");
}

}  // namespace kestrava
