// Setting up and ending a SQL Server bulk copy on a connection opened by
// ConnectBulkCopy, in this order: BcpInit, the option calls, rows sent by the
// target through the client, BcpDone. Failures return false with the call's
// description followed by the connection's diagnostics.
//
// Threading: one thread per connection at a time.
#pragma once

#include <QByteArray>
#include <QString>

#include "dbclients/odbc/bulk_copy_client.h"

namespace kestrava {

// Starts the copy into `table`; refused rows go to `errorFile`.
bool BcpInit(TBulkCopyClient& client, SQLHDBC dbc, const QByteArray& table,
             const QByteArray& errorFile, QString& error);
bool SetKeepIdentity(TBulkCopyClient& client, SQLHDBC dbc, QString& error);
bool SetKeepNulls(TBulkCopyClient& client, SQLHDBC dbc, QString& error);
// The hint text of the chosen hints, "FIRE_TRIGGERS" before
// "CHECK_CONSTRAINTS", in one call: a second hint call would replace the
// first. Nothing is called when neither is chosen.
bool SetBulkCopyHints(TBulkCopyClient& client, SQLHDBC dbc, bool fireTriggers,
                      bool checkConstraints, QString& error);
// Ends the copy; the rows it completed are not passed on.
bool BcpDone(TBulkCopyClient& client, SQLHDBC dbc, QString& error);

}  // namespace kestrava
