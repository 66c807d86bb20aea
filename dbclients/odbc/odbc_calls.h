// The connection operations of the ODBC call layer and its error convention.
//
// Every operation returns true on success, or false with an error text made of
// a fixed description of the failed call ending in " Failed:", followed by the
// handle's diagnostics (" " + SQLSTATE + " " + message, per diagnostic
// record). Only loading the driver manager raises (ODBCLoadError).
//
// Handles are owned by the caller: operations allocate into the references
// they are given and leave what they allocated there on failure, so the caller
// always releases with FreeODBCHandles (or SQLFreeHandle for statements).
//
// Threading: no shared state besides the driver manager; each set of handles
// is used by one thread at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "dbclients/odbc/odbc_driver_manager.h"

namespace kestrava {

// Wide-text views for the driver manager. The QString must outlive the call.
inline SQLWCHAR* ODBCText(const QString& text) {
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(text.utf16()));
}
inline QString FromODBCText(const SQLWCHAR* text, qsizetype length = -1) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

inline bool ODBCSucceeded(SQLRETURN result) {
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}

// Appends the diagnostics of `handle` to `text`; appends nothing for a null or
// invalid handle. Precondition: the driver manager is loaded.
void GetODBCErrorText(SQLHANDLE handle, SQLSMALLINT handleType, QString& text);

// Sets `error` to `description` followed by the diagnostics of `handle`.
void SetODBCError(QString& error, const QString& description, SQLHANDLE handle,
                  SQLSMALLINT handleType);

// The diagnostics of `handle` alone, as GetODBCErrorText appends them.
QString ODBCDiagnostics(SQLHANDLE handle, SQLSMALLINT handleType);

// The SQLSTATE and native error code of one diagnostic record.
struct ODBCDiagnosticCode {
    QString state;
    SQLINTEGER nativeError = 0;
};
// The codes of every diagnostic record of `handle`, in order; empty for a null
// or invalid handle. Precondition: the driver manager is loaded.
std::vector<ODBCDiagnosticCode> ODBCDiagnosticCodes(SQLHANDLE handle, SQLSMALLINT handleType);

// Descriptions of the installed drivers, in the driver manager's order. Loads
// the driver manager.
bool GetODBCDrivers(QStringList& drivers, QString& error);

// An installed driver: its description and the library the driver manager
// loads for it (the "Driver" attribute of its registration; may be empty).
struct ODBCDriverInfo {
    QString description;
    QString library;
};
// The installed drivers with their libraries, as GetODBCDrivers lists them.
bool GetODBCDriverInfos(std::vector<ODBCDriverInfo>& drivers, QString& error);

// The "key=value" attributes of driver `driver`'s registration (its
// odbcinst.ini section), in order; empty when it is not installed.
bool GetODBCDriverAttributes(const QString& driver, QStringList& attributes, QString& error);

// Allocates an environment (ODBC version 3) and a connection handle on it.
bool AllocODBCConnection(SQLHENV& env, SQLHDBC& dbc, QString& error);

// `connectionString` with a user name and password that are not empty
// appended as UID and PWD, each braced when it holds ";", "{" or "}". The
// dialogs keep both out of the strings they store.
QString ODBCStringWithCredentials(const QString& connectionString, const QString& userName,
                                  const QString& password);

// Connects by data source name with user name and password, or, when
// `dataSource` contains "DRIVER=" or starts with "DSN=" (any case), by that
// connection string
// without prompting, with a user name and password that are not empty
// appended as UID and PWD (braced where they need it). A positive
// `loginTimeoutSeconds` bounds the driver's login.
bool ODBCConnect(SQLHENV& env, SQLHDBC& dbc, const QString& dataSource, const QString& userName,
                 const QString& password, QString& error, int loginTimeoutSeconds = 0);

// A connection to a SQL Server prepared for bulk copy, through the SQL Server
// driver chosen at start (SQLServerDriver()); a positive `loginTimeoutSeconds`
// bounds the login.
bool ConnectBulkCopy(const QString& userName, const QString& password, const QString& database,
                     const QString& server, SQLHENV& env, SQLHDBC& dbc, QString& error,
                     int loginTimeoutSeconds = 0);

// A connection and a statement handle on it: a bulk-copy connection when
// `database` is not empty, otherwise ODBCConnect with `server` as the data
// source.
bool OpenODBCStatement(const QString& server, const QString& database, const QString& userName,
                       const QString& password, SQLHENV& env, SQLHDBC& dbc, SQLHSTMT& stmt,
                       QString& error);

// Allocates a statement on an open connection.
bool AllocODBCStatement(SQLHDBC dbc, SQLHSTMT& stmt, QString& error);

// Disconnects and frees the connection and the environment, ignoring results;
// both handles are null afterwards. Safe on null handles.
void FreeODBCHandles(SQLHENV& env, SQLHDBC& dbc);

// Frees a statement handle when set and clears it.
void FreeODBCStatement(SQLHSTMT& stmt);

// The text answer of SQLGetInfo; empty with "SQLGetInfo Failed:" + diagnostics
// in `error` when the call fails.
QString GetODBCInfoText(SQLHDBC dbc, SQLUSMALLINT infoType, QString& error);

// The SQL Server client the connection strings and bulk copy use.
struct SqlServerClient {
    QString driverClause;  // "DRIVER={...}"
    // The library whose bcp_* entry points LoadBCP resolves; empty when the
    // driver takes its bulk-copy calls as connection attributes (FreeTDS).
    QString bcpLibraryName;
    bool bulkCopyByAttributes = false;
    int indicatorLength = 8;
};

// The first known client whose driver is installed (descriptions compared
// without case), newest first: Microsoft's drivers (their bulk-copy library
// is the driver's own library as registered, else the library the client
// installs on Windows), then FreeTDS, else the classic "SQL Server" driver
// with "ODBCBCP.DLL" and 4-byte indicators.
SqlServerClient ChooseSqlServerClient(const std::vector<ODBCDriverInfo>& installedDrivers);

// The client chosen from the installed drivers on first use (this loads the
// driver manager; a failing driver list counts as an empty one).
const SqlServerClient& DetectedSqlServerClient();
QString SQLServerDriver();

// `connectionString` with a driver clause naming an Access driver ("DRIVER=
// {Microsoft Access Driver (...)}") that is not installed turned into the
// clause of the installed mdbtools driver (registered as "MDBTools", or with
// a libmdbodbc library), which reads .mdb and .accdb files; unchanged when it
// names no Access driver, when that driver is installed, or when no mdbtools
// driver is.
QString WithAccessDriver(const QString& connectionString,
                         const std::vector<ODBCDriverInfo>& installedDrivers);
inline constexpr char kSQLServerOleDbProvider[] = "Provider=SQLOLEDB.1";

}  // namespace kestrava
