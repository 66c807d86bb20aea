// TUnImporterDM: the target module of the database kinds reached through the
// database layer (MySQL/MariaDB, PostgreSQL, InterBase/Firebird, SQLite and
// SQL Server Compact, which cannot be opened on this system and fails at
// connect). Rows go through statements prepared once with ":F<n>" markers,
// or one procedure call each; each row binds typed values (integers, exact
// decimals, date-times, text, bytes for binary columns).
//
// A plain ADD job into a table (no SQL-function field, no mapped blob, no
// user statements, not a MariaDB table without transactions such as MyISAM,
// which no savepoint undoes) goes through the database's bulk loader instead, in
// batches of BatchSize rows (kLoaderBatch when not above 0), each a
// transaction of its own with CommitData. Columns no field is mapped to are left
// out, so they take their defaults. Each chunk's rows of a batch go in
// inside a savepoint (not on MariaDB, whose server undoes a refused array
// alone and keeps the arrays before it); a piece the database refuses is
// undone and its halves run again, down to single rows (LoadInHalves), so
// only the refused rows are logged, each with the database's reason, and
// handed back to the driver as LostRows, with their rejected-file lines
// when the driver asks for them (HoldRejectedRow, RejectedLine). A failure
// that ends the load or a failed commit loses the batch's rows.
//
// The loader runs on a thread of its own (TLoadPipeline; for SQLite on a
// job's thread bound to one processor, inline at each chunk): the job's thread
// binds each row's values into a chunk while the loader thread sends the
// chunks before it, batch by batch, as the job's thread would. What the
// loader thread finds (a failed batch, a failure that ends the job) is
// handed back as a report and logged and counted by the job's thread at its
// next row or at FlushRows. Once the load cannot go on (JobError, or a
// failed batch under AbortOnError), the rows already taken after it are not
// sent: they are handed back as lost in the same way, so every row taken is
// counted once, as inserted or as rejected.
//
// With CommitData off the whole job (SQL before, every row, SQL after) is one
// transaction, committed at the finish only when no row failed and the job
// was not stopped; otherwise every statement commits at once.
//
// Threading: as TImporterDM; while a load runs, the database session
// belongs to the loader thread, and the job's thread touches it again only
// after FlushRows.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "engine/targets/importer_dm.h"
#include "engine/targets/load_pipeline.h"
#include "platform/db/session.h"

namespace kestrava {

class TUnImporterDM : public TImporterDM {
  public:
    ~TUnImporterDM() override;

    // Columns of the table ("schema.table" or "table") from the database's
    // catalogue with their key flags (Firebird: every column of a unique
    // index; elsewhere the primary key), or for a stored-procedure target the
    // parameters that take a value, in order; leaves the connection closed.
    // Throws EngineError when they cannot be read (SQLite has no procedures).
    TZUBFieldDefs GetFieldsForTable(const QString& TableName) override;
    // For a stored procedure, InsertSQL becomes the backend's call with a
    // ":F<n>" marker per mapped parameter (an SQL function's expression
    // instead; null for a parameter without a mapped field). Throws
    // EngineError when the procedure cannot be described.
    void SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) override;
    // Connects, opens the job's transaction unless CommitData, runs SQL
    // before and prepares the statements.
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    // A count that met the lost connection makes its row one of
    // UnloadedRows.
    bool CheckUpdateKey() override;
    // A row whose insert met the lost connection is no rejected row: it
    // becomes one of UnknownRows (with CommitData, where it may have been
    // committed) or UnloadedRows.
    bool LoadData() override;
    void FlushRows() override;
    // An update or delete that matches no row logs a Warning and returns
    // false, so the row is counted as rejected; one that met the lost
    // connection is counted as LoadData counts it.
    bool UpdateData() override;
    bool DeleteData() override;
    bool KeepsJobInTransaction() const override;
    // Every kind of the layer can: the bulk loader is not used then. A row's
    // failure is known when it is written, except on PostgreSQL, whose
    // inserts go ahead of their outcome (Statement::executeDeferred) and
    // travel with the commit: a refused one is logged and lost at the
    // commit, and FlushRows.
    bool CanCommitRows() const override { return true; }
    // A transaction the database ended or failed is rolled back and
    // reported.
    bool CommitRows(QString& Error) override;
    // Runs SQL after unless the job was stopped ("Execution has failed"),
    // commits or rolls back ("Transformation was rolled back") and
    // disconnects.
    bool FinishLoad(QString& Error) override;

    // SQL outside a load, in autocommit: StartSqlScript connects, ExecSql
    // runs one text (with ScriptTimeOut) and requires StartSqlScript,
    // EndSqlScript disconnects. A failure adds 1 to Errors and gives the
    // database's message.
    bool StartSqlScript(QString& Error) override;
    bool ExecSql(const QString& Sql, QString& ErrorMessage) override;
    bool EndSqlScript(QString& Error) override;

    // Runs the statements of `Sql` (split at the connection's SQL_SEPARATOR)
    // on the open connection. Throws db::Error.
    void ExecuteScript(const QStringList& Sql);

    // True when SetFieldsList chose the bulk loader for this job.
    bool UsesLoader() const { return FUseL; }
    // How the last load ran its loader: inline for SQLite on a job's thread
    // bound to one processor.
    TLoadPipeline::TMode LoaderMode() const { return FLoaderMode; }

    static constexpr std::int32_t kLoaderBatch = 10000;
    // Rows per chunk handed to the loader thread (fewer when the batch is
    // smaller), and the chunks on their way at a time. PostgreSQL and
    // MariaDB take a piece's rows while the next ones are made, but their
    // piece waits for the server at its end (the last rows' outcome, and on
    // PostgreSQL the savepoint's release) while the server waits for the
    // next piece, so their pieces are larger.
    static constexpr std::size_t kChunkRows = 500;
    static constexpr std::size_t kStreamedChunkRows = 10000;
    static constexpr std::size_t kChunksInFlight = 2;
    // Rows whose values the loader thread makes at a time.
    static constexpr std::size_t kResolveRows = 256;
    // Rows a piece holds at most from a piece the database refused and undid
    // whole (not MariaDB's arrays) until kWholePiecesAfterRows rows in whole
    // batches went in without one: a piece costs a few round trips and the
    // server a statement, a refused one its rows again. Were they whole again
    // sooner, a load refusing one row in 10,000 would redo more rows than the
    // whole pieces save.
    static constexpr std::size_t kRefusedPieceRows = 2000;
    static constexpr qint64 kWholePiecesAfterRows = 30000;

  protected:
    // Binary columns (BYTEA, BLOB ...) also reject a value holding a
    // character that is not a byte.
    TValidateField ValidationFor(const TZUBFieldDef& F) override;
    // Lengths in code points; SQLite's 64-bit whole numbers and its numbers
    // kept as doubles; MariaDB's signed TINYINT and its numbers without sign;
    // Firebird's decimals by the whole number they are kept in.
    TColumnCapacity CapacityOf(const TZUBFieldDef& F) const override;
    // Each part of the name in the target's quotes, resolved as the
    // database resolves it (SplitTableName), as the loader names it: a
    // blank, a reserved word or a quote in the name stays a name.
    QString StatementTable() const override;
    // Loader thread: a loader on the target table with the columns
    // OpenLoader chose, for each batch after a failed one and the first.
    // Throws db::Error.
    virtual std::unique_ptr<db::BulkLoader> NewLoader();

  private:
    struct Prepared {
        QString text;
        std::unique_ptr<db::Statement> stmt;
        std::vector<db::Value> values;
        // The field of each parameter (its marker ":F" + FieldNo); null for
        // a marker that names no field.
        std::vector<const TZUBFieldDef*> fields;
    };

    TZUBFieldDefs ProcedureFields(const QString& Name);
    static db::ProcedureSignature DescribeProcedure(db::Session& Session, const QString& Name);
    static QString ParameterFieldName(const db::ParameterInfo& P);
    void CreateProcedureCall(TZUBFieldDefs& FieldsList);
    // Runs one statement text with ScriptTimeOut. Throws db::Error.
    void RunSql(const QString& Sql);
    void Prepare(Prepared& P);
    // Binds each parameter's field and runs the statement; the cursor of a
    // query stays in `Cursor` when asked for. A failure is logged with the
    // statement and its parameters and sets Failed, and FConnectionLost
    // when the connection was lost.
    bool Execute(Prepared& P, qint64* Rows, std::unique_ptr<db::Cursor>* Cursor = nullptr);
    // Execute of an update or delete; one that met the lost connection is
    // counted by CountWriteLost.
    bool ExecuteWrite(Prepared& P, qint64& Rows);
    // The row whose write met the lost connection: one of UnknownRows with
    // CommitData (it may have been kept), else of UnloadedRows.
    void CountWriteLost();
    // The value of `F` as it is bound.
    db::Value BindValue(const TZUBFieldDef& F) const;
    // True when BindValue gives the text of `F` as it is.
    bool IsPlainText(const TZUBFieldDef& F) const {
        return !F.ValueIsNull && FShapes[std::size_t(F.ArrayID)].text;
    }
    // The kind of number BindValue makes of `F`'s text (NumberOf), or 0.
    static constexpr int kWholeNumber = 1;
    static constexpr int kDecimalNumber = 2;
    int NumberKind(const TZUBFieldDef& F) const {
        return F.ValueIsNull || F.StrValue.isEmpty() ? 0 : FShapes[std::size_t(F.ArrayID)].number;
    }
    // A whole number's text of at most 18 digits as an integer; else an
    // exact decimal, or (an exponent) the text for the server to convert.
    static db::Value NumberOf(const QString& Text, int Kind);
    // The same from UTF-8, as a load chunk holds the text; a decimal points
    // into the chunk's bytes.
    static db::Value Utf8NumberOf(const QByteArray& Text, int Kind);
    void Release();
    // With GroupCommit: keeps what logging and losing the row just sent
    // ahead of its outcome through `P` takes.
    void Defer(const Prepared& P);
    // Takes the outcomes of the rows sent ahead: each refused one is logged
    // as Execute logs a failure and becomes a lost row.
    void TakeDeferred();
    // False for a target table whose engine keeps what a rollback would
    // undo (MariaDB's MyISAM). Throws db::Error.
    bool TableTakesTransactions();
    // Chooses the loader's columns (those some field is mapped to) and
    // gives every field its loader column in InsertPID; starts the loader
    // thread. Throws db::Error.
    void OpenLoader();
    // Removes from `Loader` the columns OpenLoader left out.
    void KeepLoaderColumns(db::BulkLoader& Loader) const;
    // Job's thread: binds the current row into the chunk being filled,
    // handing the chunk over when it is full.
    void LoadRow();
    // Job's thread: hands over what is left, waits until the loader thread
    // has loaded it, and takes its reports.
    void DrainLoader();
    // Stops the loader thread (after the chunks handed over).
    void StopLoader();

    // Loader thread: loads the rows of `Chunk`, batch by batch.
    void LoadChunk(TLoadChunk& Chunk);
    // Loader thread: rows [From, To) of `Chunk`, of one batch, through
    // LoadInHalves: each refused row is rejected alone, the rest loaded.
    void LoadRows(TLoadChunk& Chunk, std::size_t From, std::size_t To);
    // Loader thread: one try of rows [From, To) inside a savepoint (and,
    // with CommitData, the batch's transaction); makes the rows' values as
    // they go. Of a piece refused in part, the rows the database keeps
    // (Error::loadKept) stay and go into `Kept`.
    TPieceResult TryRows(TLoadChunk& Chunk, std::size_t From, std::size_t To,
                         std::size_t& RefusedAt, TKeptRows& Kept);
    // Loader thread: the database undid a piece whole; pieces hold
    // kRefusedPieceRows until kWholePiecesAfterRows rows went in without
    // such a piece (EndBatch).
    void ShortenPieces();
    // Loader thread: ends the piece's savepoint, whose rows are in.
    void ReleaseRowsSavepoint();
    // Loader thread: rows [From, To) of `Chunk` are in the batch.
    void TakeLoadedRows(const TLoadChunk& Chunk, std::size_t From, std::size_t To);
    // Loader thread: `Statement`, prepared from `Sql` when still null.
    // Throws db::Error.
    db::Statement& RowsStatement(std::unique_ptr<db::Statement>& Statement, const QString& Sql);
    // Loader thread: reports row `Row` of `Chunk` as refused for `Message`
    // and hands it back as lost.
    void RefuseRow(const TLoadChunk& Chunk, std::size_t Row, const QString& Message);
    // Loader thread: commits the batch's transaction (with CommitData); a
    // failed commit loses the batch's loaded rows.
    void EndBatch();
    // Loader thread: a failure that loses the batch (its transaction is
    // rolled back) with rows [From, To) of `Chunk`; reports them and the
    // server's message. `JobEnd` (when not empty) ends the load.
    void FailBatch(const TLoadChunk& Chunk, std::size_t From, std::size_t To,
                   const QString& Message, const QString& JobEnd, TLoadReports::TFate Fate);
    // Loader thread: reports the batch's loaded rows and rows [From, To) of
    // `Chunk` (none when null) as lost, with `Fate`.
    void LoseBatch(const QString& Message, const QString& JobEnd, const TLoadChunk* Chunk,
                   std::size_t From, std::size_t To, TLoadReports::TFate Fate);
    // Loader thread: ends the load when `JobEnd` is not empty; after a lost
    // connection the rows taken later are not loaded, not rejected.
    void EndLoad(const QString& JobEnd, const db::Error& E);
    // The fate of rows a failure `E` lost with their batch's transaction.
    static TLoadReports::TFate FateOf(const db::Error& E);
    void ForgetLoadedRows();
    // Why no later row can be written after `E`, or empty: the connection
    // was lost, the disk is full or the target refuses writes.
    static QString WriteEndingReason(const db::Error& E);
    // Why the job cannot go on after `E`, or empty: the disk is full, the
    // target refuses writes, or the job's transaction is gone or takes no
    // more statements. Reads the session's state.
    QString JobEndingReason(const db::Error& E);
    // Sets JobError to JobEndingReason(E) unless it is already set.
    void CheckJobCanGoOn(const db::Error& E);
    // A row's statement failed with `E`: counted, logged with the record
    // number, and whether the connection is gone noted.
    void RowFailed(const db::Error& E);

    // Per field (by ArrayID): its values are bytes.
    std::vector<bool> FBinary;
    // Per field (by ArrayID): how BindValue makes its value, from the
    // field's type alone; set at StartLoad, so rows compare no type names.
    struct TBindShape {
        bool text = false;  // a text column's text, as it is
        int number = 0;     // NumberKind of a value that is not empty
        bool date = false;  // a DATE column's date, not a time stamp
    };
    std::vector<TBindShape> FShapes;
    void SetBindShapes();
    bool FConnectionLost = false;
    // The columns without sign of the table GetFieldsForTable described.
    QStringList FUnsignedColumns;
    db::Connection FDb;
    Prepared FInsert;
    Prepared FCount;
    Prepared FUpdate;
    Prepared FDelete;

    // The rows sent ahead of their outcome whose outcome is not yet taken,
    // in order.
    struct TDeferredRow {
        const Prepared* statement = nullptr;
        std::int64_t record = 0;
        // As logged: a long text as its excerpt, bytes (logged empty) left
        // out.
        std::vector<db::Value> values;
    };
    std::vector<TDeferredRow> FDeferred;
    // Their source fields, when rejected lines are kept (HoldRejectedRow).
    TRejectedRows FDeferredHeld;

    bool FUseL = false;
    // The loader's columns, by their place in the table.
    std::vector<int> FLoaderColumns;
    std::size_t FLoaderWidth = 0;
    std::size_t FChunkRows = kChunkRows;
    // Null outside a loader load. Declared after what its thread uses, so
    // that it ends first.
    std::unique_ptr<TLoadPipeline> FPipeline;
    TLoadPipeline::TMode FLoaderMode = TLoadPipeline::TMode::Threaded;

    TLoadReports FReports;

    // Loader thread only, while a load runs.
    struct TLoaderState {
        std::unique_ptr<db::BulkLoader> loader;
        // The savepoint statements of the pieces (RowsStatement).
        std::unique_ptr<db::Statement> savepoint;
        std::unique_ptr<db::Statement> release;
        std::unique_ptr<db::Statement> undo;
        qint64 batchRows = 0;  // rows taken into the current batch
        // Its rows in the table so far (their first and last source
        // record), which a failure of the batch loses.
        qint64 batchLoaded = 0;
        std::int64_t batchFirst = 0;
        std::int64_t batchLast = 0;
        // With CommitData: the batch's transaction is open.
        bool batchOpen = false;
        // kRowsSavepoint is set: a piece undone keeps it for the next try,
        // until a piece goes in or the transaction ends.
        bool savepointHeld = false;
        // The database undoes a refused statement alone and keeps the
        // piece's statements before it (MariaDB's arrays, Error::loadKept),
        // also where a failure ends the transaction: a piece needs no
        // savepoint, a round trip the server would wait for.
        bool undoesRefusedStatement = false;
        // The savepoint goes with the next piece's start (beginAfter), and
        // so does the release of the last one (pending until then).
        bool savepointWithLoad = false;
        bool releasePending = false;
        std::int32_t batchSize = kLoaderBatch;
        // Rows a piece holds at most; 0: the batch's rows of the chunk.
        std::size_t pieceRows = 0;
        // The database undid a piece of this batch whole (ShortenPieces),
        // and the rows of the batches since the last such one.
        bool batchRefused = false;
        qint64 rowsSinceRefused = 0;
        // The row of the chunk the database refused in a piece undone,
        // with what it would say of the row alone: once the rows before it
        // go in again, the row is refused without a try of its own (a
        // copy and an undo less). Any other piece undone forgets it.
        std::size_t knownRefusedRow = 0;
        QString knownRefusal;
        bool stopAfterFailure = false;  // AbortOnError
        // Set once the load cannot go on: the rows after are not sent.
        bool ended = false;
        // The rows of the current chunk loaded or handed back.
        std::size_t done = 0;
        // The source fields of the batch's loaded rows for their
        // rejected-file lines, and per row its source record; the storage
        // is reused by the next batch.
        TRejectedRows held;
        std::vector<std::int64_t> heldRecords;
        // The chunk being loaded, and the rows of it [from, to) that are in
        // the batch (with held rows only): held and heldRecords take them
        // when the chunk is done.
        const TLoadChunk* chunk = nullptr;
        std::vector<std::pair<std::size_t, std::size_t>> chunkLoaded;
    };
    TLoaderState FL;
};

}  // namespace kestrava
