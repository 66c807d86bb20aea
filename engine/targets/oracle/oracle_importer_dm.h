// TOracleImporterDm: the target module of Oracle, over a TOracleSession
// (dbclients/oracle). Inserts are held back and sent BatchSize rows at a time
// by array DML (array-insert mode), or MaxRows at a time through the
// session's direct-path loader (direct-path mode, USEDpl); a stored
// procedure is called in a PL/SQL block per batch row. Updates, deletes and
// key counts run row by row. LOB variables take temporary LOBs, freed after
// each execution.
//
// The rows of a batch or loader buffer that fail are logged with Oracle's
// code and message and handed back to the driver as LostRows, with their
// rejected-file lines (made by RejectedLine from the fields HoldRejectedRow
// kept); the others go on. With CommitData every batch and statement
// commits at once; without it the job is one transaction, committed at the
// finish only when no row failed and the job was not stopped, else rolled
// back ("Transformation was rolled back").
//
// The session logs on in SetFieldsList and off in FinishLoad (or
// EndSqlScript for script runs).
//
// Threading: as TImporterDM.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "dbclients/oracle/oracle_session.h"
#include "engine/targets/importer_dm.h"

namespace kestrava {

class TOracleImporterDm : public TImporterDM {
  public:
    // The session of NewOracleSession.
    TOracleImporterDm();
    explicit TOracleImporterDm(std::unique_ptr<TOracleSession> Session);
    ~TOracleImporterDm() override;

    // Runs the statements of `Sql` (after variable replacement), split at
    // lines equal to SQL_SEPARATOR. Throws TOracleError.
    void ExecuteScript(const QStringList& Sql);

    bool AssignFieldValue(TZUBFieldDef& F) override;
    // Columns of a table (catalog, with key flags) or arguments of a
    // procedure; double quotes in the name are dropped. Throws EngineError
    // "Cannot get list of fields for table " + name for none, TOracleError
    // when the catalog cannot be read.
    TZUBFieldDefs GetFieldsForTable(const QString& TableName) override;
    void SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TableName) override;
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    bool CheckUpdateKey() override;
    // Holds the row back; true, as a failing row of its batch comes back
    // through LostRows.
    bool LoadData() override;
    bool UpdateData() override;
    bool DeleteData() override;
    void FlushRows() override;
    bool KeepsJobInTransaction() const override { return !FConnection.CommitData; }
    bool FinishLoad(QString& Error) override;

    bool StartSqlScript(QString& Error) override;
    bool ExecSql(const QString& Sql, QString& ErrorMessage) override;
    bool EndSqlScript(QString& Error) override;

    // The mode and batch SetFieldsList chose.
    bool UseDirectPath() const { return FUseDpl; }
    void SetUseDirectPath(bool Value) { FUseDpl = Value; }
    std::int32_t BatchSize() const { return FConnection.BatchSize; }
    void SetBatchSize(std::int32_t Value) { FConnection.BatchSize = Value; }
    // The loader's columns (direct path), after SetFieldsList.
    const std::vector<TDplColumn>& LoaderColumns() const { return FLoaderColumns; }

  private:
    // A statement with its variables and, per variable, its current value.
    struct Statement {
        QString sql;
        TOracleVariables vars;
        TOracleValues values;
        // The field name of each variable, for the log.
        QStringList fieldNames;
        // The variable of each field (by ArrayID); -1 for none.
        std::vector<int> varOf;
        // Temporary LOBs bound for the next execution.
        std::vector<std::shared_ptr<TOracleLob>> lobs;
    };
    // How a direct-path column takes a field's value.
    enum class TSetter { Null, Integer, Float, WideString, Date, TimeStamp, String };

    void LogOn();
    void LogOffQuietly();
    // The variable of `F` for a statement, typed from the field.
    TOracleVariable VariableFor(const TZUBFieldDef& F) const;
    // Declares on `S` the fields whose `Pid` is set, in field order.
    void Declare(Statement& S, std::int32_t TZUBFieldDef::*Pid);
    // The value of `F` as bound (null for a null value or a zero time
    // stamp); `Var` picks a temporary LOB for LOB variables, collected in
    // `Lobs`.
    TOracleValue ValueOf(const TZUBFieldDef& F, const TOracleVariable* Var,
                         std::vector<std::shared_ptr<TOracleLob>>* Lobs);
    bool AssignArray(TZUBFieldDef& F);
    bool AssignDirectPath(TZUBFieldDef& F);
    // Keeps the current row's source fields while it is held.
    void HoldRow();
    // Sends the held rows: array insert or loader.
    bool PostBuffer();
    bool PostArray();
    bool PostLoader();
    // Logs and hands back the failed rows of a post; all of them for
    // `All`.
    void LoseRows(const std::vector<TOracleRowError>& Errors);
    void LoseAll(const QString& Message);
    void ResetHeld();
    void ClearBuffer();
    // The failure of a count, update or delete: logged with the statement
    // and its variables.
    void RowFailed(Statement& S, const QString& Message);
    void CommitIfAsked();
    // Runs an update or delete once; a row that matched nothing or failed
    // is rejected.
    bool ExecuteRow(Statement& S);

    std::unique_ptr<TOracleSession> os;
    Statement odsGetCountUpdateKey;
    Statement odsUpdate;
    Statement odsDelete;
    Statement odsInsert;
    bool FUseDpl = false;
    bool FNoteLogged = false;
    std::int32_t InsertNumber = 0;
    std::int32_t FFieldsNumber = 0;
    // [parameter][row] of the held rows (array insert).
    std::vector<TOracleValues> InsertArray;
    std::vector<TDplColumn> FLoaderColumns;
    // [loader column][row] of the held rows (direct path).
    std::vector<TOracleValues> FBuffer;
    // Per field (by ArrayID): its loader column (-1 none) and setter.
    std::vector<int> FDplColumn;
    std::vector<TSetter> FSetters;
    std::int32_t FRowCount = 0;
    // The source fields of the held rows, for their rejected-file lines.
    TRejectedRows FHeld;
};

}  // namespace kestrava
