// A connection of a test's own to an ODBC data source, for fixture statements
// and for reading back what a job wrote. Test failures are reported through
// gtest; nothing throws.
#pragma once

#include <QString>
#include <QStringList>

#include "dbclients/odbc/odbc_driver_manager.h"

namespace kestrava::testing {

class ODBCTestSession {
  public:
    // Loads the driver manager and connects; a failed connect fails the test.
    ODBCTestSession(const QString& dsn, const QString& user, const QString& password);
    ~ODBCTestSession();
    ODBCTestSession(const ODBCTestSession&) = delete;
    ODBCTestSession& operator=(const ODBCTestSession&) = delete;

    void Exec(const QString& sql);
    // Rows of `sql`, columns joined by "|", null as "<null>". Time stamps read
    // as "YYYY-MM-DD HH:MM:SS.mmm" and decimals without trailing zeros, so
    // every driver gives the same text for the same value.
    QStringList Rows(const QString& sql);

  private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

}  // namespace kestrava::testing
