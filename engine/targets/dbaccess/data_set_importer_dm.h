// TDataSetImporterDM: what the OLE DB target (TOleDBImporterDM) and the BDE
// target (TBDEImporterDM) share. Both write through a session of the
// data-access stand-ins (dbclients/dbaccess): one statement per operation,
// prepared once with ":F<n>" markers, or one procedure call per row; every
// row binds typed values chosen by the module's setter of each field.
//
// Setters are recorded per field by its ArrayID when the field list is set;
// a setter validates the field, chooses its value and parameter type, and
// every statement in which the field has a parameter binds that value at
// its next run.
//
// With CommitData off the whole job (SQL before, every row, SQL after) is one
// transaction, committed at the finish only when no row failed and the job
// was not stopped ("Transformation was rolled back" otherwise); with it on
// every statement commits at once. A failed row operation is logged (the
// message, the command's text, each parameter as name=value or name=Null,
// passwords masked) and rejects the row; it never raises.
//
// Threading: as TImporterDM.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "dbclients/dbaccess/dbaccess_session.h"
#include "engine/targets/importer_dm.h"

namespace kestrava {

class TDataSetImporterDM : public TImporterDM {
  public:
    // Stored procedure: one field per value parameter (FieldNo from 1,
    // DataType FieldTypeToStr of its type). Table: one field per column of
    // "select * from <table> where 1=2", with FieldTypeToStr of its
    // field's type as DataType and its key flag from the catalogue. Leaves the session
    // closed. Throws EngineError "Cannot get list of fields for table ...".
    TZUBFieldDefs GetFieldsForTable(const QString& TableName) override;
    // Builds the statements (the procedure call for a stored procedure) and
    // records each field's setter. Throws EngineError when the target cannot
    // be reached or described.
    void SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) override;
    // The base check first (a key for every transformation but ttADD): when
    // it fails nothing runs. Then connects, opens the job's transaction
    // unless CommitData, runs SQL before and prepares the statements.
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    bool AssignFieldValue(TZUBFieldDef& F) override;
    bool CheckUpdateKey() override;
    bool LoadData() override;
    bool UpdateData() override;
    bool DeleteData() override;
    bool KeepsJobInTransaction() const override;
    // SQL after unless the job was stopped ("Execution has failed", false),
    // commit or rollback, disconnect.
    bool FinishLoad(QString& Error) override;

    // SQL outside a load, in autocommit. A failure adds 1 to Errors and
    // gives the database's message.
    bool StartSqlScript(QString& Error) override;
    bool ExecSql(const QString& Sql, QString& ErrorMessage) override;
    bool EndSqlScript(QString& Error) override;

    // Runs the statements of `Sql` (split at the connection's SQL_SEPARATOR,
    // variables replaced) on the connected session. Throws db::Error.
    void ExecuteScript(const QStringList& Sql);

  protected:
    // Validates the field and chooses the value its parameters are bound
    // with; false rejects the row.
    using TSetter = std::function<bool(TZUBFieldDef&, db::Value&)>;

    // Ends the statements and disconnects. The modules call it from their
    // destructors, before their database goes.
    void Release();

    // The module's database: its session, connecting first (the
    // connection's settings taken at each connect). Throws db::Error.
    virtual dbaccess::Session& Session() = 0;
    virtual bool Connected() const = 0;
    virtual void Disconnect() = 0;
    // The name as the module uses it in its statements and catalogue calls.
    virtual QString TargetName(const QString& Name) const { return Name; }
    // True when an empty text (not a null) of a wide or 8-bit text field
    // is bound as null; else it stays an empty string.
    virtual bool EmptyTextIsNull() const = 0;
    // True when a field without any parameter is skipped before its
    // validation.
    virtual bool SkipsFieldsWithoutParameters() const { return false; }

    // The setter of `F`, chosen once per job from its ValFieldType: blobs
    // as bytes, whole numbers as integers, floats as numbers, dates and
    // times as date-times, wide texts as they are and every other type as
    // 8-bit text; each after the field's validation, a null value as null.
    TSetter SetterFor(const TZUBFieldDef& F);

  private:
    static bool IsIntegerKind(const TZUBFieldDef& F);
    static bool IsDateKind(TZubFieldType Type);

    // Value helpers of the setters. `AnsiText` is the 8-bit text of the
    // value; `BlobBytes` its bytes (rtl::TextBytes, else the 8-bit text's).
    static QString AnsiText(const QString& Text);
    static QByteArray BlobBytes(const QString& Text);
    // A whole number's value: 32 bits for the integer types, 64 for LARGEINT
    // columns; a text that is no number goes as text, for the database to
    // judge. Null when empty.
    static db::Value IntegerValue(const QString& Text);
    // A floating-point number read with the process's format settings; exact
    // decimals (BCD, FMTBCD columns) as their digits. Null when empty.
    static db::Value FloatValue(const TZUBFieldDef& F, const QString& Text);
    // The time stamp as a date, a time or a date-time by the column's class;
    // null when it is entirely zero.
    static db::Value DateTimeValue(const TZUBFieldDef& F);

    struct Prepared {
        QString text;
        // What a failure logs as the command: the text, or the procedure's
        // name.
        QString logText;
        std::unique_ptr<dbaccess::Statement> stmt;
        // The field (ArrayID) of each parameter; -1 for a marker that names
        // no field.
        std::vector<int> fields;
    };

    TZUBFieldDefs ProcedureFields(const QString& Name);
    void CreateProcedureCall(TZUBFieldDefs& FieldsList);
    void Prepare(Prepared& P);
    // Binds the fields' chosen values and runs the statement (a query's
    // cursor into `Cursor`). A failure is logged and sets Failed.
    bool Execute(Prepared& P, qint64* Rows, std::unique_ptr<db::Cursor>* Cursor = nullptr);
    void LogFailure(const Prepared& P, const QString& Message);
    void RunSql(const QString& Sql);

    std::vector<TSetter> FSetters;    // by ArrayID
    std::vector<db::Value> FChosen;  // by ArrayID, the current row's
    Prepared FInsert;
    Prepared FCount;
    Prepared FUpdate;
    Prepared FDelete;
};

}  // namespace kestrava
