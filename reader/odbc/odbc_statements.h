// Statement and transaction calls of the ODBC layer, used by the target
// modules: preparing a parameterised statement, running SQL text directly,
// manual commit, commit and rollback. They work on handles the caller got
// from the connection calls (odbc_calls.h) and keeps; none of them loads the
// driver manager (LoadODBC must have run).
//
// Failures return false with the call's description followed by the handle's
// diagnostics in `error`. A result of SQL_SUCCESS_WITH_INFO is a success; its
// diagnostics are handed back in `warning` when the caller asks for them.
// Truncation (SQLSTATE 01004) is a failure.
//
// Threading: one thread per connection at a time.
#pragma once

#include <QString>
#include <cstdint>

#include "reader/odbc/odbc_driver_manager.h"

namespace kestrava {

// Allocates a statement on `dbc` into `stmt` and prepares `sql` on it. On
// failure `stmt` is freed again (null). The caller frees a prepared statement
// with FreeODBCStatement.
bool ODBCPrepare(SQLHDBC dbc, SQLHSTMT& stmt, const QString& sql, QString& error,
                 QString* warning = nullptr);

// Runs `sql` on a statement of its own and checks every result of the batch
// (one per statement of a multi-statement text). SQL_NO_DATA (an UPDATE or
// DELETE that touched no row) passes. A `timeoutSeconds` above 0 is the
// statement's query time-out; a driver that refuses it fails the call. The
// statement is freed in every case.
bool ODBCExecDirect(SQLHDBC dbc, const QString& sql, QString& error, QString* warning = nullptr,
                    std::int32_t timeoutSeconds = 0);

// Switches `dbc` to manual commit.
bool SetAutoCommitOff(SQLHDBC dbc, QString& error, QString* warning = nullptr);

bool ODBCCommit(SQLHDBC dbc, QString& error, QString* warning = nullptr);
bool ODBCRollback(SQLHDBC dbc, QString& error, QString* warning = nullptr);

// True for SQL_SUCCESS, and for SQL_SUCCESS_WITH_INFO without a truncation
// among the handle's diagnostics; the information goes to `warning` when
// given. Use after SQLExecute on a prepared statement.
bool ODBCResultPasses(SQLRETURN result, SQLHANDLE handle, SQLSMALLINT handleType, QString* warning);

}  // namespace kestrava
