// TOracleODBCSession: the Oracle session over the ODBC call layer, for
// Oracle's own ODBC driver.
//
// Array DML binds its rows row-wise and runs them in one SQLExecute with
// SQL_ATTR_PARAMSET_SIZE, reading each row's outcome from the row status
// array; a driver that stops at a failing row gets the rows after it sent
// again, and rows the driver marks failed without a diagnostic of their own
// (a driver that fails and undoes the whole array for one row) are run
// again one by one, so each row's own outcome counts. A driver that does
// not report how it
// runs parameter arrays (SQL_PARAM_ARRAY_ROW_COUNTS) gets one row per
// execution. Temporary LOBs live in memory and are
// written with SQLPutData when a single row binds them. ODBC has no direct
// path: a direct-path load is an array insert with the dialect's hint.
// Queries fetch kReadBuffer rows per call while every column has a bounded
// size, else row by row with long values read in pieces.
//
// What differs from database to database is held in a TOracleODBCDialect,
// so the mechanics run against other drivers too.
//
// Threading: one thread at a time, as TOracleSession.
#pragma once

#include <QString>
#include <functional>

#include "dbclients/odbc/odbc_driver_manager.h"
#include "dbclients/oracle/oracle_session.h"

namespace kestrava {

struct TOracleODBCDialect {
    // The connection text for a logon database, without user and password;
    // may throw TOracleError.
    std::function<QString(const QString& Database)> ConnectionText;
    // One row with one number: the bytes a character takes.
    QString CharacterSizeQuery;
    // Written between "INSERT " and "INTO" of a direct-path load.
    QString DirectPathHint;
};

// Oracle's dialect: the driver of the setting KESTRAVA_ORACLE_ODBC_DRIVER
// (environment), else the first installed driver whose name starts with
// "Oracle", and "DBQ=" + the database.
TOracleODBCDialect OracleODBCDialect();
// The driver OracleODBCDialect connects through: `Setting` when not
// empty, else the first of `Installed` starting with "Oracle" (any case);
// throws TOracleError "no Oracle ODBC driver is installed" without one.
QString ChooseOracleODBCDriver(const QString& Setting, const QStringList& Installed);

class TOracleODBCSession : public TOracleSession {
  public:
    static constexpr int kLoaderRows = 1000;
    // Columns longer than this many characters are read row by row.
    static constexpr int kBlockColumnChars = 4000;

    explicit TOracleODBCSession(TOracleODBCDialect Dialect);
    ~TOracleODBCSession() override;

    void LogOn(ToraConnectAs Mode, const QString& UserName, const QString& Password,
               const QString& Database) override;
    void LogOff() override;
    bool Connected() const override { return FDbc != SQL_NULL_HDBC; }
    int CharacterSize() override;
    std::vector<TOracleColumn> Describe(const QString& Sql) override;
    std::unique_ptr<TOracleCursor> Open(const QString& Sql, const TOracleVariables& Variables,
                                        const TOracleValues& Values) override;
    qint64 Execute(const QString& Sql, const TOracleVariables& Variables,
                   const TOracleValues& Values) override;
    std::vector<TOracleRowError> ExecuteArray(const QString& Sql, const TOracleVariables& Variables,
                                              const std::vector<TOracleValues>& Values,
                                              int Rows) override;
    std::shared_ptr<TOracleLob> CreateTemporaryLob(int Type) override;
    std::vector<TDplColumn> LoaderColumns(const QString& Table) override;
    int LoaderMaxRows() const override { return kLoaderRows; }
    std::vector<TOracleRowError> LoadDirectPath(const QString& Table,
                                                const std::vector<TDplColumn>& Columns,
                                                const std::vector<TOracleValues>& Values,
                                                int Rows) override;
    QString DirectPathNote() const override;
    void Commit() override;
    void Rollback() override;

    // The ODBC handles while connected, for the tests.
    SQLHDBC Connection() const { return FDbc; }

  private:
    // Throws "Not logged on" unless connected.
    void RequireConnection() const;

    TOracleODBCDialect FDialect;
    SQLHENV FEnv = SQL_NULL_HENV;
    SQLHDBC FDbc = SQL_NULL_HDBC;
    int FCharacterSize = 0;
    // The driver runs parameter arrays with row statuses.
    bool FParameterArrays = false;
};

}  // namespace kestrava
