// PrepareUniConnection: turns a source connection record into the settings of
// a database connection for the kinds reached through the database layer
// (MySQL, PostgreSQL, InterBase/Firebird, SQLite, SQL Server Compact).
//
// Thread-safety: touches only its arguments.
#pragma once

#include "core/reader_connection.h"
#include "platform/db/session.h"

namespace kestrava {

// Disconnects `connection` and sets its provider, named options, server,
// user, password, database and port from `c`; never connects. Option entries
// are set by name, so a second call replaces the first call's values.
void PrepareUniConnection(const TReaderConnection& c, db::Connection& connection);

// The Warning a log gives for `c` when its SSL connection does not check the
// server's certificate (SSLVerify=False); empty otherwise.
QString UncheckedCertificateWarning(const TReaderConnection& c);

}  // namespace kestrava
