/*
 * Turns a connection record into an access object and builds the texts its failures carry.
 * AccessPathOf reduces the record's kind to a path, and Create makes the matching access from it
 * without connecting. Fail sends its text through Masked before it throws, and AccessTarget
 * supplies the phrase that says what could not be reached.
 */
#include "widgets/sqlaccess/sql_access.h"

#include "core/tools/paths.h"
#include "dbclients/dbaccess/masked_text.h"
#include "widgets/sqlaccess/access_paths.h"
#include "widgets/sqlaccess/sqlaccess_messages.h"

namespace kestrava::shell {

using K = TDataSourceType;

// Kinds not listed, such as dsODBC or one added later, fall to OLEDB; a new kind with a path of
// its own needs a case here.
TSqlAccessPath AccessPathOf(TDataSourceType kind) {
    switch (kind) {
        case K::dsOracle:
            return TSqlAccessPath::Oracle;
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsInterbase:
        case K::dsSqLite:
        case K::dsSqlServerCE:
            return TSqlAccessPath::PlatformDb;
        case K::dsBDE:
            return TSqlAccessPath::BDE;
        default:
            return TSqlAccessPath::OLEDB;
    }
}

std::unique_ptr<TSqlAccess> TSqlAccess::Create(const TReaderConnection& connection) {
    switch (AccessPathOf(connection.ConnectionType)) {
        case TSqlAccessPath::Oracle:
            return detail::NewOracleAccess(connection);
        case TSqlAccessPath::PlatformDb:
            return detail::NewLayerAccess(connection);
        case TSqlAccessPath::BDE:
            return detail::NewDbAccessAccess(connection, TSqlAccessPath::BDE);
        case TSqlAccessPath::OLEDB:
            break;
    }
    // Stands after the switch so that OLEDB and a value outside the enumeration both end with a
    // result.
    return detail::NewDbAccessAccess(connection, TSqlAccessPath::OLEDB);
}

QString TSqlAccess::Masked(const QString& text) const {
    QString masked = dbaccess::MaskPasswords(text);
    // A server may repeat what it was given; a very short password would
    // mask ordinary words instead.
    const QString& password = connection_.Password;
    // The length test also keeps an empty password out: QString::replace with an empty search text
    // would put the mask between all characters.
    if (password.size() >= 4) {
        masked.replace(password, QLatin1String(dbaccess::kMask));
    }
    return masked;
}

void TSqlAccess::Fail(const QString& text) const {
    throw TSqlAccessError(Masked(text));
}

QString AccessTarget(const TReaderConnection& c) {
    const QString database = ReplaceCommonDocumentsDir(c.DataBase);
    switch (c.ConnectionType) {
        case K::dsMySql:
        case K::dsPostgreSQL: {
            QString server = c.Server.isEmpty() ? QStringLiteral("localhost") : c.Server;
            // Port 0 stands for no port: server db1 with port 5432 reads db1:5432, with port 0
            // just db1.
            if (c.Port != 0) {
                server += u':' + QString::number(c.Port);
            }
            return QStringLiteral("database \"") + database + QStringLiteral("\" on ") + server;
        }
        case K::dsInterbase:
        case K::dsSqLite:
        case K::dsSqlServerCE:
            return database.isEmpty() ? QString::fromLatin1(sqlmsg::kNoDatabase)
                                      : QStringLiteral("database \"") + database + u'"';
        case K::dsOracle:
            return QStringLiteral("Oracle database \"") + c.Server + QStringLiteral("\" as ") +
                   c.UserName;
        case K::dsBDE:
            return QStringLiteral("BDE driver ") + c.BDEDriver;
        case K::dsODBC:
            // Server may hold a whole connection string here, whose password can differ from the
            // record's own.
            return QStringLiteral("ODBC data source \"") + dbaccess::MaskPasswords(c.Server) + u'"';
        default:
            return c.Description.isEmpty() ? QStringLiteral("the data source")
                                           : QStringLiteral("\"") + c.Description + u'"';
    }
}

}  // namespace kestrava::shell
