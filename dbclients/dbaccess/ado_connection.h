// The OLE DB connection stand-in: a connection string (the provider's
// complete text) opened as a session of dbaccess_session.h.
//
// What each provider reaches here:
//   MSDASQL (the ODBC bridge, the default when no Provider is named)
//     the ODBC data source of "Data Source" with "User ID" and "Password",
//     or the ODBC connection string in "Extended Properties", through the
//     ODBC call layer
//   SQLOLEDB, SQLNCLI, MSOLEDBSQL (any version suffix)
//     the SQL Server client the ODBC layer chose (SQLServerDriver()), with
//     "Data Source" as server, "Initial Catalog" as database and the login,
//     or a trusted connection with "Integrated Security=SSPI" or no login
//   any other provider
//     nothing: connecting fails with "OLE DB provider <name> is not
//     available on this platform"
//
// Connection strings never reach a log or a message unmasked: parse errors
// show the part that did not parse with its password masked.
//
// Threading: one thread at a time.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "dbclients/dbaccess/dbaccess_session.h"

namespace kestrava::dbaccess {

// One "name=value" entry of an OLE DB connection string; the name as
// written (trimmed), the value without its quotes.
struct ConnectionStringEntry {
    QString name;
    QString value;
};

// Splits an OLE DB connection string at ";". A value may be written in
// double or single quotes (the quote doubled inside) or in braces ("}"
// doubled inside), and then holds ";" and "=" freely. Throws db::Error
// naming the (masked) part that does not parse: an entry without "=", a
// quote or brace that is not closed, text after a closing quote.
std::vector<ConnectionStringEntry> ParseConnectionString(const QString& text);

// The entries as one OLE DB connection string that ParseConnectionString
// reads back to the same names and values: a value is braced ("}" doubled)
// when it holds ";", "{" or "}", starts with a quote, or starts or ends
// with white space. Requires: names without "=" or ";", and not empty.
QString JoinConnectionString(const std::vector<ConnectionStringEntry>& entries);

// The value of entry `name` (without case), or empty.
QString ConnectionStringValueOf(const std::vector<ConnectionStringEntry>& entries,
                                const QString& name);

// The provider's name without its version ("SQLOLEDB.1" gives "SQLOLEDB",
// "SQLNCLI11" gives "SQLNCLI"), upper case; "MSDASQL" when none is named.
QString ProviderBaseName(const QString& provider);

// The ODBC connection string that `connectionString` reaches, as listed
// above. Throws db::Error for a string that does not parse, for a provider
// that is not available and for a bridge string that names no data source.
QString ODBCConnectionStringOf(const QString& connectionString);

class AdoConnection {
  public:
    // The command time-out of a data set whose own is not set, in seconds.
    static constexpr int kDefaultCommandTimeout = 30;

    const QString& connectionString() const { return connectionString_; }
    // Takes effect at the next connect.
    void setConnectionString(const QString& text) { connectionString_ = text; }
    bool isConnected() const { return session_ != nullptr; }
    // A no-op when connected. Throws db::Error.
    void connect();
    void disconnect() { session_.reset(); }
    // The session, connecting first when disconnected.
    Session& session();

  private:
    QString connectionString_;
    std::unique_ptr<Session> session_;
};

}  // namespace kestrava::dbaccess
