/*
 * Loads rows into a database through prepared statements with named parameters. SetFieldsList
 * builds the statement texts and one setter per field; StartLoad runs the SQL that precedes the
 * load and prepares the statements. For a row, AssignFieldValue validates a field and stores its
 * database value in FChosen, then LoadData, UpdateData, DeleteData or CheckUpdateKey binds the
 * stored values through Execute. FinishLoad runs the closing SQL, commits or rolls back and
 * disconnects. FSetters and FChosen are indexed by ArrayID, so a field's ArrayID must equal its
 * place in the list given to SetFieldsList.
 */
#include "engine/targets/dbaccess/data_set_importer_dm.h"

#include <QTime>
#include <algorithm>

#include "core/tools/enum_texts.h"
#include "core/tools/field_types.h"
#include "core/tools/system.h"
#include "dbclients/dbaccess/dbaccess_messages.h"
#include "dbclients/dbaccess/masked_text.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/log/log_value.h"
#include "engine/targets/dbaccess/data_set_target_messages.h"
#include "engine/targets/odbc/odbc_target_messages.h"
#include "engine/targets/target_messages.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/number_text.h"

namespace kestrava {

namespace {

using dbaccess::MaskPasswords;
using dbaccess::ParamType;
using T = TZubFieldType;

// The parameter type a field's parameters are given when the statements
// are prepared; other types keep what the driver derives.
ParamType ParamTypeOf(const TZUBFieldDef& f) {
    // Tested first, so a blob is bound as Blob whatever its ValFieldType is.
    if (f.IsBlob) {
        return ParamType::Blob;
    }
    switch (f.ValFieldType) {
        case T::dftInteger:
        case T::dftSmallInt:
        case T::dftTinyInt:
            return ParamType::Integer;
        case T::dftFloat:
            return ParamType::Float;
        case T::dftWideString:
            return ParamType::WideString;
        case T::dftDate:
        case T::dftSmallDateTime:
        case T::dftTimeStamp:
        case T::dftTime:
            return ParamType::DateTime;
        default:
            return ParamType::Unknown;
    }
}

// Size and precision as a field definition gives them: for an exact number
// the size is its number of decimal places, and Size and Length take the
// precision.
void Describe(TZUBFieldDef& f, int size, int precision) {
    f.Length = f.Size = size;
    f.Precision = precision;
    f.Scale = 0;
    // Size 2 with precision 10 becomes Scale 2 and Size and Length 10; size 30 with precision 0
    // keeps Size and Length 30 and Scale 0.
    if (precision != 0) {
        f.Scale = size;
        f.Size = f.Length = precision;
    }
    f.DBDefault.clear();
    f.Remark.clear();
    // Both results derive from DataType, so the caller must set it before calling Describe.
    f.ValFieldType = TypeNameToFieldType(f.DataType);
    f.IsBlob = IsBlobTypeName(f.DataType);
}

// The field number a ":F<n>" marker names; 0 for any other marker.
int MarkerFieldNo(const QString& name) {
    // "F12" gives 12, while "F", "X3" and "Fab" give 0. Field numbers start at 1, so 0 matches no
    // field.
    if (name.size() < 2 || name.front().toUpper() != u'F') {
        return 0;
    }
    bool ok = false;
    const int no = name.mid(1).toInt(&ok);
    return ok ? no : 0;
}

QString ValueText(const db::Value& v) {
    return v.type() == db::Value::Type::Bytes ? QString::fromLatin1(v.toBytes()) : v.toText();
}

}  // namespace

// Picks the conversion once per field, so that the work per row is one call through a function
// pointer without testing types again. The blob test leads because it overrules the field type.
// The returned setter holds `this` and must not outlive the module.
TDataSetImporterDM::TSetter TDataSetImporterDM::SetterFor(const TZUBFieldDef& F) {
    using TChoose = db::Value (*)(const TZUBFieldDef&);
    const bool emptyIsNull = EmptyTextIsNull();
    TChoose choose = nullptr;
    bool text = false;
    if (F.IsBlob) {
        choose = [](const TZUBFieldDef& f) { return db::Value::bytes(BlobBytes(f.StrValue)); };
    } else if (IsIntegerKind(F)) {
        choose = [](const TZUBFieldDef& f) { return IntegerValue(f.StrValue); };
    } else if (F.ValFieldType == T::dftFloat) {
        choose = [](const TZUBFieldDef& f) { return FloatValue(f, f.StrValue); };
    } else if (IsDateKind(F.ValFieldType)) {
        choose = [](const TZUBFieldDef& f) { return DateTimeValue(f); };
    } else if (F.ValFieldType == T::dftWideString) {
        choose = [](const TZUBFieldDef& f) { return db::Value::text(f.StrValue); };
        text = true;
    } else {
        choose = [](const TZUBFieldDef& f) { return db::Value::text(AnsiText(f.StrValue)); };
        text = true;
    }
    return [this, choose, text, emptyIsNull](TZUBFieldDef& f, db::Value& v) {
        if (!TImporterDM::AssignFieldValue(f)) {
            return false;
        }
        // An empty text becomes null here for the two text kinds only. Integers, floats and dates
        // decide it in their own conversions, and a blob with empty text is not made null here.
        const bool null = f.ValueIsNull || (text && emptyIsNull && f.StrValue.isEmpty());
        v = null ? db::Value() : choose(f);
        return true;
    };
}

bool TDataSetImporterDM::IsIntegerKind(const TZUBFieldDef& F) {
    // 64-bit columns too: their numbers go exact, not as text.
    return F.ValFieldType == T::dftInteger || F.ValFieldType == T::dftSmallInt ||
           F.ValFieldType == T::dftTinyInt || F.DataType == QLatin1String("LARGEINT");
}

bool TDataSetImporterDM::IsDateKind(TZubFieldType Type) {
    return Type == T::dftDate || Type == T::dftSmallDateTime || Type == T::dftTimeStamp ||
           Type == T::dftTime;
}

QString TDataSetImporterDM::AnsiText(const QString& Text) {
    // The trip to the ANSI code page and back leaves what that code page can carry, so a narrow
    // text column is not given more than that.
    return rtl::AnsiToString(rtl::StringToAnsi(Text));
}

QByteArray TDataSetImporterDM::BlobBytes(const QString& Text) {
    // Text for which TextBytes has no result is encoded in the ANSI code page instead.
    return rtl::TextBytes(Text).value_or(rtl::StringToAnsi(Text));
}

db::Value TDataSetImporterDM::IntegerValue(const QString& Text) {
    if (Text.isEmpty()) {
        return {};
    }
    bool ok = false;
    const qint64 n = Text.trimmed().toLongLong(&ok);
    // " 42 " becomes the integer 42, while "4.5" is passed on as text, untrimmed, and the database
    // decides about it.
    return ok ? db::Value::integer(n) : db::Value::text(Text);
}

db::Value TDataSetImporterDM::FloatValue(const TZUBFieldDef& F, const QString& Text) {
    if (Text.isEmpty()) {
        return {};
    }
    // With a comma as the locale's decimal separator, "1,50" becomes the decimal 1.50. A text that
    // decimal() refuses falls through to the double below, and one that is no number either goes
    // on as text.
    if (F.DataType == QLatin1String("BCD") || F.DataType == QLatin1String("FMTBCD")) {
        // Exact digits, never through a double.
        const QString point = QString(Text.trimmed()).replace(LocaleDecimalSeparator(), DecimalPoint);
        try {
            return db::Value::decimal(point);
        } catch (const db::Error&) {
        }
    }
    double d = 0;
    if (rtl::TryStrToFloat(Text, d)) {
        return db::Value::floating(d);
    }
    return db::Value::text(Text);
}

db::Value TDataSetImporterDM::DateTimeValue(const TZUBFieldDef& F) {
    const TSQLTimeStamp& t = F.TimeStampValue;
    if (IsZeroTimeStamp(t)) {
        return {};
    }
    // The remainder keeps the milliseconds within the 0 to 999 that QTime accepts.
    const QTime time(t.Hour, t.Minute, t.Second, int(t.Fractions % 1000));
    if (F.DataType == QLatin1String("DATE")) {
        return db::Value::date(t.Year, t.Month, t.Day);
    }
    if (F.DataType == QLatin1String("TIME")) {
        return db::Value::time(time);
    }
    return db::Value::dateTime(t.Year, t.Month, t.Day, time);
}

TZUBFieldDefs TDataSetImporterDM::GetFieldsForTable(const QString& TableName) {
    const QString name = TargetName(TableName);
    // Drops an earlier connection and its statements, so the fields are read over a new one.
    Release();
    TZUBFieldDefs fields;
    try {
        if (FConnection.TableType == TTargetTableType::ttStoredProcedure) {
            fields = ProcedureFields(name);
        } else {
            dbaccess::Session& session = Session();
            QStringList keys;
            try {
                keys = session.keyColumns(name);
            } catch (const db::Error&) {
                // A view or a driver without key lists: no key columns.
            }
            // The condition is never true, so the query describes the columns without fetching
            // rows. Statement and cursor end with this block, before the connection is released
            // below.
            auto statement = session.prepare(QStringLiteral("select * from ") + name +
                                             QStringLiteral(" where 1=2"));
            auto cursor = statement->open();
            for (const db::Column& column : cursor->columns()) {
                const dbaccess::FieldDef def = dbaccess::FieldDefOf(column);
                TZUBFieldDef& f = fields.emplace_back();
                // Counted after the field was appended, so the first one gets 1.
                f.FieldNo = std::int32_t(fields.size());
                f.FieldName = def.name;
                f.DataType = FieldTypeToStr(FieldTypeOfClass(def.fieldClass));
                Describe(f, def.size, def.precision);
                f.Mandatory = def.required;
                f.PK = keys.contains(def.name, Qt::CaseInsensitive);
            }
        }
    } catch (const db::Error& e) {
        Release();
        throw EngineError(msg::CannotGetFields(name, e.message()));
    }
    Release();
    if (fields.empty()) {
        throw EngineError(msg::NoFieldsForTable(name));
    }
    return fields;
}

TZUBFieldDefs TDataSetImporterDM::ProcedureFields(const QString& Name) {
    TZUBFieldDefs fields;
    for (const dbaccess::ProcedureParameter& p : Session().procedureParameters(Name)) {
        TZUBFieldDef& f = fields.emplace_back();
        f.FieldNo = p.position;
        f.FieldName = p.name;
        // A parameter whose type the driver does not report is listed as ftUnknown, not left out.
        f.DataType =
            FieldTypeToStr(p.dataType ? FieldTypeOfClass(*p.dataType) : TFieldType::ftUnknown);
        Describe(f, p.size, p.precision);
    }
    return fields;
}

// Pairs parameters and fields by position, not by name. With three parameters and two plain fields
// numbered 1 and 2, the arguments are :F1, :F2 and NULL; fields beyond the last parameter are not
// used.
void TDataSetImporterDM::CreateProcedureCall(TZUBFieldDefs& FieldsList) {
    const QString name = TargetName(FConnection.TargetTable);
    dbaccess::Session& session = Session();
    const std::vector<dbaccess::ProcedureParameter> parameters = session.procedureParameters(name);
    QStringList arguments;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i >= FieldsList.size()) {
            arguments << QStringLiteral("NULL");
            continue;
        }
        TZUBFieldDef& f = FieldsList[i];
        if (f.MappingType == TFieldMapingType::fmtSqlFunction) {
            arguments << f.Expression;
        } else {
            // Any value but -1 tells AssignFieldValue that the field has a parameter. A field
            // filled by an SQL function keeps -1, because its expression stands in the call
            // itself.
            f.InsertPID = std::int32_t(i);
            arguments << QStringLiteral(":F") + QString::number(f.FieldNo);
        }
    }
    InsertSQL = session.procedureCall(name, arguments);
    // A procedure can only be called. With these texts empty, Prepare makes no statement, and a
    // key check, update or delete ends in Execute's logged failure.
    CountSQL.clear();
    UpdateSQL.clear();
    DeleteSQL.clear();
}

void TDataSetImporterDM::SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) {
    TImporterDM::SetFieldsList(FieldsList, TargetTable);
    FConnection.TargetTable = TargetTable;
    Release();
    try {
        dbaccess::Session& session = Session();
        const QString quote = session.identifierQuote();
        // A driver that reports a blank quote leaves the present quotes as they are.
        if (!quote.trimmed().isEmpty()) {
            FSQ = FEQ = quote;
        }
        for (TZUBFieldDef& f : FieldsList) {
            // Clears what an earlier call left, since a field without a parameter in the new
            // statements must read -1.
            f.InsertPID = f.UpdatePID = f.CountPID = f.DeletePID = -1;
        }
        if (FConnection.TableType == TTargetTableType::ttStoredProcedure) {
            CreateProcedureCall(FieldsList);
        } else {
            CreateStatements(FieldsList, false);
        }
    } catch (const db::Error& e) {
        Release();
        throw EngineError(msg::CannotGetFields(TargetTable, e.message()));
    }
    // Built after the statements and in list order, which is what makes ArrayID a valid index into
    // both vectors.
    FSetters.clear();
    for (const TZUBFieldDef& f : FieldsList) {
        FSetters.push_back(SetterFor(f));
    }
    FChosen.assign(FieldsList.size(), db::Value());
}

void TDataSetImporterDM::Prepare(Prepared& P) {
    P.stmt.reset();
    P.fields.clear();
    // An empty text is no error here: the statement stays null, and Execute reports it if it is
    // needed.
    if (P.text.isEmpty()) {
        return;
    }
    P.stmt = Session().prepare(P.text);
    for (int i = 0; i < P.stmt->paramCount(); ++i) {
        const int no = MarkerFieldNo(P.stmt->paramName(i));
        int field = -1;
        for (const TZUBFieldDef& f : *FFieldsList) {
            // Looks the field up by number but keeps its ArrayID, the index into FChosen. A marker
            // that occurs twice gets the same field both times; one without a field keeps -1 and
            // is bound as null.
            if (no > 0 && f.FieldNo == no) {
                field = f.ArrayID;
                P.stmt->setParamType(i, ParamTypeOf(f));
            }
        }
        P.fields.push_back(field);
    }
}

bool TDataSetImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    if (!TImporterDM::StartLoad(Options, Error)) {
        return false;
    }
    FFailed = false;
    FInsert.text = InsertSQL;
    FCount.text = CountSQL;
    FUpdate.text = UpdateSQL;
    FDelete.text = DeleteSQL;
    // The log names the procedure instead of showing the generated call.
    FInsert.logText = FConnection.TableType == TTargetTableType::ttStoredProcedure
                          ? TargetName(FConnection.TargetTable)
                          : InsertSQL;
    FCount.logText = CountSQL;
    FUpdate.logText = UpdateSQL;
    FDelete.logText = DeleteSQL;
    try {
        dbaccess::Session& session = Session();
        // Opened before the SQL below, so that its work belongs to the same transaction as the
        // rows.
        if (!FConnection.CommitData && !session.inTransaction()) {
            session.begin();
        }
        ExecuteScript(FOptions.SqlBefore);
        // Prepared after that SQL has run, because it may create or change the target table.
        for (Prepared* p : {&FInsert, &FCount, &FUpdate, &FDelete}) {
            Prepare(*p);
        }
    } catch (const db::Error& e) {
        ++FErrors;
        Error = MaskPasswords(e.message());
        Release();
        return false;
    }
    return true;
}

bool TDataSetImporterDM::AssignFieldValue(TZUBFieldDef& F) {
    // Returns before the setter runs, so such a field is neither validated nor converted, and a
    // bad value in it cannot reject the row.
    if (SkipsFieldsWithoutParameters() && F.InsertPID == -1 && F.UpdatePID == -1 &&
        F.CountPID == -1 && F.DeletePID == -1) {
        return true;
    }
    const auto at = std::size_t(F.ArrayID);
    try {
        // When validation or conversion fails, FChosen still holds the previous row's value, so a
        // row with a false result here must not be executed.
        return FSetters.at(at)(F, FChosen.at(at));
    } catch (const db::Error& e) {
        // A date or time that does not exist.
        F.ErrorMessage = e.message();
        WriteLog(msg::kError, msg::RecordFailed(SourceRecordNo, F.FieldName + u' ' + e.message()));
        return false;
    }
}

// Logs the message as an error, then the statement and one line per parameter, such as "F1=Null",
// as information. Each text passes through MaskPasswords first, since statements and values may
// contain passwords.
void TDataSetImporterDM::LogFailure(const Prepared& P, const QString& Message) {
    ++FErrors;
    FFailed = true;
    WriteLog(msg::kError, LogValue(MaskPasswords(Message)));
    WriteLog(msg::kInformation, LogValue(MaskPasswords(P.logText)));
    if (!P.stmt) {
        return;
    }
    for (int i = 0; i < P.stmt->paramCount(); ++i) {
        const db::Value& v = P.stmt->value(i);
        const QString line = P.stmt->paramName(i) +
                             (v.isNull() ? QStringLiteral("=Null") : u'=' + ValueText(v));
        WriteLog(msg::kInformation, LogValue(MaskPasswords(line)));
    }
}

// Binds the current FChosen values and runs the statement, so the row's fields must have been
// assigned before. A caller that passes Cursor gets an open result set, and Rows is then left
// alone. Database errors are logged and turned into false.
bool TDataSetImporterDM::Execute(Prepared& P, qint64* Rows, std::unique_ptr<db::Cursor>* Cursor) {
    if (!P.stmt) {
        LogFailure(P, QString::fromLatin1(dbaccessmsg::kNotConnected));
        return false;
    }
    try {
        for (int i = 0; i < P.stmt->paramCount(); ++i) {
            const int field = P.fields[std::size_t(i)];
            P.stmt->setValue(i, field >= 0 ? FChosen[std::size_t(field)] : db::Value());
        }
        if (Cursor) {
            *Cursor = P.stmt->open();
        } else {
            const qint64 rows = P.stmt->execute();
            if (Rows) {
                *Rows = rows;
            }
        }
    } catch (const db::Error& e) {
        LogFailure(P, e.message());
        return false;
    }
    return true;
}

bool TDataSetImporterDM::CheckUpdateKey() {
    std::unique_ptr<db::Cursor> cursor;
    if (!Execute(FCount, nullptr, &cursor)) {
        // Callers need this flag to tell a failed check from a key that does not exist, as both
        // return false.
        FReport.KeyCheckFailed = true;
        return false;
    }
    bool found = false;
    try {
        // The first column of the first row is the count: 0, null or no row means not found.
        found = cursor->next() && !cursor->isNull(0) && cursor->text(0).toLongLong() != 0;
        // Reads the result to its end, so that an error in a later fetch also counts as a failed
        // check.
        while (cursor->next()) {
        }
    } catch (const db::Error& e) {
        LogFailure(FCount, e.message());
        FReport.KeyCheckFailed = true;
        return false;
    }
    return found;
}

bool TDataSetImporterDM::LoadData() {
    return Execute(FInsert, nullptr);
}

bool TDataSetImporterDM::UpdateData() {
    qint64 rows = 0;
    // KeyMatched judges the affected rows and is reached only when the statement itself succeeded.
    return Execute(FUpdate, &rows) && KeyMatched(rows);
}

bool TDataSetImporterDM::DeleteData() {
    qint64 rows = 0;
    return Execute(FDelete, &rows) && KeyMatched(rows);
}

bool TDataSetImporterDM::KeepsJobInTransaction() const {
    return Connected() && !FConnection.CommitData;
}

bool TDataSetImporterDM::FinishLoad(QString& Error) {
    // Nothing is left to commit, for instance after a StartLoad that failed and disconnected.
    if (!Connected()) {
        return true;
    }
    for (Prepared* p : {&FInsert, &FCount, &FUpdate, &FDelete}) {
        // The statements go before the closing SQL runs, so none is still open on the session
        // during that SQL or the commit.
        p->stmt.reset();
    }
    dbaccess::Session& session = Session();
    bool ok = RunSqlAfter(
        session, [this] { ExecuteScript(FOptions.SqlAfter); }, Error);
    // Receives the outcome of the closing SQL, so a failure there decides between commit and
    // rollback. The connection must stay open until this is done.
    ok = CommitOrRollBack(session, ok, Error);
    Release();
    return ok;
}

void TDataSetImporterDM::RunSql(const QString& Sql) {
    Session().executeDirect(Sql, ScriptTimeOut);
}

// Runs the parts in order; the first one that throws ends the script, and the callers handle the
// error.
void TDataSetImporterDM::ExecuteScript(const QStringList& Sql) {
    for (const QString& part : ScriptParts(Sql)) {
        RunSql(part);
    }
}

bool TDataSetImporterDM::StartSqlScript(QString& Error) {
    Release();
    try {
        // Called for its effect of connecting. The connection stays open for the ExecSql calls
        // until EndSqlScript.
        Session();
    } catch (const db::Error& e) {
        ++FErrors;
        Error = MaskPasswords(e.message());
        return false;
    }
    return true;
}

bool TDataSetImporterDM::ExecSql(const QString& Sql, QString& ErrorMessage) {
    // Does not connect by itself: without a successful StartSqlScript the statement is refused,
    // not run on a new connection.
    if (!Connected()) {
        ErrorMessage = msg::kNoSqlScriptConnection;
        return false;
    }
    try {
        RunSql(Sql);
    } catch (const db::Error& e) {
        ++FErrors;
        ErrorMessage = MaskPasswords(e.message());
        return false;
    }
    return true;
}

bool TDataSetImporterDM::EndSqlScript(QString&) {
    Release();
    return true;
}

// Statements are freed before their connection is closed. Calling this again does no harm to the
// statements, as they are then already null, so error paths and the start of new work can both use
// it.
void TDataSetImporterDM::Release() {
    for (Prepared* p : {&FInsert, &FCount, &FUpdate, &FDelete}) {
        p->stmt.reset();
        p->fields.clear();
    }
    Disconnect();
}

}  // namespace kestrava
