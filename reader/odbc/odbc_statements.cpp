/*
 * Runs statements and transaction calls on handles that the caller owns and turns each driver
 * result into true or false plus an error text. The results that may carry a warning go through
 * ODBCResultPasses, which accepts information but treats truncated data as a failure. Diagnostics
 * belong to a handle and are replaced by the next call on it, so they are read right after the
 * failing call and before the statement is freed.
 */
#include "reader/odbc/odbc_statements.h"

#include <array>

#include "reader/odbc/odbc_calls.h"
#include "reader/odbc/odbc_messages.h"

namespace kestrava {

namespace {

// Whether one of the handle's diagnostic records reports truncated data.
bool HasTruncation(SQLHANDLE handle, SQLSMALLINT handleType) {
    // Records are numbered from 1, and a warning may have several, so all are searched until the
    // driver has no more. Only the state is fetched: five characters and a terminator.
    for (SQLSMALLINT record = 1;; ++record) {
        std::array<SQLWCHAR, 6> state{};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT messageLength = 0;
        const SQLRETURN result = ODBC().SQLGetDiagRecW(handleType, handle, record, state.data(),
                                                       &nativeError, nullptr, 0, &messageLength);
        if (!ODBCSucceeded(result)) {
            return false;
        }
        if (FromODBCText(state.data()) == QLatin1String("01004")) {
            return true;
        }
    }
}

// SQL_NO_DATA passes too: a searched UPDATE or DELETE that matched nothing.
bool BatchResultPasses(SQLRETURN result, SQLHSTMT stmt, QString* warning) {
    return result == SQL_NO_DATA || ODBCResultPasses(result, stmt, SQL_HANDLE_STMT, warning);
}

}  // namespace

// SQL_NO_DATA does not pass here; callers for whom it is normal must test it first, as
// BatchResultPasses does. `warning` is left untouched on plain success and on failure.
bool ODBCResultPasses(SQLRETURN result, SQLHANDLE handle, SQLSMALLINT handleType,
                      QString* warning) {
    if (result == SQL_SUCCESS) {
        return true;
    }
    if (result != SQL_SUCCESS_WITH_INFO || HasTruncation(handle, handleType)) {
        return false;
    }
    if (warning) {
        GetODBCErrorText(handle, handleType, *warning);
    }
    return true;
}

bool ODBCPrepare(SQLHDBC dbc, SQLHSTMT& stmt, const QString& sql, QString& error,
                 QString* warning) {
    if (ODBC().SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) {
        // No statement exists yet, so the diagnostics are on the connection.
        SetODBCError(error, odbcmsg::kAllocStmt, dbc, SQL_HANDLE_DBC);
        stmt = SQL_NULL_HSTMT;
        return false;
    }
    const SQLRETURN result = ODBC().SQLPrepareW(stmt, ODBCText(sql), SQL_NTS);
    if (!ODBCResultPasses(result, stmt, SQL_HANDLE_STMT, warning)) {
        // The error text must be taken before the statement is freed, since its diagnostics go
        // with it.
        SetODBCError(error, odbcmsg::kPrepareOpen + sql + odbcmsg::kPrepareClose, stmt,
                     SQL_HANDLE_STMT);
        FreeODBCStatement(stmt);
        return false;
    }
    return true;
}

bool ODBCExecDirect(SQLHDBC dbc, const QString& sql, QString& error, QString* warning,
                    std::int32_t timeoutSeconds) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (ODBC().SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) {
        SetODBCError(error, odbcmsg::kAllocStmtShort, dbc, SQL_HANDLE_DBC);
        return false;
    }
    // Zero or a negative value leaves the driver's own time-out in place. The attribute is an
    // integer passed by value in the pointer argument.
    if (timeoutSeconds > 0) {
        const SQLRETURN set = ODBC().SQLSetStmtAttrW(
            stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeoutSeconds)),
            SQL_IS_UINTEGER);
        // 01S02: the driver took a time-out of its own; that still bounds it.
        if (!ODBCResultPasses(set, stmt, SQL_HANDLE_STMT, warning)) {
            SetODBCError(error, odbcmsg::kQueryTimeout, stmt, SQL_HANDLE_STMT);
            FreeODBCStatement(stmt);
            return false;
        }
    }
    bool ok = BatchResultPasses(ODBC().SQLExecDirectW(stmt, ODBCText(sql), SQL_NTS), stmt, warning);
    // A failure in a later statement of a batch only shows in its own result.
    while (ok) {
        const SQLRETURN result = ODBC().SQLMoreResults(stmt);
        // From SQLMoreResults, SQL_NO_DATA means that the batch has no further result. It has to
        // be tested before BatchResultPasses, which would accept it and keep the loop running for
        // ever.
        if (result == SQL_NO_DATA) {
            break;
        }
        ok = BatchResultPasses(result, stmt, warning);
    }
    // This error is the trimmed diagnostics alone, without a description of the call or the SQL
    // text.
    if (!ok) {
        error.clear();
        GetODBCErrorText(stmt, SQL_HANDLE_STMT, error);
        error = error.trimmed();
    }
    FreeODBCStatement(stmt);
    return ok;
}

// Afterwards, changes on this connection stay pending until ODBCCommit or ODBCRollback ends the
// transaction.
bool SetAutoCommitOff(SQLHDBC dbc, QString& error, QString* warning) {
    const SQLRETURN result = ODBC().SQLSetConnectAttrW(
        dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
        SQL_IS_UINTEGER);
    if (!ODBCResultPasses(result, dbc, SQL_HANDLE_DBC, warning)) {
        SetODBCError(error, odbcmsg::kAutoCommitOff, dbc, SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

// Ends the transaction of the whole connection, so the work of all its statements is committed
// together. The diagnostics are on the connection too.
bool ODBCCommit(SQLHDBC dbc, QString& error, QString* warning) {
    if (!ODBCResultPasses(ODBC().SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), dbc, SQL_HANDLE_DBC,
                          warning)) {
        SetODBCError(error, odbcmsg::kCommit, dbc, SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

bool ODBCRollback(SQLHDBC dbc, QString& error, QString* warning) {
    if (!ODBCResultPasses(ODBC().SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), dbc, SQL_HANDLE_DBC,
                          warning)) {
        SetODBCError(error, odbcmsg::kRollback, dbc, SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

}  // namespace kestrava
