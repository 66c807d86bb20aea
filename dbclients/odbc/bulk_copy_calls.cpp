/*
 * Wraps the setup and end calls of a bulk copy so that each gives a bool and, on failure, an error
 * text naming the step. Each wrapper hands the client's result to Check, which reads the
 * diagnostics from the same connection.
 */
#include "dbclients/odbc/bulk_copy_calls.h"

#include <QByteArrayList>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_messages.h"

namespace kestrava {

namespace {

// On success `error` keeps its old content, so callers test the result, not the text. Diagnostics
// are read at once, because a later ODBC call on the handle would clear them.
bool Check(bool ok, SQLHDBC dbc, const char* description, QString& error) {
    if (!ok) {
        SetODBCError(error, description, dbc, SQL_HANDLE_DBC);
    }
    return ok;
}

}  // namespace

bool BcpInit(TBulkCopyClient& client, SQLHDBC dbc, const QByteArray& table,
             const QByteArray& errorFile, QString& error) {
    return Check(client.Init(dbc, table, errorFile), dbc, odbcmsg::kBcpInit, error);
}

bool SetKeepIdentity(TBulkCopyClient& client, SQLHDBC dbc, QString& error) {
    return Check(client.Control(dbc, TBcpOption::KeepIdentity), dbc, odbcmsg::kSetKeepIdentity,
                 error);
}

bool SetKeepNulls(TBulkCopyClient& client, SQLHDBC dbc, QString& error) {
    return Check(client.Control(dbc, TBcpOption::KeepNulls), dbc, odbcmsg::kSetKeepNulls, error);
}

bool SetBulkCopyHints(TBulkCopyClient& client, SQLHDBC dbc, bool fireTriggers,
                      bool checkConstraints, QString& error) {
    QByteArrayList hints;
    if (fireTriggers) {
        hints << "FIRE_TRIGGERS";
    }
    if (checkConstraints) {
        hints << "CHECK_CONSTRAINTS";
    }
    if (hints.isEmpty()) {
        return true;
    }
    // At least one hint is chosen here, so a missing one means the other stands alone: false, true
    // sends "CHECK_CONSTRAINTS" and reports kSetCheckConstraints.
    const char* description = !checkConstraints ? odbcmsg::kSetFireTriggers
                              : !fireTriggers   ? odbcmsg::kSetCheckConstraints
                                                : odbcmsg::kSetHints;
    return Check(client.Control(dbc, TBcpOption::Hints, hints.join(", ")), dbc, description, error);
}

bool BcpDone(TBulkCopyClient& client, SQLHDBC dbc, QString& error) {
    // Zero completed rows still count as success.
    return Check(client.Done(dbc) != -1, dbc, odbcmsg::kBcpDone, error);
}

}  // namespace kestrava
