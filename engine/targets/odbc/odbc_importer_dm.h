// TODBCImporterDM: the target module that writes a job's rows into an ODBC
// data source (the connection's ServerName; UserName and Password). Rows go
// through prepared statements whose parameters are bound once, to buffers
// each row's values are written into, as UTF-16 text with the column's SQL
// type, so the driver converts them (a value longer than its buffer or the
// bound size binds that parameter again); a null value (ValueIsNull) is bound as null, an empty
// text as an empty text.
//
// With CommitData off the whole job (SQL before, every row, SQL after) is one
// transaction, committed at the finish only when no row failed and the job
// was not stopped; otherwise every statement commits at once.
//
// Threading: as TImporterDM.
#pragma once

#include <QString>
#include <vector>

#include "core/odbc_field_desc.h"
#include "engine/targets/importer_dm.h"
#include "reader/odbc/odbc_driver_manager.h"

namespace kestrava {

class TODBCImporterDM : public TImporterDM {
  public:
    ~TODBCImporterDM() override;

    // Columns of the table (or parameters of the procedure) with their
    // primary-key flags, on a connection of Connect. Throws EngineError when
    // they cannot be read.
    TZUBFieldDefs GetFieldsForTable(const QString& TableName) override;
    // Takes the driver's identifier quote and reads the descriptions again
    // into the fields (by position): when they cannot be read, or fewer than
    // the fields, the start fails. A PostgreSQL procedure is called with
    // CALL, as the driver's call escape cannot reach it.
    void SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) override;
    // Connects, switches to manual commit unless CommitData (a failed switch
    // fails the start), runs SQL before and prepares the statements.
    bool StartLoad(QString& Error) override;
    // True when the count statement's one column gives a number above 0. A
    // count that cannot be executed or read is logged and sets Failed.
    bool CheckUpdateKey() override;
    bool LoadData() override;
    // An update or delete that matches no row logs a Warning and returns
    // false, so the row is counted as rejected.
    bool UpdateData() override;
    bool DeleteData() override;
    bool KeepsJobInTransaction() const override;
    // Runs SQL after unless the job was stopped ("Execution has failed"),
    // commits or rolls back ("Transformation was rolled back"), frees the
    // connection.
    bool FinishLoad(QString& Error) override;

  protected:
    // Opens the connection of a load and of the descriptions; by default the
    // data source ServerName with UserName and Password. A failure's text
    // says so ("Failed to Connect : " and the driver's message).
    virtual bool Connect(SQLHENV& Env, SQLHDBC& Dbc, QString& Error);
    // The procedure name as the call statement names it; by default as given.
    virtual QString ProcedureCallName(const QString& Name) const;
    // LoadODBC and Connect into the load's handles; released on failure.
    bool OpenLoadConnection(QString& Error);
    // Runs the statements of an SQL text on the load's connection; warnings
    // are logged.
    bool RunScript(const QStringList& Sql, QString& Error);
    SQLHDBC LoadConnection() const { return FHDBC; }
    // Frees the statements and the connection of the load.
    void Release();
    // Lets the start go ahead without the descriptions of SetFieldsList.
    void ClearDescribeError() { FDescribeError.clear(); }
    // By the database SetFieldsList found behind the data source: lengths in
    // characters but on SQL Server; SQLite's 64-bit whole numbers and its
    // numbers kept as doubles; MySQL's and MariaDB's signed TINYINT.
    TColumnCapacity CapacityOf(const TZUBFieldDef& F) const override;
    // What the type name of a column the ODBC catalogue described tells:
    // its Length is an exact number's precision.
    static TColumnCapacity DescribedCapacity(const TZUBFieldDef& F);

  private:
    struct Prepared {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        // What a parameter is bound to; the buffer holds the terminated
        // text of the row being executed.
        struct Param {
            std::vector<char16_t> buffer;
            SQLLEN indicator = SQL_NULL_DATA;
            // 0 while not bound.
            SQLULEN columnSize = 0;
        };
        // One per parameter number, sized at the first execution after
        // the statement was prepared.
        std::vector<Param> params;
        // The result columns bound to the statement (the count's), empty
        // until they are bound.
        TODBCFieldDescs result;
    };

    bool IsProcedure() const;
    // Columns of a table or parameters of a procedure.
    bool Describe(SQLHDBC Dbc, const QString& Name, TODBCFieldDescs& Descs, QString& Error) const;
    // Takes the identifier quote the driver reports, when it can be asked.
    void UseDriverQuotes(SQLHDBC Dbc);
    // Sets FDescribeError when the descriptions do not cover the fields.
    void DescribeAgain(SQLHDBC Dbc, TZUBFieldDefs& FieldsList, const QString& TargetTable);
    static bool IsPostgreSQLProcedure(SQLHDBC Dbc, const QString& Name);
    bool Prepare(const QString& Sql, Prepared& P, QString& Error);
    // Binds the fields whose parameter number `Pid` gives, then executes.
    // Failures and warnings are logged; a failure sets Failed, and JobError
    // when the database refuses writes.
    bool Execute(Prepared& P, std::int32_t TZUBFieldDef::*Pid, SQLLEN* RowCount);

    // Why the start must fail: the descriptions of SetFieldsList.
    QString FDescribeError;
    // The database's name as the driver reports it; empty when unknown.
    QString FDbms;
    SQLHENV FHENV = SQL_NULL_HENV;
    SQLHDBC FHDBC = SQL_NULL_HDBC;
    // SQL_DBMS_NAME of the load's connection.
    QString FDbmsName;
    Prepared FInsert;
    Prepared FCount;
    Prepared FUpdate;
    Prepared FDelete;
};

}  // namespace kestrava
