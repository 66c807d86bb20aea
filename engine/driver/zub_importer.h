// tZUBImporter: the job driver. It reads a job script, takes the source and
// target connection records from its caller, creates the target module of the
// target kind, runs its own data reader over the source, passes every record
// through the row pipeline into the target and writes the log and the
// statistics.
//
// Usual use: create; set LogFile, RejectedFile and the flags; DecodeScript;
// SetRConnection; SetWConnection (creates the target module); then
// ImportData, or StartImportData and FinishImportData around a reading of
// one's own (rows handed in through SetApplicationSourceDataRow); free it.
// A driver may run several jobs in a row.
//
// The outer operations (StartImportData, ImportData, FinishImportData) never
// raise: they return false with the reason in `Error` and an "Error" log
// line. A job whose start fails, whose reading raises or whose reader saw an
// error is aborted: the target skips its SQL after and rolls back.
//
// Each row passes the job's filter, then the mapping program: a mapped field
// takes its source field's value, a calculated or script field the result of
// its expression (see TExpressionContext), each parsed by its Format (a date
// or time field without one by an ISO mask) under its null and error
// policies; the target validates and loads the row. In check mode the rows
// are mapped field by field, every field of a row, and handed to onPreview
// instead of being loaded; the target runs no SQL before or after and
// keeps nothing. No job but a pivot copies the source values: the steps and
// the expressions read the reader's row where it is.
//
// A target that can take no more rows of the job (it refuses writes, its
// transaction is lost) ends the job at once with one "Error" line.
//
// Threading: one thread, the one that calls the driver; the reader's rows,
// progress and log entries arrive on it. Only RequestStop may be called from
// any other thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/events.h"
#include "core/field_defs.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "core/status_info.h"
#include "core/writer_connection.h"
#include "engine/driver/job_figures.h"
#include "engine/expressions/expression_context.h"
#include "engine/log/job_log.h"
#include "engine/script/job_script.h"
#include "engine/targets/importer_dm.h"
#include "reader/commit_outcome.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

class TDataReader;

class tZUBImporter {
  public:
    // Indexes of the system parameters (GETSYSTEMVARIABLE).
    enum TParameter : int {
        pCOMPUTERNAME = 0,
        pOSUSERNAME = 1,
        pDBUSERNAME = 2,
        pBLOCKNUMBER = 3,
        pLINENUMBER = 4,
        pRECORDNUMBER = 5,
        pSYSTEM_DATE = 6,
        pSOURCE_FILE_NAME = 7,
        pSOURCE_TABLE_NAME = 8,
        pOUTPUT_RECORDNUMBER = 9,
        pSOURCE_FILE_CREATION_DATE = 10,
        kParameterCount = 11,
    };

    // Creates the reader (not a lookup, counting records first; its row
    // readers from `registry`) bound to this driver's log, progress and
    // source-change handlers. No target module until SetWConnection.
    explicit tZUBImporter(TRowReaderRegistry& registry = TRowReaderRegistry::Global());
    // Closes the log file.
    ~tZUBImporter();

    tZUBImporter(const tZUBImporter&) = delete;
    tZUBImporter& operator=(const tZUBImporter&) = delete;

    // Decodes a job script (see job_script.h) into the connections, the
    // source fields, the filter, the flags and the SQL texts, and keeps it for
    // the field blocks. Raises the script reader's exception; the script then
    // counts as not decoded, and StartImportData returns false.
    void DecodeScript(const QStringList& Script);

    const TReaderConnection& RConnection() const { return FJob.RConnection; }
    // Copies the record, then lets OnGetRConnection change it.
    void SetRConnection(const TReaderConnection& Value);
    const TWriterConnection& WConnection() const { return FJob.WConnection; }
    // Copies the record, lets OnGetWConnection change it, qualifies a SQL
    // Server target table with the connection's database, and replaces the
    // target module by a new one of the target kind (none when the kind has
    // no module; the job then fails at its start).
    void SetWConnection(const TWriterConnection& Value);

    // The target module; null until SetWConnection found one for the kind.
    TImporterDM* Importer() const { return FImporter.get(); }

    // Starts a job: target fields from the module merged with the script's
    // field blocks, log "Starting...", the reader prepared, the mapping
    // program built and the module's StartLoad. False with `Error` when the
    // script was not decoded (Error unchanged, nothing logged), the target
    // kind has no module, the job needs a step this driver lacks, the pivot
    // parameters do not fit, or anything fails.
    bool StartImportData(QString& Error);
    // StartImportData, the reader's ReadData, and FinishImportData in every
    // case. True only when all three succeeded.
    bool ImportData(QString& Error);
    // Loads the rows the module still holds, tells it whether the job was
    // aborted, ends the load (SQL after, commit or rollback), merges the
    // bulk-copy errors, logs the job's counts and "Import is finished" (an
    // Error "Import has failed" when it returns false) and closes the log. False
    // also when the job's start or reading failed or the job was stopped
    // ("Execution Aborted" when no other reason is known); never false
    // without a text. After a rollback no row counts as inserted, updated
    // or deleted. A preview (check mode with onPreview) leaves the target
    // unfinished: no SQL after, no commit; only the log is closed.
    bool FinishImportData(QString& Error);
    // The Inserted, Updated, Deleted and Filtered lines, after a rollback
    // also "Rolled back: n Record(s)" with the rows it undid, unless
    // FinishImportData wrote them (before its last line); then closes the
    // log. Never raises: a log that cannot be written has failed the job
    // already.
    void WriteStatistics();
    // The text of the first "Error" entry since the job's start; empty when
    // there was none.
    const QString& FirstError() const { return FFirstError; }

    // The figures of the current or last job.
    TJobFigures Figures() const;

    // Asks the running job to stop; safe from any thread. The reading ends
    // after the current row; an expression that is running ends at its next
    // loop step or call, and its row is neither loaded nor rejected. The job
    // logs where it stopped and "Execution Aborted", and fails with that
    // text. A request made before a job starts is dropped by the start.
    void RequestStop();

    // Runs one SQL text on the target module's SQL connection (StartSqlScript
    // must have succeeded) with ScriptTimeOut, logging "Executing Sql...", the
    // text, then "Done!" or "Error" with the reason, which also goes to
    // `ErrorMessage`. False without a target module.
    bool ExecSql(const QString& Sql, QString& ErrorMessage);
    // Connects the target module for SQL, runs the parts of `Sql` (lines; a
    // line equal to `Separator`, trimmed and ignoring case, ends a part; blank
    // parts are skipped) one by one through ExecSql, stopping at the first
    // failure when `StopOnError`, disconnects and closes the log. Returns the
    // number of failed parts; 1 when there is no target module or it cannot
    // connect.
    int ExecSqlScript(const QString& Sql, const QString& Separator, bool StopOnError);

    // Requires 0 <= Index < kParameterCount.
    void SetParameter(int Index, const QString& Value);
    const QStringList& Parameters() const;

    const QString& LogFile() const { return FLog.LogFile(); }
    void SetLogFile(const QString& Value) { FLog.SetLogFile(Value); }
    bool WriteLog() const { return FLog.WriteLog(); }
    void SetWriteLog(bool Value) { FLog.SetWriteLog(Value); }
    const QString& RejectedFile() const { return FRejectedFile; }
    void SetRejectedFile(const QString& Value) { FRejectedFile = Value; }
    bool WriteRejected() const { return FJob.WriteRejected; }
    void SetWriteRejected(bool Value) { FJob.WriteRejected = Value; }
    bool AbortOnError() const { return FJob.AbortOnError; }
    void SetAbortOnError(bool Value) { FJob.AbortOnError = Value; }
    bool ParseConnection() const { return FParseConnection; }
    void SetParseConnection(bool Value) { FParseConnection = Value; }
    bool CheckData() const { return FCheckData; }
    void SetCheckData(bool Value) { FCheckData = Value; }
    const QStringList& SqlBefore() const { return FJob.SqlBefore; }
    const QStringList& SqlAfter() const { return FJob.SqlAfter; }
    const TStatusInfo& StatusInfo() const { return FStatusInfo; }
    // The source fields of the script; during a job the list the reader
    // shares, with the current row's values.
    const TFieldMaps& SourceFields() const { return *FSourceFields; }
    const TZUBFieldDefs& TargetFields() const { return FTargetFields; }

    // The host's rows of an Application source, read at the next run.
    const QString& ApplicationSourceData() const { return FApplicationSourceData; }
    void SetApplicationSourceData(const QString& Value);
    // Runs one host row (values TAB-separated, optionally in double quotes)
    // through the pipeline at once; requires a successful StartImportData.
    // The outcome is in CurrentStatus and CurrentMessage.
    void SetApplicationSourceDataRow(const QString& Value);

    const QString& CurrentStatus() const { return FCurrentStatus; }
    const QString& CurrentMessage() const { return FCurrentMessage; }

    void SetonProgress(TProgresEvent Value) { FProgresEvent = std::move(Value); }
    // Each row of a check-mode job, mapped; setting the stop flag ends the
    // reading after this row (the job is not failed for it).
    void SetonPreview(TPreviewEvent Value) { FPreviewEvent = std::move(Value); }
    void SetOnGetPackageVariable(TOnGetVariable Value) {
        FExpressions.SetOnGetPackageVariable(std::move(Value));
    }
    void SetOnSetPackageVariable(TOnSetVariable Value) {
        FExpressions.SetOnSetPackageVariable(std::move(Value));
    }
    // The job variables; they live as long as the driver.
    TmwHashStrings& Variables() { return FExpressions.Variables(); }
    void SetonWriteToLog(TWriteToLog Value) { FWriteToLog = std::move(Value); }
    void SetonWriteData(TWriteData Value);
    void SetOnGetRConnection(TGetRConnection Value) { FGetRConnection = std::move(Value); }
    void SetOnGetWConnection(TGetWConnection Value) { FGetWConnection = std::move(Value); }

    // The log sink that the reader and the target module write through.
    void WriteToLog(const TLogMessage& LogMessage);

    // Time-out of SQL statements handed to the target module.
    std::int32_t ScriptTimeOut = 0;

  private:
    // Runs the engine's start-up, then makes the driver's reader.
    static std::unique_ptr<TDataReader> CreateReader(TRowReaderRegistry& registry);

    // One step of the mapping program; stages take the step's index, its
    // field, the value and the row's failure flag.
    using TProcessField = void (tZUBImporter::*)(int Index, TZUBFieldDef& TF, const QString& Value,
                                                 bool& Failed);
    struct TPA {
        TZUBFieldDef* TF = nullptr;
        std::int32_t MappedToId = 0;  // -1: mapped to no source field
        // The field's expression, else its value stage.
        TProcessField AssignValue = nullptr;
        // The value stage: plain or parsed by the field's Format.
        TProcessField AssignValueP2 = nullptr;
        // AssignValue is AssignPlainValue, whose usual case MapFields runs
        // itself.
        bool Plain = false;
        // The module checks the field's values (not TakesEveryValue).
        bool Checked = true;
        script::CompiledSource Program;  // of a calculation or script
    };

    // The start's concerns in turn; each but the first false with `Error`,
    // which DoStartImportData logs.
    bool DoStartImportData(QString& Error);
    // The figures and the row state of a new job.
    void ResetJob();
    // The target's fields merged with the script's, the start's log lines,
    // and the load's options: the SQL before and after, the error log, the
    // flags.
    bool ConfigureTarget(QString& Error);
    // The pivot parameters checked, the reader's connection, fields and
    // rejected-records file.
    bool ConfigureReader(QString& Error);
    // The system parameters, the filter, the calculations and the mapping
    // program, each checked and parsed.
    bool BindRowSteps(QString& Error);
    // Group commit for a listener, then the module's StartLoad.
    bool StartTarget(QString& Error);
    // A listener's commit of the rows so far (the reader's onCommitRows).
    TCommitOutcome CommitGroup();
    // The module's fields of the target table with the script's blocks;
    // adds a warning for each block that names no column and each mapped
    // field whose source field the script lacks.
    void PrepareTargetFields(QStringList& Warnings);
    // False with `Error` when no field is mapped, or a field's Default, which
    // it takes when its value fails its Format, does not fit that Format
    // either. Requires BuildMappingProgram.
    bool CheckMapping(QString& Error) const;
    // Parses every calculation and the filter for the rows to run; false
    // with Error naming the first that does not parse.
    bool CompilePrograms(QString& Error);
    void PrepareFilter();
    void PrepareCalculations();
    void BuildMappingProgram();
    void InternalSimpleWriteToLog(const QString& Status, const QString& Message);
    // The module gets a row-text handler only while the driver has one: a
    // module without one makes no row texts.
    void BindWriteData();
    // Logs an error of the start or the reading without letting a failing
    // log file raise again.
    void LogFailure(const QString& Message);
    void CloseLogFile() { FLog.Close(); }

    void ReaderProgress(TStatusInfo& Value, bool& StopLoad);
    void ReaderSourceChanged();
    // One row of the reader: the job stops before it when a stop was
    // asked; else it goes through ProcessRow, a pivot row once per block. A
    // row left by an exception before it reached a figure is abandoned.
    void HandleRow(const TTrValues& Row);
    std::int64_t RowOutcomes() const;
    // One record: counted; tested by the filter; mapped and handed to the
    // module's operation of the transformation type, or checked. A row the
    // mapping fails is rejected, one a field's policy discards filtered.
    void ProcessRow();
    void HandlePivotRow(const TTrValues& Row);
    // False for a row the filter leaves out (counted as filtered) or a stop
    // ended.
    bool FilterRow();
    void CheckRow();
    // The value a mapped step reads: the reader's row's while it is handed
    // over (FRow), else the source field's.
    const QString& SourceOf(const TPA& Step) const;
    bool MapFields();
    bool MapAllFields();
    // Notes the current row's numbers for LINENUMBER, RECORDNUMBER and
    // OUTPUT_RECORDNUMBER; their texts are written when they are read
    // (Parameters, GETSYSTEMVARIABLE, SetParameter).
    void NoteRowNumbers();
    void WriteRowParameters() const;
    void RejectRow();
    void TestAbortOnError();
    // Stops the job when the target module said it cannot go on
    // (FJobError), with that text as the job's Error line.
    void TestJobError();

    void AssignExpressionValue(int Index, TZUBFieldDef& TF, const QString& Value, bool& Failed);
    void AssignPlainValue(int Index, TZUBFieldDef& TF, const QString& Value, bool& Failed);
    void AssignFormattedValue(int Index, TZUBFieldDef& TF, const QString& Value, bool& Failed);
    // The module's check of the value of step `Index`, unless it takes every
    // value.
    void ValidateField(int Index, TZUBFieldDef& TF, bool& Failed);
    void CheckValue(TZUBFieldDef& TF, bool& Failed);
    void RejectNull(TZUBFieldDef& TF, bool& Failed);
    // The current row ends without its outcome because the job is to stop;
    // `Where` says what was running. `RowRead` is false for a stop that the
    // reader saw before it read a row into it.
    void StopRow(const QString& Where, bool RowRead = true);
    // The IfError policies that give the field no value: Reject and Abort
    // log `Reason` and reject the row (Abort also stops the job), Discard
    // drops the row unlogged. Sets Failed, which ends the field's stages.
    void RefuseValue(const TZUBFieldDef& TF, const QString& Reason, bool& Failed);
    void AbortJob();

    void LoadAdd();
    void LoadAddOnly();
    void LoadAddUpdate();
    void LoadUpdate();
    void LoadDelete();
    void CountFailedOperation();
    // The same for a key check, update or delete, unless the module's
    // `Report` counts the row as not written (UnloadedRows, UnknownRows),
    // which it then takes.
    void CountFailedKeyedOperation(TLoadReport& Report);
    // The key count of the current row (ADDONLY, ADDUPDATE): false when it
    // failed, which rejects the row.
    bool CountKey(bool& Exists);
    // A rollback undid every row counted as loaded since the last group
    // commit (with none, since the start).
    void TakeRollback();
    // The job's count lines (WriteStatistics).
    void WriteCounts();
    // Takes what the module reported since its last call: the rows it lost
    // move from the inserted to the rejected ones, those the lost connection
    // kept out to their own figures; a job error, a rollback, the error
    // log's use and refused records are kept for the job.
    void TakeReport();
    void TakeReport(TLoadReport& Report);

    TJobScript FJob;
    std::shared_ptr<TFieldMaps> FSourceFields;
    mutable QStringList FParameters;
    bool FGoodScript = false;
    bool FCheckData = false;
    bool FParseConnection = false;
    // Row counters are 64-bit: a source may hold more than 2^31 rows.
    std::int64_t FCurRecNo = 0;
    // The row numbers noted, and those the parameters hold.
    std::int64_t FRowRecNo = -1;
    std::int64_t FRowOutput = -1;
    mutable std::int64_t FRowParametersRecNo = -1;
    mutable std::int64_t FRowParametersOutput = -1;
    // The job's figures; Figures() takes their Read from the reader.
    TJobFigures FFigures;
    // FFigures as the last group commit kept them: a rollback undoes only
    // what came after.
    TJobFigures FKept;
    std::int64_t FErrCount = 0;
    std::int32_t FCurrentBlockNumber = 0;
    QDateTime FTimeStart;
    QString FRejectedFile;
    bool FCancel = false;
    // Set when the start failed, the reading raised or the reader saw an error.
    bool FJobFailed = false;
    TZUBFieldDefs FTargetFields;
    TStatusInfo FStatusInfo;
    std::vector<TPA> FPaObjects;
    // The date and time fields read with IsoMask, as the script set no Format.
    std::vector<const TZUBFieldDef*> FIsoMaskFields;
    // The job's filter with the source names rewritten; empty: none.
    QString FFilter;
    script::CompiledSource FFilterProgram;  // FFilter, parsed
    QString FCalculatedValue;               // the last calculation's result
    // A field's error policy dropped the current row.
    bool FDiscardRow = false;
    // A stop request ended the current row.
    bool FRowStopped = false;
    // Set by RequestStop; the expressions' abort flag.
    std::atomic<bool> FStopRequested{false};
    // The module operation each row goes to: the connection's
    // transformation type, ADD for a stored procedure.
    TTransformationType FLoadType = TTransformationType::ttADD;
    // The last start bound the row steps: host rows may come in.
    bool FRowsBound = false;
    QString FApplicationSourceData;
    QString FCurrentStatus;
    QString FCurrentMessage;
    // The text of the last "Error" entry of the job, for a failed reading.
    QString FLastError;
    QString FFirstError;
    // The job's transaction was rolled back (FFigures.RolledBack rows).
    bool FRolledBack = false;
    // The count lines of this job are in the log.
    bool FCountsWritten = false;
    // Rows read that the job ended in before they reached a figure.
    std::int64_t FAbandonedRows = 0;
    // What the target module is told for the load.
    TLoadOptions FLoadOptions;
    // What it reported in this job: the first job error, a rollback of the
    // job's transaction, the use of the bulk-copy error log, and the
    // records refused since the last group commit.
    QString FJobError;
    bool FTargetRolledBack = false;
    bool FErrorLogInUse = false;
    std::vector<std::int64_t> FRefusedRecords;
    // The value of a step whose source field the row lacks.
    const QString FNoValue;
    // The reader's row while HandleRow hands it over; null otherwise and
    // for a pivot, whose rows go through the source fields.
    const TTrValues* FRow = nullptr;
    // Where a formatted value is parsed before it becomes the field's.
    QString FFormatText;

    TJobLog FLog;
    TProgresEvent FProgresEvent;
    TPreviewEvent FPreviewEvent;
    TWriteToLog FWriteToLog;
    TWriteData FWriteData;
    TGetRConnection FGetRConnection;
    TGetWConnection FGetWConnection;

    TExpressionContext FExpressions;
    std::unique_ptr<TDataReader> DR;
    std::unique_ptr<TImporterDM> FImporter;
};

}  // namespace kestrava
