// ConnectionSettings: what a session needs to connect, in the shape a source
// connection record is turned into (provider, server, port, database,
// credentials and named provider options such as "PostgreSQL.SSLMode").
//
// Options read by the backends (names without case):
//   MySQL.Protocol            "mpSSL" requires TLS; anything else connects plain
//   MySQL.SSLCACert/SSLCert/SSLKey   PEM files
//   MySQL.SSLVerify           with TLS, "False" leaves the server's certificate
//                             unchecked; otherwise its certificate and host name
//                             are verified against SSLCACert, without one
//                             against the system's (systemCaFile)
//   MySQL.Compress            "True" compresses the protocol
//   MySQL.ConnectionTimeout   seconds; "0" or absent: the library's default
//   MySQL.ZeroDateAsNull      "True" reads 0000-00-00 dates as null
//   PostgreSQL.SSLMode        smDisable, smAllow, smPrefer, smRequire,
//                             smVerifyCA, smVerifyFull; smRequire verifies the
//                             certificate and host name unless
//   PostgreSQL.SSLVerify      is "False"; the verifying modes check against
//                             SSLCACert, without one against the system's
//   PostgreSQL.SSLCACert/SSLCert/SSLKey, PostgreSQL.ConnectionTimeout,
//   PostgreSQL.ApplicationName
//   SQLite.CreateIfMissing    "True" creates a missing database file
//   <Provider>.UseUnicode     "True" types text columns as wide strings
// Text always travels as UTF-8 (utf8mb4 for MariaDB), whatever UseUnicode says.
//
// Thread-safety: a value type.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace kestrava::db {

enum class Provider { MySql, PostgreSql, InterBase, SQLite, SqlServer, Unknown };

// "MYSQL", "POSTGRESQL", "INTERBASE", "SQLITE", "SQL SERVER"; compared
// without case. Unknown for any other text.
Provider providerFromName(const QString& name);

// Name=value entries in the order they were first set; names compare without
// case, so setting an entry again replaces its value in place.
class Options {
  public:
    void set(const QString& name, const QString& value);
    void remove(const QString& name);
    bool contains(const QString& name) const;
    // The value, or `fallback` when the entry is absent.
    QString value(const QString& name, const QString& fallback = {}) const;
    // True when the value is "True" (without case); `fallback` when absent.
    bool flag(const QString& name, bool fallback = false) const;
    // The value as a whole number; `fallback` when absent or not a number.
    int number(const QString& name, int fallback = 0) const;
    const QList<QPair<QString, QString>>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

  private:
    QList<QPair<QString, QString>> entries_;
};

// The file of the CA certificates the system trusts: $SSL_CERT_FILE, else
// the TLS library's default (on Debian /usr/lib/ssl/cert.pem, the
// ca-certificates bundle).
QString systemCaFile();

struct ConnectionSettings {
    QString providerName;
    QString server;  // empty for Firebird: the embedded engine opens `database`
    int port = 0;    // 0: the provider's default port
    QString database;
    QString username;
    QString password;
    bool loginPrompt = true;  // kept for callers; the layer never prompts
    Options specificOptions;

    Provider provider() const { return providerFromName(providerName); }
};

}  // namespace kestrava::db
