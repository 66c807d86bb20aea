/*
 * Runs SQL, ends transactions and fetches rows on ODBC handles, turning each outcome into true or
 * false plus text. ODBCResultPasses decides for the prepare, execute, transaction and fetch calls.
 * For reading, BindODBCFieldValues gives the short columns their buffers, then each
 * GetODBCFieldValue call moves one row into StrValue and reads long columns separately.
 * Diagnostics live on the handle, so failure paths collect them before freeing it.
 */
#include "dbclients/odbc/odbc_statements.h"

#include <algorithm>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_columns.h"
#include "dbclients/odbc/odbc_messages.h"
#include "dbclients/odbc/odbc_values.h"

namespace kestrava {

namespace {

// Whether one of the handle's diagnostic records reports truncated data.
bool HasTruncation(SQLHANDLE handle, SQLSMALLINT handleType) {
    // All returned records are searched, since one call can leave several and the truncation need
    // not come first.
    const std::vector<ODBCDiagnosticCode> codes = ODBCDiagnosticCodes(handle, handleType);
    return std::any_of(codes.begin(), codes.end(), [](const ODBCDiagnosticCode& c) {
        return c.state == QLatin1String("01004");
    });
}

// SQL_NO_DATA passes too: a searched UPDATE or DELETE that matched nothing.
bool BatchResultPasses(SQLRETURN result, SQLHSTMT stmt, QString* warning) {
    return result == SQL_NO_DATA || ODBCResultPasses(result, stmt, SQL_HANDLE_STMT, warning);
}

}  // namespace

bool ODBCResultPasses(SQLRETURN result, SQLHANDLE handle, SQLSMALLINT handleType,
                      QString* warning) {
    if (result == SQL_SUCCESS) {
        return true;
    }
    // The records are searched only for SQL_SUCCESS_WITH_INFO; any other code fails at once.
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
        SetODBCError(error, odbcmsg::kAllocStmt, dbc, SQL_HANDLE_DBC);
        // No statement exists here, so the diagnostics came from the connection, and the null
        // handle leaves the caller nothing to free.
        stmt = SQL_NULL_HSTMT;
        return false;
    }
    const SQLRETURN result = ODBC().SQLPrepareW(stmt, ODBCText(sql), SQL_NTS);
    if (!ODBCResultPasses(result, stmt, SQL_HANDLE_STMT, warning)) {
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
        // For two updates in one text, the first result comes from SQLExecDirectW and the second
        // from here. SQL_NO_DATA at this point means the batch is finished, not that an update
        // matched nothing.
        const SQLRETURN result = ODBC().SQLMoreResults(stmt);
        if (result == SQL_NO_DATA) {
            break;
        }
        ok = BatchResultPasses(result, stmt, warning);
    }
    if (!ok) {
        // The caller gets the diagnostics alone, with no call description in front.
        error.clear();
        GetODBCErrorText(stmt, SQL_HANDLE_STMT, error);
        error = error.trimmed();
    }
    FreeODBCStatement(stmt);
    return ok;
}

bool SetAutoCommitOff(SQLHDBC dbc, QString& error, QString* warning) {
    // From here on, work on the connection stays uncommitted until ODBCCommit or ODBCRollback ends
    // the transaction.
    const SQLRETURN result = ODBC().SQLSetConnectAttrW(
        dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
        SQL_IS_UINTEGER);
    if (!ODBCResultPasses(result, dbc, SQL_HANDLE_DBC, warning)) {
        SetODBCError(error, odbcmsg::kAutoCommitOff, dbc, SQL_HANDLE_DBC);
        return false;
    }
    return true;
}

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

bool BindODBCFieldValues(SQLHSTMT stmt, TODBCFieldDescs& descs, QString& error) {
    for (TODBCFieldDesc& desc : descs) {
        desc.BufferLength = 0;
        // Size counts the terminator: a catalog CHAR(10) arrives as 11, so 10 characters are
        // mapped, giving 21 units or 42 bytes. This precedes the Size test because very wide text
        // can map to Size 0 and must then stay unbound.
        if (desc.ODBCDataType == SQL_C_CHAR && desc.Size > 0) {
            MapResultColumnType(SQL_WCHAR, SQLULEN(desc.Size - 1), desc);
        }
        if (desc.Size <= 0) {
            continue;
        }
        desc.AllocateValue(std::size_t(desc.Size));
        // SQLBindCol keeps both addresses and each fetch writes through them, so descs must not be
        // resized, nor its buffers reallocated, while rows are being fetched.
        if (!ODBCSucceeded(ODBC().SQLBindCol(stmt, SQLUSMALLINT(desc.FieldNo), desc.ODBCDataType,
                                             desc.Value(), desc.Size, &desc.BufferLength))) {
            SetODBCError(error, odbcmsg::kBindCol, stmt, SQL_HANDLE_STMT);
            return false;
        }
    }
    return true;
}

bool GetODBCFieldValue(SQLHSTMT stmt, TODBCFieldDescs& descs, QString& error, QString* warning) {
    const SQLRETURN result = ODBC().SQLFetch(stmt);
    if (result == SQL_NO_DATA) {
        return false;
    }
    if (!ODBCResultPasses(result, stmt, SQL_HANDLE_STMT, warning)) {
        error = ODBCDiagnostics(stmt, SQL_HANDLE_STMT);
        return false;
    }
    for (TODBCFieldDesc& desc : descs) {
        if (desc.Size <= 0) {
            bool isNull = false;
            if (!ReadLongODBCValue(stmt, SQLUSMALLINT(desc.FieldNo),
                                   desc.ODBCDataType == SQL_C_BINARY, desc.StrValue, isNull)) {
                SetODBCError(error, odbcmsg::kGetData, stmt, SQL_HANDLE_STMT);
            }
            // A long column has no bound indicator, so null is recorded by hand; the 0 means not
            // null, not an empty value.
            desc.BufferLength = isNull ? SQL_NULL_DATA : 0;
            continue;
        }
        const ODBCValueConverter convert = BoundValueConverter(desc.ODBCDataType);
        // The indicator is tested before converting: for a null the driver leaves the buffer
        // alone, and it may still hold the previous row's bytes.
        if (desc.BufferLength == SQL_NULL_DATA || !convert) {
            desc.StrValue = QString();
        } else {
            convert(static_cast<const std::byte*>(desc.Value()), desc.BufferLength, desc.Size,
                    desc.StrValue);
        }
    }
    return true;
}

}  // namespace kestrava
