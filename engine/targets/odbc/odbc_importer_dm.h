// TODBCImporterDM: the target module that writes a job's rows into an ODBC
// data source (the connection's ServerName; UserName and Password). Rows go
// through prepared statements whose parameters are bound once, to buffers
// each row's values are written into, as UTF-16 text (UTF-8 in an SQLite
// array load) with the column's SQL type, so the driver converts them (a
// value longer than its buffer or the bound size binds that parameter
// again); a null value (ValueIsNull) is bound as null, an empty text as an
// empty text.
//
// A plain ADD job into a table of SQLite, PostgreSQL, MariaDB or MySQL
// (there one of an engine with transactions), where the driver takes
// parameter arrays (SQL_ATTR_PARAMSET_SIZE), inserts its rows in arrays on
// a loader thread of its own (TLoadPipeline) while the job's thread maps
// the next ones. Drivers do not reliably say which rows of
// a failed array went in, so each array runs inside a savepoint (with
// CommitData: a transaction of its own, committed once the array passed). An
// array that fails or warns is rolled back and its halves run again, down to
// single rows, so every row is refused, warned about and logged as a
// row-wise insert would do it. The refused rows come back as LostRows at the job's thread's
// next row or at FlushRows; once the load cannot go on (JobError, or a
// refused row under AbortOnError) the rows taken after it come back as lost.
//
// With CommitData off the whole job (SQL before, every row, SQL after) is one
// transaction, committed at the finish only when no row failed and the job
// was not stopped; otherwise every statement commits at once.
//
// Threading: as TImporterDM; while an array load runs, the connection
// belongs to the loader thread, and the job's thread uses it again only
// after FlushRows.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/odbc_field_desc.h"
#include "dbclients/odbc/odbc_driver_manager.h"
#include "engine/targets/importer_dm.h"
#include "engine/targets/load_pipeline.h"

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
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    // True when the count statement's one column gives a number above 0. A
    // count that cannot be executed or read is logged and sets Failed.
    bool CheckUpdateKey() override;
    bool LoadData() override;
    // Inserts the rows still held for an array and waits for the loader.
    void FlushRows() override;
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
    // The table in the driver's identifier quotes, each part resolved as
    // the database resolves it (ODBCStatementTableName); as written when
    // the driver could not be asked.
    QString StatementTable() const override;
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
    // Loader thread: binds the parameters of `Stmt`, a statement of
    // `RowsPerSet` rows, to `Sets` sets of them from record `From` of the
    // array (counted from FArrayFrom) and executes. What it throws fails
    // the load (the array is undone, its rows and the later ones are lost).
    virtual SQLRETURN ExecuteArray(SQLHSTMT Stmt, std::size_t RowsPerSet, std::size_t From,
                                   std::size_t Sets);

  public:
    // True when the last StartLoad chose parameter arrays for the job's rows.
    bool UsesArrays() const { return FUsesArrays; }
    // Rows per chunk handed to the loader thread, the chunks on their way
    // at a time, and the most bytes of values one array binds (a chunk of
    // long values goes in several arrays).
    static constexpr std::size_t kChunkRows = 1000;
    static constexpr std::size_t kChunksInFlight = 2;
    static constexpr std::size_t kArrayBytes = 8 << 20;
    // Rows of the SQLite insert of a block, and the parameters it may have.
    static constexpr std::size_t kBlockRows = 50;
    static constexpr std::size_t kMaxParameters = 999;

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
    // False for a MariaDB or MySQL target table whose engine has no
    // transactions (MyISAM), which a savepoint cannot undo; on the load's
    // connection.
    bool TableTakesTransactions() const;
    bool Prepare(const QString& Sql, Prepared& P, QString& Error);
    // Binds the fields whose parameter number `Pid` gives, then executes.
    // Failures and warnings are logged; a failure sets Failed, and JobError
    // when the database refuses writes.
    bool Execute(Prepared& P, std::int32_t TZUBFieldDef::*Pid, SQLLEN* RowCount);

    // Starts the array load when the job, the database and the driver allow
    // it; else rows go one by one.
    void StartArrays();
    // Stops the loader thread (after the chunks handed over) and gives the
    // connection its commit mode again; false with the driver's text when
    // it cannot.
    bool StopArrays(QString& Error);
    // Job's thread: the current row into the chunk being filled.
    void LoadRow();
    // Loader thread: inserts the chunk's rows, array by array.
    void LoadChunk(TLoadChunk& Chunk);
    // Loader thread: fills the array buffers with rows [From, to) of
    // `Chunk`, as many as kArrayBytes holds (at least one), and returns to.
    std::size_t FillArray(const TLoadChunk& Chunk, std::size_t From);
    // Loader thread: rows [From, To) of `Chunk` (of those FillArray put in
    // the buffers) as one array. An array that fails or warns is undone and
    // its halves run again, down to single rows, which are refused, warned
    // about and logged as a row-wise insert would be; advances FDone.
    void InsertArray(const TLoadChunk& Chunk, std::size_t From, std::size_t To);
    // Loader thread: one try of rows [From, To) as one array (LoadInHalves).
    TPieceResult TryArray(const TLoadChunk& Chunk, std::size_t From, std::size_t To);
    // ExecuteArray, true when every set passed without a warning.
    bool ExecuteSets(SQLHSTMT Stmt, std::size_t RowsPerSet, std::size_t From, std::size_t Sets);
    // Prepares FBlock, the insert of FBlockRows rows, where it pays.
    void PrepareBlock(std::size_t Width);
    // Loader thread: the savepoint (with CommitData the transaction) around
    // an array; false with a text when it cannot be set, kept or undone.
    bool BeginArray(QString& Error);
    bool EndArray(bool Keep, QString& Error);
    // Loader thread: hands rows [From, To) back as lost, with `Line` as
    // their log line unless empty.
    void LoseRows(const TLoadChunk& Chunk, std::size_t From, std::size_t To,
                  const QString& Line, const QString& JobEnd);

    // Why the start must fail: the descriptions of SetFieldsList.
    QString FDescribeError;
    // The table as the statements name it, from SetFieldsList.
    QString FStatementTable;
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

    // The array load, the loader thread's while it runs. Per insert
    // parameter its binding and its column of values, each value `width`
    // units apart.
    struct ArrayParam {
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN columnSize = 1;
        SQLSMALLINT scale = 0;
        // Units of its value (bytes with FUtf8), with the terminator.
        std::size_t width = 1;
        std::size_t offset = 0;  // bytes from the start of a record
    };
    std::vector<ArrayParam> FArray;
    // The array's values as UTF-8 (SQL_C_CHAR) rather than UTF-16: SQLite's
    // driver takes UTF-8 as it is, where UTF-16 costs it a conversion and an
    // allocation per value.
    bool FUtf8 = false;
    // The array's rows, a record of FRecordSize bytes each: the
    // parameters' indicators, then their values.
    std::vector<std::byte> FRecords;
    std::size_t FRecordSize = 0;
    // The insert of FBlockRows rows (0: none).
    Prepared FBlock;
    std::size_t FBlockRows = 0;
    // The chunk's row the buffers begin with.
    std::size_t FArrayFrom = 0;
    std::vector<SQLUSMALLINT> FRowStatus;
    SQLULEN FRowsProcessed = 0;
    bool FUsesArrays = false;
    bool FStopAfterFailure = false;  // AbortOnError
    // Set once the load cannot go on: the rows after are not sent.
    bool FArrayEnded = false;
    // Between BeginArray and EndArray.
    bool FArrayOpen = false;
    // The chunk's rows before it are inserted or handed back.
    std::size_t FDone = 0;
    TLoadReports FReports;
    // Declared last: its thread ends before what it uses.
    std::unique_ptr<TLoadPipeline> FPipeline;
};

}  // namespace kestrava
