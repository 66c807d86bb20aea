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

#include "core/odbc_field_desc.h"
#include "dbclients/odbc/odbc_driver_manager.h"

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

// Gives every description of `descs` with a Size above 0 its buffer and binds
// it to result column FieldNo of `stmt`, with BufferLength as indicator (the
// descriptions as DescribeODBCColumn fills them). Long columns (Size 0) stay
// unbound; drivers without SQL_GD_ANY_COLUMN need them after the bound ones.
// 8-bit character columns (SQL_C_CHAR, as the catalog descriptions have them)
// are bound as UTF-16 text with room for surrogate pairs, since drivers hand
// out 8-bit text in a character set of their own.
bool BindODBCFieldValues(SQLHSTMT stmt, TODBCFieldDescs& descs, QString& error);

// Fetches the next row of `stmt` into the StrValue of every description, in
// the text forms of odbc_values.h; a null gives an empty text, a long column
// is read whole in pieces. False at the end of the result (`error`
// untouched) and when the fetch fails. A long value that cannot be read
// leaves "SQLGetData Failed:" + diagnostics in `error` and an empty text; the
// other columns are still read and the result is true. A bound column of a C
// type outside odbc_values.h gives an empty text.
bool GetODBCFieldValue(SQLHSTMT stmt, TODBCFieldDescs& descs, QString& error,
                       QString* warning = nullptr);

// True for SQL_SUCCESS, and for SQL_SUCCESS_WITH_INFO without a truncation
// among the handle's diagnostics; the information goes to `warning` when
// given. Use after SQLExecute on a prepared statement.
bool ODBCResultPasses(SQLRETURN result, SQLHANDLE handle, SQLSMALLINT handleType, QString* warning);

}  // namespace kestrava
