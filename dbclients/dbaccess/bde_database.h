// The BDE database stand-in: a driver name and a parameter list
// (NAME=VALUE entries) opened as a session of dbaccess_session.h.
//
// What each driver reaches here:
//   INTRBASE   the InterBase/Firebird database named by SERVER NAME (a file
//              path, opened by the embedded engine, or "host:path"), with
//              USER NAME and PASSWORD, through the database layer
//   a driver whose parameters hold "ODBC DSN" (the BDE's ODBC drivers)
//              that ODBC data source with USER NAME and PASSWORD, through
//              the ODBC call layer
//   any other  nothing: connecting fails with "BDE driver <name> is not
//              available on this platform"
//
// Threading: one thread at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "dbclients/dbaccess/dbaccess_session.h"

namespace kestrava::dbaccess {

// The entries of a BDE parameter text, read as delimited text: entries are
// separated by commas and, outside double quotes, by blanks; an entry
// written in double quotes (a quote doubled inside) may hold both. Blank
// entries are dropped. Throws db::Error naming the (masked) entry that is
// not NAME=VALUE or whose quote is not closed.
QStringList ParseBDEParameters(const QString& text);

// The value of entry `name` (without case) of a parameter list, or empty.
QString BDEParameterValue(const QStringList& parameters, const QString& name);

// The parameters a new database of `driver` starts with, values empty
// ("SERVER NAME=", "USER NAME=", "PASSWORD=" ...); empty for a driver that
// is not available.
QStringList BDEDriverDefaultParameters(const QString& driver);

// The names of the drivers that reach a database here.
QStringList BDEDriverNames();

class BdeDatabase {
  public:
    // The process-unique name the sources and targets give their database.
    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }
    const QString& driverName() const { return driverName_; }
    void setDriverName(const QString& name) { driverName_ = name; }
    const QStringList& parameters() const { return parameters_; }
    // Replaces the list by the entries of ParseBDEParameters(text). Throws
    // db::Error for a text that does not parse.
    void setParameterText(const QString& text) { parameters_ = ParseBDEParameters(text); }
    void setParameters(const QStringList& entries) { parameters_ = entries; }

    bool isConnected() const { return session_ != nullptr; }
    // A no-op when connected. Throws db::Error.
    void connect();
    void disconnect() { session_.reset(); }
    // The session, connecting first when disconnected.
    Session& session();

  private:
    QString databaseName_;
    QString driverName_;
    QStringList parameters_;
    std::unique_ptr<Session> session_;
};

}  // namespace kestrava::dbaccess
