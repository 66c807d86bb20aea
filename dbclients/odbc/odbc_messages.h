// The texts of the ODBC call layer: descriptions of failed calls (each is
// followed directly by the handle's diagnostics) and log lines.
#pragma once

namespace kestrava::odbcmsg {

// Gives callers fixed text for error messages and log lines, together with SQL Server catalog
// queries. A failure text is passed to SetODBCError with the handle whose diagnostics belong to
// it, while names ending in Open and Close are halves that enclose the SQL or name in question.
// Some calls have more than one wording, which helps to place a failure: ODBCPrepare reports a
// failed statement allocation with kAllocStmt, ODBCExecDirect with kAllocStmtShort. Spaces and
// punctuation are part of the final message.
inline constexpr char kAllocEnv[] =
    "SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, FHENV) Failed:";
inline constexpr char kSetOdbcVersion[] =
    "SQLSetEnvAttr(FHENV,SQL_ATTR_ODBC_VERSION, Pointer(SQL_OV_ODBC3),0) Failed:";
// Differs from kSetOdbcVersion only in the space after the inner opening bracket, so a comparison
// of whole texts tells the two apart.
inline constexpr char kSetOdbcVersionConnect[] =
    "SQLSetEnvAttr(FHENV,SQL_ATTR_ODBC_VERSION, Pointer( SQL_OV_ODBC3),0) Failed:";
inline constexpr char kSetOdbcVersionBulk[] =
    "SQLSetEnvAttr(FHENV,SQL_ATTR_ODBC_VERSION, POINTER( SQL_OV_ODBC3) Failed:";
inline constexpr char kSetPoolingOff[] =
    "SQLSetEnvAttr(FHENV,SQL_ATTR_CONNECTION_POOLING, Pointer(SQL_CP_OFF) Failed:";
inline constexpr char kAllocDbc[] = "SQLAllocHandle(SQL_HANDLE_DBC, FHENV, fhdbc) Failed:";
inline constexpr char kSetBulkCopy[] =
    "SQLSetConnectAttr(Fhdbc, SQL_COPT_SS_BCP, Pointer(true),SQL_IS_UINTEGER) Failed:";
inline constexpr char kSetLoginTimeout[] =
    "SQLSetConnectAttr(Fhdbc, SQL_ATTR_LOGIN_TIMEOUT) Failed:";
inline constexpr char kAllocStmt[] = "SQLAllocHandle(SQL_HANDLE_STMT, FHDBC, FHSMT) Failed:";
inline constexpr char kDriverConnect[] = "SQLDriverConnect Failed:";
inline constexpr char kConnect[] = "SQLConnect Failed:";
inline constexpr char kGetInfo[] = "SQLGetInfo Failed:";
inline constexpr char kDrivers[] = "SQLDrivers Failed:";
inline constexpr char kDataSources[] = "SQLDataSources Failed:";
inline constexpr char kConnectToDsn[] = "Failed to connect to DSN: ";
inline constexpr char kTables[] = "SQLTables Failed:";
inline constexpr char kProcedures[] = "SQLProcedures Failed:";
inline constexpr char kPrimaryKeys[] = "SQLPrimaryKeys Failed:";
inline constexpr char kColumns[] = "SQLColumns Failed:";
inline constexpr char kProcedureColumns[] = "SQLProcedureColumns Failed:";
inline constexpr char kColAttribute[] = "SQLColAttribute Failed:";
inline constexpr char kDescribeCol[] = "SQLDescribeCol Failed:";
inline constexpr char kBindCol[] = "SQLBindCol Failed:";
inline constexpr char kExecDirectOpen[] = "SQLExecDirect(FHSMT,PChar ('";
inline constexpr char kExecDirectClose[] = "'), SQL_NTS) Failed:";
// With T between the halves the message quotes select * from 'T' where 1=2. That condition holds
// for no row, so such a query yields column descriptions without data.
inline constexpr char kTableFieldsOpen[] = "SQLExecDirect(FHSMT,PChar ('select * from '";
inline constexpr char kTableFieldsClose[] = "' where 1=2'), SQL_NTS) Failed:";
// The number is what separates this text from the next three; in the last two it comes after the
// colon.
inline constexpr char kSetCursorType[] = "SQLSetStmtAttr Failed 1:";
inline constexpr char kSetRowBindType[] = "SQLSetStmtAttr Failed 2:";
inline constexpr char kSetRowArraySize[] = "SQLSetStmtAttr Failed: 3";
inline constexpr char kSetRowsFetchedPtr[] = "SQLSetStmtAttr Failed: 4";
inline constexpr char kGetDataLong[] = "SQLGetDataA Failed:";
inline constexpr char kGetData[] = "SQLGetData Failed:";
inline constexpr char kFieldNameSuffix[] = ", Field Name: ";
inline constexpr char kUsingBulkFetch[] = "Using Bulk Fetch";
inline constexpr char kReaderObjectType[] = "Reader";
inline constexpr char kSourceDirectory[] = "Source Directory: ";
// ODBCPrepare puts the full SQL between the halves, so a long statement makes an equally long
// message.
inline constexpr char kPrepareOpen[] = "SQLPrepare(FHSMT,PChar ('";
inline constexpr char kPrepareClose[] = "'), SQL_NTS) Failed:";
inline constexpr char kAllocStmtShort[] = "SQLAllocHandle Failed:";
inline constexpr char kQueryTimeout[] = "SQLSetStmtAttr(SQL_ATTR_QUERY_TIMEOUT) Failed:";
inline constexpr char kAutoCommitOff[] =
    "SQLSetConnectAttr(Fhdbc, SQL_ATTR_AUTOCOMMIT,Pointer(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER) "
    "Failed:";
inline constexpr char kCommit[] = "SQLEndTran(SQL_HANDLE_DBC,FHDBC,SQL_COMMIT) Failed:";
inline constexpr char kRollback[] = "SQLEndTran(SQL_HANDLE_DBC,FHDBC,SQL_ROLLBACK) Failed:";
inline constexpr char kSetKeepIdentity[] = "SetKeepIdentity Failed:";
inline constexpr char kSetKeepNulls[] = "SetKeepNulls Failed:";
inline constexpr char kSetFireTriggers[] = "SetFireTriggers Failed:";
inline constexpr char kSetCheckConstraints[] = "SetCheckConstraints Failed:";
inline constexpr char kSetHints[] = "SetFireTriggers/SetCheckConstraints Failed:";
inline constexpr char kBrowseConnect[] = "SQLBrowseConnect Failed:";
inline constexpr char kConnectionFailed[] = "Connection Failed:";
// The leading space lets it follow a bare call name: SQLFetch becomes SQLFetch Failed:
inline constexpr char kFailedSuffix[] = " Failed:";
// The MASTER.dbo prefix makes the query independent of the connection's current database.
inline constexpr char kSqlServerDatabases[] =
    "select name from MASTER.dbo.sysdatabases order by name";
// QUOTENAME brackets each part and doubles a closing bracket inside it, so table a]b in schema dbo
// of db gives [db].[dbo].[a]]b]. INFORMATION_SCHEMA.TABLES covers the current database only.
inline constexpr char kSqlServerTablesAndViews[] =
    "SELECT QUOTENAME(TABLE_CATALOG) + '.' + QUOTENAME(TABLE_SCHEMA) + '.' + "
    "QUOTENAME(TABLE_NAME) AS Expr1 FROM INFORMATION_SCHEMA.TABLES ORDER BY 1";
// Builds the same quoted names but filters out the views; ORDER BY 1 sorts by the joined name.
inline constexpr char kSqlServerTables[] =
    "SELECT QUOTENAME(TABLE_CATALOG) + '.' + QUOTENAME(TABLE_SCHEMA) + '.' + "
    "QUOTENAME(TABLE_NAME) AS Expr1 FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE <> 'VIEW' "
    "ORDER BY 1";
inline constexpr char kBcpInit[] = "bcp_init Failed:";
inline constexpr char kNoBulkCopyLibrary[] =
    "The SQL Server client has no bulk-copy library: its driver takes the bulk-copy calls";
inline constexpr char kBcpDone[] = "bcp_done Failed:";

}  // namespace kestrava::odbcmsg
