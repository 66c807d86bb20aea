// ODBC and OLE DB connection strings for source and target connection
// records, as the ODBC layer and the OLE DB data access connect with them.
//
// The SQL Server texts are those the ODBC layer chose at start: the driver
// clause ("DRIVER={...}", SQLServerDriver() of the ODBC layer) and the OLE DB
// provider clause ("Provider=SQLOLEDB.1"); callers pass them.
//
// A value that contains ";", "{" or "}" is written in braces, with "}"
// doubled inside, so that no value can end its key early or add keys of its
// own; values inside a double-quoted Extended Properties text have their
// double quotes doubled. The strings hold passwords: never log or show them.
//
// Pure functions; reentrant. Never fail.
#ifndef KESTRAVA_CORE_CONNECTION_CONNECTION_STRINGS_H_
#define KESTRAVA_CORE_CONNECTION_CONNECTION_STRINGS_H_

#include <QString>

#include "core/reader_connection.h"
#include "core/writer_connection.h"

namespace kestrava {

// `value` as an ODBC connection-string value: unchanged, or braced when it
// contains ";", "{" or "}".
QString ConnectionStringValue(const QString& value);

// The ODBC connection string of an Access, dBase or SQL Server source or
// target; empty for every other kind. The file loses every double quote, and
// file and folder have "<CommonDocumentsDir>" expanded and backslashes made
// slashes.
QString GetODBCConnectionStringR(const TReaderConnection& connection,
                                 const QString& sqlServerDriver);
QString GetODBCConnectionStringW(const TWriterConnection& connection,
                                 const QString& sqlServerDriver);

// The OLE DB connection string: the Oracle provider, the SQL Server provider,
// the OLE DB kind's own text (the server field), or the ODBC bridge provider
// with a data source or an ODBC connection string. "<CommonDocumentsDir>" is
// expanded throughout.
QString GetADOConnectionStringR(const TReaderConnection& connection, const QString& sqlServerDriver,
                                const QString& sqlServerOleDbProvider);
QString GetADOConnectionStringW(const TWriterConnection& connection, const QString& sqlServerDriver,
                                const QString& sqlServerOleDbProvider);

}  // namespace kestrava

#endif  // KESTRAVA_CORE_CONNECTION_CONNECTION_STRINGS_H_
