/*
 * Opens and releases ODBC connections and statements, lists the installed drivers and picks the
 * ones used for SQL Server and Access. Handles are built in the order environment, connection,
 * statement; a failing step returns at once with its error text and leaves earlier handles to the
 * caller. Connection strings, whether given or built for bulk copy, end in DriverConnect, which
 * may swap the Access driver clause first. Driver listings share one enumeration with its own
 * short-lived environment. The SQL Server choice and the list used for Access strings are kept for
 * the life of the process, so drivers installed later go unnoticed.
 */
#include "dbclients/odbc/odbc_calls.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <mutex>

#include "core/connection/connection_strings.h"
#include "dbclients/odbc/odbc_messages.h"

namespace kestrava {

namespace {

// Counted in characters, as SQLGetDiagRecW expects. A longer message is cut to 1023 characters and
// reported as SQL_SUCCESS_WITH_INFO, which ODBCSucceeded accepts.
constexpr SQLSMALLINT kMessageChars = 1024;
constexpr SQLSMALLINT kDriverDescriptionChars = 1024;

// `versionText` is the description used when setting the version fails, so each caller reports its
// own wording. In that case `env` stays allocated and the caller has to free it.
bool AllocEnvironment(SQLHENV& env, const char* versionText, QString& error) {
    if (ODBC().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kAllocEnv, env, SQL_HANDLE_ENV);
        return false;
    }
    // The version must be declared before the environment is used for anything else; without it
    // the driver manager refuses to allocate connections or list drivers.
    if (ODBC().SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                             0) != SQL_SUCCESS) {
        SetODBCError(error, versionText, env, SQL_HANDLE_ENV);
        return false;
    }
    return true;
}

void FreeEnvironment(SQLHENV& env) {
    if (env) {
        ODBC().SQLFreeHandle(SQL_HANDLE_ENV, env);
        env = SQL_NULL_HENV;
    }
}

// The whole match is the clause that WithAccessDriver replaces, and group 1 is the driver name
// without its braces. In "Driver = {Microsoft Access Driver (*.mdb)};DBQ=a.mdb" the group is
// "Microsoft Access Driver (*.mdb)".
const QRegularExpression& AccessDriverClause() {
    static const QRegularExpression clause(
        QStringLiteral(R"(DRIVER\s*=\s*\{(Microsoft Access Driver \([^}]*\))\})"),
        QRegularExpression::CaseInsensitiveOption);
    return clause;
}

// The installed drivers, listed once, and only for a string that names an
// Access driver.
QString WithInstalledAccessDriver(const QString& connectionString) {
    if (!AccessDriverClause().match(connectionString).hasMatch()) {
        return connectionString;
    }
    static std::vector<ODBCDriverInfo> drivers;
    static std::once_flag once;
    // Threads that arrive together wait for the one listing. If loading the driver manager raises,
    // the flag stays unset and the next call tries again; a listing that merely returns false is
    // kept as it is.
    std::call_once(once, [] {
        QString ignored;
        GetODBCDriverInfos(drivers, ignored);
    });
    return WithAccessDriver(connectionString, drivers);
}

// No completed string is asked for: the mdbtools driver leaves it unended,
// and the driver manager then reads past its copy of it.
bool DriverConnect(SQLHDBC dbc, const QString& connectionString, QString& error) {
    // Held in a local because ODBCText only points into the string, which must live until the
    // driver has read it.
    const QString text = WithInstalledAccessDriver(connectionString);
    // With SQL_DRIVER_NOPROMPT, missing connection details make the call fail instead of opening a
    // dialog.
    const SQLRETURN result = ODBC().SQLDriverConnectW(dbc, nullptr, ODBCText(text), SQL_NTS,
                                                      nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!ODBCSucceeded(result)) {
        SetODBCError(error, odbcmsg::kDriverConnect, dbc, SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

// Must run after the connection handle is allocated and before connecting, since the timeout
// applies to the login that follows. The number travels in the pointer argument itself.
bool SetLoginTimeout(SQLHDBC dbc, int seconds, QString& error) {
    if (ODBCSucceeded(ODBC().SQLSetConnectAttrW(
            dbc, SQL_ATTR_LOGIN_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), SQL_IS_UINTEGER))) {
        return true;
    }
    SetODBCError(error, odbcmsg::kSetLoginTimeout, dbc, SQL_HANDLE_DBC);
    return false;
}

}  // namespace

// Reads records 1, 2 and so on until the driver manager has no more, appending to what `text`
// already holds. With "SQLGetInfo Failed:" in it and one record of state 08003 and message "not
// open", the result is "SQLGetInfo Failed: 08003 not open".
void GetODBCErrorText(SQLHANDLE handle, SQLSMALLINT handleType, QString& text) {
    if (!handle) {
        return;
    }
    for (SQLSMALLINT record = 1;; ++record) {
        // Five SQLSTATE characters and the terminator. Both buffers are zeroed anew for each
        // record, so nothing of a previous message remains.
        std::array<SQLWCHAR, 6> state{};
        std::array<SQLWCHAR, kMessageChars> message{};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT messageLength = 0;
        const SQLRETURN result =
            ODBC().SQLGetDiagRecW(handleType, handle, record, state.data(), &nativeError,
                                  message.data(), kMessageChars, &messageLength);
        if (!ODBCSucceeded(result)) {
            return;
        }
        text += ' ' + FromODBCText(state.data()).trimmed() + ' ' +
                FromODBCText(message.data()).trimmed();
    }
}

QString ODBCDiagnostics(SQLHANDLE handle, SQLSMALLINT handleType) {
    QString text;
    GetODBCErrorText(handle, handleType, text);
    return text;
}

std::vector<ODBCDiagnosticCode> ODBCDiagnosticCodes(SQLHANDLE handle, SQLSMALLINT handleType) {
    std::vector<ODBCDiagnosticCode> codes;
    if (!handle) {
        return codes;
    }
    for (SQLSMALLINT record = 1;; ++record) {
        std::array<SQLWCHAR, 6> state{};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT messageLength = 0;
        // No message buffer is passed, so the driver manager may answer SQL_SUCCESS_WITH_INFO
        // because the text did not fit. The state and native code are filled in all the same.
        const SQLRETURN result = ODBC().SQLGetDiagRecW(handleType, handle, record, state.data(),
                                                       &nativeError, nullptr, 0, &messageLength);
        if (!ODBCSucceeded(result)) {
            return codes;
        }
        codes.push_back({FromODBCText(state.data()), nativeError});
    }
}

// Replaces any earlier error text. Call it straight after the failed call, because the next ODBC
// call on the same handle discards its diagnostics.
void SetODBCError(QString& error, const QString& description, SQLHANDLE handle,
                  SQLSMALLINT handleType) {
    error = description;
    GetODBCErrorText(handle, handleType, error);
}

namespace {

// Each installed driver's description and its "key=value" attributes, in the
// driver manager's order.
struct DriverEntry {
    QString description;
    QStringList attributes;
};

// Drivers read before a failure stay in `drivers` even though the result is false. The callers
// pass such a partial list on.
bool ListDrivers(std::vector<DriverEntry>& drivers, QString& error) {
    drivers.clear();
    LoadODBC();
    SQLHENV env = SQL_NULL_HENV;
    if (!AllocEnvironment(env, odbcmsg::kSetOdbcVersion, error)) {
        // Needed because AllocEnvironment leaves the environment allocated when only setting the
        // version failed.
        FreeEnvironment(env);
        return false;
    }
    bool ok = true;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        std::array<SQLWCHAR, kDriverDescriptionChars> description{};
        std::array<SQLWCHAR, kDriverDescriptionChars> attributes{};
        SQLSMALLINT descriptionLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN result = ODBC().SQLDriversW(
            env, direction, description.data(), kDriverDescriptionChars, &descriptionLength,
            attributes.data(), kDriverDescriptionChars, &attributesLength);
        // The normal end of the list, also on the first pass when no driver is installed; the
        // result is then true with an empty list.
        if (result == SQL_NO_DATA) {
            break;
        }
        if (!ODBCSucceeded(result)) {
            SetODBCError(error, odbcmsg::kDrivers, env, SQL_HANDLE_ENV);
            ok = false;
            break;
        }
        // The attributes are "key=value" texts, each ended by a NUL, the list
        // by a second one.
        DriverEntry driver{FromODBCText(description.data()), {}};
        // Steps from text to text. For "Driver=a.so", NUL, "Setup=b", NUL, NUL, the pointer moves
        // 11 + 1 characters to "Setup=b", then 7 + 1 to the closing NUL, where the loop ends.
        for (const SQLWCHAR* pair = attributes.data();
             *pair && pair < attributes.data() + attributes.size();) {
            const QString text = FromODBCText(pair);
            driver.attributes << text;
            pair += text.size() + 1;
        }
        drivers.push_back(std::move(driver));
    }
    FreeEnvironment(env);
    return ok;
}

}  // namespace

// psqlODBC takes braces around a plain value literally, so only values that
// need them get them.
QString ODBCStringWithCredentials(const QString& connectionString, const QString& userName,
                                  const QString& password) {
    QString text = connectionString;
    // Skips empty values and adds a separator only where one is missing. "DSN=x" with user "sa"
    // and password "a;b" becomes "DSN=x;UID=sa;PWD={a;b}"; "DSN=x; " gets no second semicolon
    // because trailing blanks are ignored in the test.
    const auto append = [&text](const char* key, const QString& value) {
        if (value.isEmpty()) {
            return;
        }
        if (!text.trimmed().endsWith(QLatin1Char(';'))) {
            text += QLatin1Char(';');
        }
        text += QLatin1String(key) + QLatin1Char('=') + ConnectionStringValue(value);
    };
    append("UID", userName);
    append("PWD", password);
    return text;
}

bool GetODBCDriverInfos(std::vector<ODBCDriverInfo>& drivers, QString& error) {
    std::vector<DriverEntry> entries;
    const bool ok = ListDrivers(entries, error);
    drivers.clear();
    for (const DriverEntry& entry : entries) {
        ODBCDriverInfo driver{entry.description, {}};
        for (const QString& text : entry.attributes) {
            // The 7 below is the length of "Driver=". Without this attribute the library stays
            // empty, and ChooseSqlServerClient then uses the name from its own table.
            if (text.startsWith(QLatin1String("Driver="), Qt::CaseInsensitive)) {
                driver.library = text.mid(7);
            }
        }
        drivers.push_back(std::move(driver));
    }
    return ok;
}

// A driver that is not installed is no error: the result is true with empty attributes. False
// means that the listing itself failed.
bool GetODBCDriverAttributes(const QString& driver, QStringList& attributes, QString& error) {
    attributes.clear();
    std::vector<DriverEntry> entries;
    const bool ok = ListDrivers(entries, error);
    for (const DriverEntry& entry : entries) {
        if (entry.description.compare(driver, Qt::CaseInsensitive) == 0) {
            attributes = entry.attributes;
            break;
        }
    }
    return ok;
}

bool GetODBCDrivers(QStringList& drivers, QString& error) {
    std::vector<ODBCDriverInfo> infos;
    const bool ok = GetODBCDriverInfos(infos, error);
    drivers.clear();
    for (const ODBCDriverInfo& info : infos) {
        drivers << info.description;
    }
    return ok;
}

bool AllocODBCConnection(SQLHENV& env, SQLHDBC& dbc, QString& error) {
    LoadODBC();
    if (!AllocEnvironment(env, odbcmsg::kSetOdbcVersionConnect, error)) {
        return false;
    }
    if (ODBC().SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kAllocDbc, dbc, SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

bool ODBCConnect(SQLHENV& env, SQLHDBC& dbc, const QString& dataSource, const QString& userName,
                 const QString& password, QString& error, int loginTimeoutSeconds) {
    if (!AllocODBCConnection(env, dbc, error)) {
        return false;
    }
    // Zero or a negative value leaves the driver's own login timeout in place.
    if (loginTimeoutSeconds > 0 && !SetLoginTimeout(dbc, loginTimeoutSeconds, error)) {
        return false;
    }
    // The upper-case copy serves only the test; the driver gets the original, so passwords and
    // paths keep their case. " dsn=Orders" is taken as a connection string, plain "Orders" as a
    // data source name.
    const QString upper = dataSource.toUpper();
    if (upper.contains(QLatin1String("DRIVER=")) || upper.trimmed().startsWith(QLatin1String("DSN="))) {
        return DriverConnect(dbc, ODBCStringWithCredentials(dataSource, userName, password), error);
    }
    const SQLRETURN result = ODBC().SQLConnectW(
        dbc, ODBCText(dataSource), SQLSMALLINT(dataSource.size()), ODBCText(userName),
        SQLSMALLINT(userName.size()), ODBCText(password), SQLSMALLINT(password.size()));
    if (!ODBCSucceeded(result)) {
        SetODBCError(error, odbcmsg::kConnect, dbc, SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

bool ConnectBulkCopy(const QString& userName, const QString& password, const QString& database,
                     const QString& server, SQLHENV& env, SQLHDBC& dbc, QString& error,
                     int loginTimeoutSeconds) {
    LoadODBC();
    // On first use this lists the drivers through an environment of its own, so nothing in `env`
    // or `dbc` is touched yet.
    const QString driver = SQLServerDriver();
    if (ODBC().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kAllocEnv, env, SQL_HANDLE_ENV);
        return false;
    }
    if (!ODBCSucceeded(ODBC().SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        SetODBCError(error, odbcmsg::kSetOdbcVersionBulk, env, SQL_HANDLE_ENV);
        return false;
    }
    if (!ODBCSucceeded(ODBC().SQLSetEnvAttr(env, SQL_ATTR_CONNECTION_POOLING,
                                            reinterpret_cast<SQLPOINTER>(SQL_CP_OFF), 0))) {
        SetODBCError(error, odbcmsg::kSetPoolingOff, env, SQL_HANDLE_ENV);
        return false;
    }
    if (ODBC().SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kAllocDbc, dbc, SQL_HANDLE_DBC);
        return false;
    }
    constexpr SQLINTEGER kBulkCopyAttribute = 1219;
    // Bulk copy has to be enabled on the handle before connecting; an open connection cannot be
    // switched over. Only SQL_SUCCESS is accepted here, so an answer with a warning also ends the
    // attempt.
    if (ODBC().SQLSetConnectAttrW(dbc, kBulkCopyAttribute, reinterpret_cast<SQLPOINTER>(1),
                                  SQL_IS_UINTEGER) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kSetBulkCopy, dbc, SQL_HANDLE_DBC);
        return false;
    }
    if (loginTimeoutSeconds > 0 && !SetLoginTimeout(dbc, loginTimeoutSeconds, error)) {
        return false;
    }
    QString connectionString;
    // Windows authentication is used only when user name and password are both blank. User "sa"
    // with an empty password still logs in by UID and PWD, while no user, server "db1" and
    // database "Orders" end in ";Server=db1;Database=Orders;Trusted_Connection=Yes".
    if (!(userName.trimmed() + password.trimmed()).isEmpty()) {
        connectionString = driver + ";Server=" + ConnectionStringValue(server) +
                           ";UID=" + ConnectionStringValue(userName) +
                           ";PWD=" + ConnectionStringValue(password) +
                           ";DATABASE=" + ConnectionStringValue(database) + ";";
    } else {
        connectionString = driver + ";Server=" + ConnectionStringValue(server) +
                           ";Database=" + ConnectionStringValue(database) +
                           ";Trusted_Connection=Yes";
    }
    return DriverConnect(dbc, connectionString, error);
}

bool AllocODBCStatement(SQLHDBC dbc, SQLHSTMT& stmt, QString& error) {
    if (ODBC().SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) {
        // If no statement handle came back, the reason is recorded on the connection, so the
        // diagnostics are read from there.
        SetODBCError(error, odbcmsg::kAllocStmt, stmt ? stmt : dbc,
                     stmt ? SQL_HANDLE_STMT : SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

bool OpenODBCStatement(const QString& server, const QString& database, const QString& userName,
                       const QString& password, SQLHENV& env, SQLHDBC& dbc, SQLHSTMT& stmt,
                       QString& error) {
    const bool connected =
        database.isEmpty() ? ODBCConnect(env, dbc, server, userName, password, error)
                           : ConnectBulkCopy(userName, password, database, server, env, dbc, error);
    // The statement is tried only on an open connection. On failure the handles already allocated
    // remain set for the caller to free.
    return connected && AllocODBCStatement(dbc, stmt, error);
}

void FreeODBCHandles(SQLHENV& env, SQLHDBC& dbc) {
    // A connected handle cannot be freed, so the disconnect comes first. It fails harmlessly when
    // the connection was never opened, and the handle is freed either way.
    if (dbc) {
        ODBC().SQLDisconnect(dbc);
        ODBC().SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc = SQL_NULL_HDBC;
    }
    FreeEnvironment(env);
}

// Call this before FreeODBCHandles: disconnecting frees the statements still on the connection,
// and `stmt` would then refer to a handle that no longer exists.
void FreeODBCStatement(SQLHSTMT& stmt) {
    if (stmt) {
        ODBC().SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        stmt = SQL_NULL_HSTMT;
    }
}

QString GetODBCInfoText(SQLHDBC dbc, SQLUSMALLINT infoType, QString& error) {
    std::array<SQLWCHAR, 256> buffer{};
    SQLSMALLINT length = 0;
    // SQLGetInfoW takes the buffer size in bytes, unlike the diagnostic and driver-list calls,
    // which count characters. On success `error` is left as it was, so clear it beforehand to tell
    // an empty answer from a failure.
    const SQLRETURN result = ODBC().SQLGetInfoW(
        dbc, infoType, buffer.data(), SQLSMALLINT(buffer.size() * sizeof(SQLWCHAR)), &length);
    if (!ODBCSucceeded(result)) {
        SetODBCError(error, odbcmsg::kGetInfo, dbc, SQL_HANDLE_DBC);
        return QString();
    }
    return FromODBCText(buffer.data());
}

SqlServerClient ChooseSqlServerClient(const std::vector<ODBCDriverInfo>& installedDrivers) {
    struct Known {
        const char* driver;
        const char* library;  // nullptr: bulk copy by connection attributes
    };
    // The order is the preference: the first entry found among the installed drivers wins,
    // whatever order those are listed in. With FreeTDS and ODBC Driver 17 both installed, Driver
    // 17 is chosen.
    static constexpr Known kKnown[] = {
        {"ODBC Driver 18 for SQL Server", "msodbcsql18.dll"},
        {"ODBC Driver 17 for SQL Server", "msodbcsql17.dll"},
        {"ODBC Driver 11 for SQL Server", "MSODBCSQL11.dll"},
        {"SQL Server Native Client 11.0", "Sqlncli11.dll"},
        {"SQL Server Native Client 10.0", "Sqlncli10.dll"},
        {"SQL Native Client", "Sqlncli.dll"},
        {"FreeTDS", nullptr},
    };
    for (const Known& known : kKnown) {
        const auto installed =
            std::find_if(installedDrivers.begin(), installedDrivers.end(), [&](const auto& d) {
                return d.description.compare(QLatin1String(known.driver), Qt::CaseInsensitive) == 0;
            });
        if (installed == installedDrivers.end()) {
            continue;
        }
        SqlServerClient client;
        client.driverClause = QStringLiteral("DRIVER={%1}").arg(known.driver);
        // The registered library goes first, since it is the file the driver manager itself loads.
        // For FreeTDS the library name stays empty and the flag is set instead.
        if (known.library) {
            client.bcpLibraryName =
                installed->library.isEmpty() ? QString(known.library) : installed->library;
        } else {
            client.bulkCopyByAttributes = true;
        }
        return client;
    }
    // The values follow the field order of SqlServerClient, so a field inserted there shifts them.
    // Only this fallback sets the indicator length to 4; clients from the table keep the default
    // of 8.
    return {QStringLiteral("DRIVER={SQL Server}"), QStringLiteral("ODBCBCP.DLL"), false, 4};
}

const SqlServerClient& DetectedSqlServerClient() {
    static SqlServerClient client;
    static std::once_flag once;
    // The client is written once and only read afterwards, so the returned reference can be shared
    // between threads and stays valid. An exception from loading the driver manager reaches the
    // caller, and the next call tries again.
    std::call_once(once, [] {
        std::vector<ODBCDriverInfo> drivers;
        QString ignored;
        GetODBCDriverInfos(drivers, ignored);
        client = ChooseSqlServerClient(drivers);
    });
    return client;
}

QString SQLServerDriver() {
    return DetectedSqlServerClient().driverClause;
}

QString WithAccessDriver(const QString& connectionString,
                         const std::vector<ODBCDriverInfo>& installedDrivers) {
    const QRegularExpressionMatch named = AccessDriverClause().match(connectionString);
    if (!named.hasMatch()) {
        return connectionString;
    }
    const auto installed = [&](const auto& matches) {
        return std::find_if(installedDrivers.begin(), installedDrivers.end(), matches);
    };
    // Compares the full name, including the file types in parentheses, so an installed Access
    // driver registered under a different list of types does not count as the one named.
    if (installed([&](const ODBCDriverInfo& d) {
            return d.description.compare(named.captured(1), Qt::CaseInsensitive) == 0;
        }) != installedDrivers.end()) {
        return connectionString;
    }
    // The library's file name is checked as well, because the driver may be registered under any
    // description: "/usr/lib/libmdbodbcW.so" qualifies by its start.
    const auto mdbtools = installed([](const ODBCDriverInfo& d) {
        return d.description.compare(QLatin1String("MDBTools"), Qt::CaseInsensitive) == 0 ||
               QFileInfo(d.library).fileName().startsWith(QLatin1String("libmdbodbc"));
    });
    if (mdbtools == installedDrivers.end()) {
        return connectionString;
    }
    QString text = connectionString;
    // Only the matched clause changes, and the registered description is used as the new name.
    // "Driver={Microsoft Access Driver (*.mdb)};DBQ=a.mdb" becomes "DRIVER={MDBTools};DBQ=a.mdb"
    // when the driver is registered as MDBTools.
    return text.replace(named.capturedStart(), named.capturedLength(),
                        QStringLiteral("DRIVER={%1}").arg(mdbtools->description));
}

}  // namespace kestrava
