// TImporterDM: the base of every target module. The job driver creates one
// module per target kind (through TTargetModules), hands it the target
// connection, asks it for the target's fields, shares the job's field list
// with it and then calls, per job: StartLoad with the job's TLoadOptions; per
// row AssignFieldValue for each mapped field and one of LoadData,
// CheckUpdateKey + LoadData or UpdateData, UpdateData, DeleteData; once the
// source has no more rows FlushRows; at the end FinishLoad. After each of
// these calls the driver takes the module's TLoadReport.
//
// Row operations never raise for a row's own problems: they log the reason
// through onWriteToLog and return false. StartLoad and FinishLoad report
// failure by false and a text.
//
// Threading: a module serves one job in one thread at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/events.h"
#include "core/field_defs.h"
#include "core/log_message.h"
#include "core/writer_connection.h"
#include "dbclients/dbaccess/masked_text.h"
#include "dbclients/odbc/odbc_driver_manager.h"
#include "engine/engine_messages.h"
#include "engine/targets/load_pipeline.h"
#include "engine/targets/target_messages.h"
#include "engine/validation/field_validation.h"
#include "platform/db/error.h"

namespace kestrava {

// The statements of the SQL lines `Lines`: a line equal to `Separator` (both
// trimmed, ignoring case) ends a statement; blank statements are dropped, so
// an empty separator splits at blank lines.
QStringList SqlScriptParts(const QStringList& Lines, const QString& Separator);

// What the driver tells a module for one load.
struct TLoadOptions {
    // Run before the first row and after the last; empty for a check.
    QStringList SqlBefore;
    QStringList SqlAfter;
    // The job's bulk-copy error file.
    QString ErrorLog;
    bool AbortOnError = false;
    // A check of the data, which must leave the target as it is.
    bool CheckOnly = false;
    // Rows go into transactions that CommitRows ends, whatever CommitData
    // says, and FinishLoad commits what is left also after a stop.
    bool GroupCommit = false;
    // Set when rejected rows go to a file, for modules that can lose rows
    // after LoadData: HoldRejectedRow keeps the current source row's fields,
    // and RejectedLine makes that file's line of a row so kept, only for a
    // row lost.
    std::function<void(TRejectedRows&)> HoldRejectedRow;
    std::function<QString(const TRejectedRows&, std::size_t)> RejectedLine;
};

// What a module has to tell the driver, filled by its StartLoad, row
// operations, FlushRows, CommitRows and FinishLoad since the driver last
// took it (TakeReport).
struct TLoadReport {
    // Each member is tested by TImporterDM::HasReport as well.

    // Rows LoadData accepted that the module lost afterwards (a failed
    // batch), and their lines for the rejected-records file, in source
    // order, one per source row.
    std::int32_t LostRows = 0;
    std::vector<QString> LostRowTexts;
    // The source records (SourceRecordNo) of the lost rows that the
    // database refused at CommitRows, in order.
    std::vector<std::int64_t> RefusedRecords;
    // Rows LoadData accepted that did not reach the table through no fault
    // of their own (the connection was lost before their commit), and rows
    // whose commit got no answer, which may or may not be in it; they are
    // no rejected rows. A key check, update or delete that fails for the
    // lost connection reports its row here instead of rejecting it.
    std::int32_t UnloadedRows = 0;
    std::int32_t UnknownRows = 0;
    // The key count of CheckUpdateKey failed: the row is rejected, not
    // inserted.
    bool KeyCheckFailed = false;
    // The job's transaction was rolled back: no row counted as inserted,
    // updated or deleted stayed (with GroupCommit: none since the last
    // CommitRows that kept its rows).
    bool RolledBack = false;
    // Not empty when the job cannot go on (the database has no room left,
    // refuses writes, or ended the job's transaction or takes no more
    // statements in it): the driver stops reading and fails the job with
    // this text as its Error line.
    QString JobError;
    // The module's bulk-copy client writes the options' ErrorLog in this
    // job; only then does the driver merge that file into the log.
    bool ErrorLogInUse = false;

    friend bool operator==(const TLoadReport&, const TLoadReport&) = default;
};

class TImporterDM {
  public:
    TImporterDM();
    // Ends a connection of StartSqlScript still open.
    virtual ~TImporterDM();

    TImporterDM(const TImporterDM&) = delete;
    TImporterDM& operator=(const TImporterDM&) = delete;

    const TWriterConnection& Connection() const { return FConnection; }
    // Copies the record.
    virtual void SetConnection(const TWriterConnection& Value);

    // Validates `F`'s current value and converts it into the module's binding
    // form. Requires SetFieldsList with the list that holds `F`. False (with
    // F.ErrorMessage or a logged message) rejects the row.
    virtual bool AssignFieldValue(TZUBFieldDef& F);
    // True when AssignFieldValue takes every value of `F` as it is, so that
    // the driver need not call it. Requires SetFieldsList.
    virtual bool TakesEveryValue(const TZUBFieldDef& F) const;
    // The target's columns in table order, with FieldNo from 1, FieldName,
    // DataType (upper case) and ValFieldType filled and no mapping. Throws
    // EngineError when the target cannot be described.
    virtual TZUBFieldDefs GetFieldsForTable(const QString& TableName) = 0;
    // Takes the load's options, checks that the job can run (a key field
    // unless the transformation is ttADD) and prepares the load. Requires
    // SetFieldsList.
    virtual bool StartLoad(const TLoadOptions& Options, QString& Error);
    // AssignFieldValue on every field of `Data`; true when all passed.
    virtual bool CheckData(TZUBFieldDefs& Data);
    // True when a row with the current key values exists. A count that
    // cannot be run or read reports KeyCheckFailed.
    virtual bool CheckUpdateKey() = 0;
    // Inserts the current row.
    virtual bool LoadData() = 0;
    virtual bool UpdateData() = 0;
    virtual bool DeleteData() = 0;
    // Loads the rows the module still holds back (a module that loads in
    // batches); before the job's figures are written. Does nothing here.
    virtual void FlushRows() {}
    // True while the job's rows wait in one transaction for the commit of
    // FinishLoad (CommitData off): a failed row (Failed) or a stop then rolls
    // them all back. False here.
    virtual bool KeepsJobInTransaction() const { return false; }
    // Whether the module can commit at any row (CommitRows). The driver then
    // asks for GroupCommit for a source that answers its peers (the
    // listeners), which must know a row is kept before they do.
    virtual bool CanCommitRows() const { return false; }
    // With GroupCommit: loads the rows held back, commits every row loaded
    // so far and opens the next transaction. False with a text when they
    // were rolled back instead. Rows the database refuses only now (rows it
    // took ahead of their outcome) are reported as LostRows and
    // RefusedRecords.
    // Requires a successful StartLoad.
    virtual bool CommitRows(QString& Error) {
        Error.clear();
        return false;
    }
    // Ends the load (also after a failed or stopped reading, see
    // ExecutionAborted). False with a text when the job's work was not kept.
    virtual bool FinishLoad(QString& Error);
    // Keeps a reference to `FieldsList` (the job's list, which must outlive
    // the load; the driver and the module see the same values), gives each
    // field its position (ArrayID) and its validation, and upper-cases its
    // Format.
    virtual void SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable);

    // Running SQL outside a load (the driver's ExecSql and ExecSqlScript):
    // StartSqlScript connects in autocommit, to the data source ServerName of
    // an ODBC target or through the ODBC connection string of the target's
    // kind; a kind without one fails with a text. ExecSql runs one text (every
    // statement of a batch must succeed) with ScriptTimeOut as its time-out;
    // it requires a successful StartSqlScript. EndSqlScript disconnects; safe
    // without a connection.
    virtual bool StartSqlScript(QString& Error);
    virtual bool ExecSql(const QString& Sql, QString& ErrorMessage);
    virtual bool EndSqlScript(QString& Error);

    // What the module has reported since the last call, which it forgets.
    TLoadReport TakeReport() { return std::exchange(FReport, {}); }
    // Whether TakeReport would return anything but an empty report: most
    // rows report nothing, and the driver asks after every one.
    bool HasReport() const {
        return FReport.LostRows != 0 || !FReport.LostRowTexts.empty() ||
               !FReport.RefusedRecords.empty() || FReport.UnloadedRows != 0 ||
               FReport.UnknownRows != 0 || FReport.KeyCheckFailed || FReport.RolledBack ||
               !FReport.JobError.isEmpty() || FReport.ErrorLogInUse;
    }

    // Passes an entry to onWriteToLog when one is set.
    void DoWriteToLog(const TLogMessage& Entry);
    // Logs "Mandatory field <name> is missing" for `F` without rejecting.
    void WriteMandatory(const TZUBFieldDef& F) const { FValidation.WriteMandatory(F); }

    // The statements of the connection's transformation type, into InsertSQL
    // (ttADD, ttADDONLY, ttADDUPDATE; the procedure call for a stored
    // procedure), CountSQL (ttADDONLY, ttADDUPDATE), UpdateSQL (ttADDUPDATE,
    // ttUPDATE) and DeleteSQL (ttDELETE); the others are cleared. `ODBC` gives
    // "?" markers, else ":F" + FieldNo. Requires SetConnection.
    void CreateStatements(TZUBFieldDefs& FieldsList, bool ODBC);
    // The builders. Each numbers its parameters in the fields (InsertPID,
    // CountPID, UpdatePID, DeletePID from 0; -1 for a field that is no
    // parameter of it). Unmapped fields are left out; an SQL-function field
    // puts its Expression in place of a parameter. With UseUserDefinedSQL the
    // user's statement replaces the text, the numbers are given all the same.
    QString CreateInsertStatement(TZUBFieldDefs& FieldsList, bool ODBC);
    QString CreateODBCProcedureCall(TZUBFieldDefs& FieldsList);
    QString CreateCountStatement(TZUBFieldDefs& FieldsList, bool ODBC);
    QString CreateUpdateStatement(TZUBFieldDefs& FieldsList, bool ODBC);
    QString CreateDeleteStatement(TZUBFieldDefs& FieldsList, bool ODBC);
    // The statements of an SQL text (SqlBefore, SqlAfter), after
    // OnReplaceVariables: a line equal to the connection's SQL_SEPARATOR (both
    // trimmed, ignoring case) ends a statement; blank statements are dropped.
    QStringList ScriptParts(const QStringList& Sql) const;

    QString InsertSQL;
    QString CountSQL;
    QString UpdateSQL;
    QString DeleteSQL;

    const TOnReplaceVariables& OnReplaceVariables() const { return FOnReplaceVariables; }
    void SetOnReplaceVariables(TOnReplaceVariables Value) {
        FOnReplaceVariables = std::move(Value);
    }

    const TWriteToLog& onWriteToLog() const { return FWriteToLog; }
    void SetonWriteToLog(TWriteToLog Value) { FWriteToLog = std::move(Value); }
    const TWriteData& onWriteData() const { return FWriteData; }
    void SetonWriteData(TWriteData Value) { FWriteData = std::move(Value); }

    // Field names of the Application target, TAB-separated; a name may be
    // enclosed in double quotes. Set by the host before the fields are asked.
    QString ApplicationTargetFields;
    // Errors of the module, shown with the driver's in the progress figures.
    std::int64_t Errors() const { return FErrors; }
    // A row operation failed in this job; decides a rollback.
    bool Failed() const { return FFailed; }
    // Number of the current source row, for messages.
    void SetSourceRecordNo(std::int64_t Value) { SourceRecordNo = Value; }
    // Set by the driver before FinishLoad when the job was stopped or failed.
    void SetExecutionAborted(bool Value) { ExecutionAborted = Value; }
    // Time-out of SQL statements in seconds; 0 none.
    void SetScriptTimeOut(std::int32_t Value) { ScriptTimeOut = Value; }

  protected:
    // The validation of one field, chosen once per job; by default the
    // check of its column type and mandatory flag (for the Salesforce target
    // the length check of every field with a Length).
    virtual TValidateField ValidationFor(const TZUBFieldDef& F);
    // The target table as the insert, count, update and delete statements
    // name it; by default TargetTable as the user wrote it.
    virtual QString StatementTable() const { return FConnection.TargetTable; }
    // What the column of `F` holds, as the module knows its database; by
    // default what its type name tells (TFieldValidation::DefaultCapacity).
    virtual TColumnCapacity CapacityOf(const TZUBFieldDef& F) const;
    // Logs `Message` with `Status` through onWriteToLog.
    void WriteLog(const QString& Status, const QString& Message);
    // False, after a Warning that rejects the record, when an update or
    // delete changed `rows` == 0 rows.
    bool KeyMatched(qint64 rows);
    // Hands a row text to onWriteData when one is set.
    void WriteData(const QString& Data);
    // Logs the reports of a loader thread and reports their rows as their
    // fate says (LostRows and LostRowTexts, UnloadedRows, UnknownRows), its
    // warnings and information only logged; the first job error becomes
    // the report's JobError.
    void TakeLoadReports(TLoadReports& Reports);

    // The end of FinishLoad for a module on a database session (a
    // dbaccess::Session or a db::Session) whose job may wait in one
    // transaction. A database's text is returned trimmed and with its
    // passwords masked, and adds 1 to Errors.
    //
    // SQL after (`runSqlAfter`, which throws db::Error), unless the job was
    // stopped ("Execution has failed"). Its failure is logged as well while
    // the job's transaction is open, where the rollback's text is returned
    // in its place. False when the job's work is not to be kept.
    template <class Session, class Run>
    bool RunSqlAfter(Session& session, Run runSqlAfter, QString& Error);
    // The job's transaction, when one is open: committed when `ok` and no row
    // failed, else rolled back ("Transformation was rolled back"). Returns
    // `ok`, false when the rows were not kept.
    template <class Session>
    bool CommitOrRollBack(Session& session, bool ok, QString& Error);
    // A commit or rollback that failed: its text, and the transaction it may
    // have left open rolled back; its rows count as rolled back.
    template <class Session>
    void TransactionEndFailed(Session& session, const db::Error& e, QString& Error);

    TWriterConnection FConnection;
    // Those of the current load (StartLoad).
    TLoadOptions FOptions;
    TLoadReport FReport;
    std::int64_t FErrors = 0;
    bool FFailed = false;
    std::int64_t SourceRecordNo = 0;
    bool ExecutionAborted = false;
    std::int32_t ScriptTimeOut = 0;
    // Identifier quotes of the target and the prefix of ":F" columns (the
    // table and "." for the BDE target).
    QString FSQ;
    QString FEQ;
    QString FP;
    TZUBFieldDefs* FFieldsList = nullptr;
    TValidateFields FValidationFunctions;
    // Logs its rejections through onWriteToLog with SourceRecordNo.
    TFieldValidation FValidation{[this](const TLogMessage& m) { DoWriteToLog(m); }, SourceRecordNo};
    std::int32_t FKeyCount = 0;

  private:
    struct TScriptConnection;

    // `Name` in the target's identifier quotes, its closing quote doubled.
    QString QuotedName(const QString& Name) const;
    // The WHERE or SET term of one field; empty for an unmapped one.
    QString Condition(const TZUBFieldDef& F, bool ODBC, bool BlankFirst) const;

    TOnReplaceVariables FOnReplaceVariables;
    TWriteToLog FWriteToLog;
    TWriteData FWriteData;
    // The connection of StartSqlScript; null outside it.
    std::unique_ptr<TScriptConnection> FScript;
};

template <class Session, class Run>
bool TImporterDM::RunSqlAfter(Session& session, Run runSqlAfter, QString& Error) {
    if (ExecutionAborted) {
        Error = msg::kExecutionFailed;
        return false;
    }
    try {
        runSqlAfter();
    } catch (const db::Error& e) {
        ++FErrors;
        Error = dbaccess::MaskPasswords(e.message().trimmed());
        if (session.inTransaction()) {
            WriteLog(msg::kError, LogValue(Error));
        }
        return false;
    }
    return true;
}

template <class Session>
bool TImporterDM::CommitOrRollBack(Session& session, bool ok, QString& Error) {
    if (!session.inTransaction()) {
        return ok;
    }
    try {
        if (ok && !FFailed) {
            session.commit();
            return true;
        }
        session.rollback();
        Error = msg::kRolledBack;
        FReport.RolledBack = true;
    } catch (const db::Error& e) {
        TransactionEndFailed(session, e, Error);
    }
    return false;
}

template <class Session>
void TImporterDM::TransactionEndFailed(Session& session, const db::Error& e, QString& Error) {
    ++FErrors;
    Error = dbaccess::MaskPasswords(e.message().trimmed());
    FReport.RolledBack = true;
    try {
        if (session.inTransaction()) {
            session.rollback();
        }
    } catch (const db::Error&) {
        // The commit's error is the one reported.
    }
}

}  // namespace kestrava
