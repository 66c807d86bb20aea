/*
 * Writes rows to Oracle through one session, either in blocks or statement by statement.
 * SetFieldsList builds the SQL, chooses array insert or the direct-path loader and ties each field
 * to a variable or loader column; StartLoad then sizes the matching buffer. For each row
 * AssignFieldValue fills the slot at FRowCount, and LoadData counts the row and posts a full
 * buffer, while UpdateData and DeleteData execute at once. Failures set FFailed, which FinishLoad
 * reads to choose between commit and rollback, so the last flush has to come before that choice.
 */
#include "engine/targets/oracle/oracle_importer_dm.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

#include "core/tools/enum_texts.h"
#include "core/tools/system.h"
#include "dbclients/dbaccess/masked_text.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/log/log_value.h"
#include "engine/targets/oracle/oracle_catalog.h"
#include "engine/targets/oracle/oracle_target_messages.h"
#include "engine/targets/target_messages.h"
#include "platform/rtl/ansi_code_page.h"

namespace kestrava {

namespace {

using TT = TTransformationType;
using FT = TZubFieldType;

// These types put rows in the insert buffer, so FinishLoad has to flush for them. ADDONLY and
// ADDUPDATE also get a key count statement, which ADD does without.
bool IsInsertType(TT t) {
    return t == TT::ttADD || t == TT::ttADDONLY || t == TT::ttADDUPDATE;
}

bool IsDateType(FT t) {
    return t == FT::dftDate || t == FT::dftSmallDateTime || t == FT::dftTimeStamp;
}

// Pads with a zero on the left, so 7 gives "07"; the fixed width is what the date masks of the
// loader columns expect.
QString TwoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

// "YYYY-MM-DD HH24:MI:SS", as the loader's date columns read it.
QString DateText(const TSQLTimeStamp& t) {
    return QStringLiteral("%1").arg(int(t.Year), 4, 10, QChar(u'0')) + u'-' + TwoDigits(t.Month) +
           u'-' + TwoDigits(t.Day) + u' ' + TwoDigits(t.Hour) + u':' + TwoDigits(t.Minute) + u':' +
           TwoDigits(t.Second);
}

// Strips one surrounding pair of quotes and leaves other names alone; the size check keeps a lone
// quote character from counting as a pair.
QString Unquoted(QString name) {
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        name = name.mid(1, name.size() - 2);
    }
    return name;
}

// Values of fields that may hold a secret do not reach the log.
bool IsSecretName(const QString& name) {
    return name.contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive) ||
           name.contains(QStringLiteral("PWD"), Qt::CaseInsensitive);
}

}  // namespace

TOracleImporterDm::TOracleImporterDm() : TOracleImporterDm(NewOracleSession()) {}

TOracleImporterDm::TOracleImporterDm(std::unique_ptr<TOracleSession> Session)
    : os(std::move(Session)) {}

TOracleImporterDm::~TOracleImporterDm() {
    LogOffQuietly();
}

void TOracleImporterDm::LogOn() {
    os->LogOn(FConnection.OraConnectAs, FConnection.UserName, FConnection.Password,
              FConnection.ServerName);
}

// Callable in any state: a null session or one already logged off is skipped. The destructor
// relies on it, since an exception leaving a destructor would end the program.
void TOracleImporterDm::LogOffQuietly() {
    try {
        if (os && os->Connected()) {
            os->LogOff();
        }
    } catch (const std::exception&) {
        // Logging off at the end never fails the job.
    }
}

// Stops at the first part that throws, so the parts after it do not run; the caller handles the
// exception.
void TOracleImporterDm::ExecuteScript(const QStringList& Sql) {
    for (const QString& part : ScriptParts(Sql)) {
        os->Execute(part);
    }
}

// Uses a logon of its own: an open session is closed first and the new one is closed before
// returning, so the load has to log on again. The catalog rows are read first and the field types
// are derived from them afterwards, in one pass for tables and procedures alike.
TZUBFieldDefs TOracleImporterDm::GetFieldsForTable(const QString& TableName) {
    QString name = TableName;
    name.remove(u'"');
    LogOffQuietly();
    LogOn();
    TZUBFieldDefs fields;
    // A null catalog value becomes an empty string, which toInt turns into 0. A NUMBER column
    // declared without precision therefore gets Length 0.
    auto text = [](TOracleCursor& c, int i) { return c.IsNull(i) ? QString() : c.Text(i); };
    const TOracleVariables tb{{QStringLiteral("tb"), oratype::kString}};
    if (FConnection.TableType == TTargetTableType::ttStoredProcedure) {
        std::unique_ptr<TOracleCursor> c = os->Open(
            oracatalog::Parameters(), {{QStringLiteral("pn"), oratype::kString}}, {{name, {}}});
        while (c->Next()) {
            TZUBFieldDef f;
            f.FieldNo = text(*c, 5).toInt();
            f.FieldName = text(*c, 1);
            f.DataType = text(*c, 2);
            f.Length = text(*c, 3).toInt();
            f.Scale = text(*c, 4).toInt();
            fields.push_back(std::move(f));
        }
    } else {
        // The key names are collected before the columns are read, so that each column can be
        // flagged as it is built. The comparison is case-sensitive, which fits because both names
        // come from the catalog.
        QStringList keys;
        std::unique_ptr<TOracleCursor> pk = os->Open(oracatalog::PrimaryKey(), tb, {{name, {}}});
        while (pk->Next()) {
            keys << text(*pk, 0);
        }
        std::unique_ptr<TOracleCursor> c = os->Open(oracatalog::ColumnList(), tb, {{name, {}}});
        while (c->Next()) {
            TZUBFieldDef f;
            f.FieldNo = text(*c, 5).toInt();
            f.FieldName = text(*c, 1);
            f.DataType = text(*c, 2);
            f.Length = text(*c, 3).toInt();
            f.Scale = text(*c, 4).toInt();
            f.Mandatory = text(*c, 6) == QLatin1String("N");
            f.PK = keys.contains(f.FieldName);
            f.DBDefault = text(*c, 7);
            f.Remark = text(*c, 8);
            fields.push_back(std::move(f));
        }
    }
    // With a character set of more than one byte per character, string fields become wide. That
    // later selects the national character form in VariableFor and a larger column size for the
    // loader.
    const bool wide = os->CharacterSize() > 1;
    for (TZUBFieldDef& f : fields) {
        f.ValFieldType = TypeNameToFieldType(f.DataType);
        f.IsBlob = IsBlobTypeName(f.DataType);
        if (f.ValFieldType == FT::dftString && wide) {
            f.ValFieldType = FT::dftWideString;
        }
    }
    // Logs off before the empty check, so the exception for a table without fields does not leave
    // the session open.
    os->LogOff();
    if (fields.empty()) {
        throw EngineError(msg::OracleNoFields(name));
    }
    return fields;
}

// The LONG and LOB names are tested before the general field type, because they need bind types of
// their own. The name is built from FieldNo, so field 3 becomes F3 and matches the placeholder :F3
// in the procedure call.
TOracleVariable TOracleImporterDm::VariableFor(const TZUBFieldDef& F) const {
    TOracleVariable v;
    v.Name = QStringLiteral("F%1").arg(F.FieldNo);
    const QString& t = F.DataType;
    if (t == QLatin1String("LONG")) {
        v.Type = oratype::kLong;
    } else if (t == QLatin1String("LONG RAW")) {
        v.Type = oratype::kLongRaw;
    } else if (t == QLatin1String("BLOB")) {
        v.Type = oratype::kBlob;
    } else if (t == QLatin1String("CLOB") || t == QLatin1String("NCLOB")) {
        v.Type = oratype::kClob;
    } else if (F.ValFieldType == FT::dftFloat) {
        v.Type = oratype::kFloat;
    } else if (F.ValFieldType == FT::dftInteger) {
        v.Type = oratype::kInteger;
    } else if (F.ValFieldType == FT::dftDate || F.ValFieldType == FT::dftTimeStamp) {
        v.Type = oratype::kDate;
    } else {
        v.Type = oratype::kString;
    }
    // Wide text is bound as UTF-8 in the national form, so characters missing from the database
    // character set are not lost on the way.
    if (F.ValFieldType == FT::dftWideString) {
        v.CharsetForm = kNationalCharsetForm;
        v.CharsetId = kAL32UTF8CharsetId;
    }
    return v;
}

// Just the sign of the PID counts here; the variable index comes from the field order. With PIDs
// 0, -1 and 1 on the fields with ArrayID 0, 1 and 2, two variables result and varOf is {0, -1, 1}.
// The lists vars, values and fieldNames stay parallel, which RowFailed relies on.
void TOracleImporterDm::Declare(Statement& S, std::int32_t TZUBFieldDef::*Pid) {
    S.vars.clear();
    S.fieldNames.clear();
    S.values.clear();
    S.lobs.clear();
    // ArrayID is used as an index, so it has to lie between 0 and the number of fields less one.
    S.varOf.assign(FFieldsList->size(), -1);
    for (const TZUBFieldDef& f : *FFieldsList) {
        if (f.*Pid < 0) {
            continue;
        }
        S.varOf[std::size_t(f.ArrayID)] = int(S.vars.size());
        S.vars.push_back(VariableFor(f));
        S.fieldNames << f.FieldName;
    }
    S.values.resize(S.vars.size());
}

// The order matters: PIDs are reset, the SQL is built, the load mode is settled, and the variables
// are declared last because Declare reads the PIDs. The mode must be known before the insert is
// built, as the direct path has no insert statement.
void TOracleImporterDm::SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TableName) {
    TImporterDM::SetFieldsList(FieldsList, TableName);
    LogOn();
    // -1 means that the field takes no part in a statement. Without the reset, numbers from an
    // earlier call would make Declare bind variables that the new SQL does not contain.
    for (TZUBFieldDef& f : FieldsList) {
        f.InsertPID = -1;
        f.UpdatePID = -1;
        f.DeletePID = -1;
        f.CountPID = -1;
    }
    const TT type = FConnection.TransformationType;
    odsGetCountUpdateKey = {};
    odsUpdate = {};
    odsDelete = {};
    odsInsert = {};
    // The type decides which statements exist: ADDUPDATE gets count, update and insert, ADDONLY
    // gets count and insert, and DELETE just its own.
    if (type == TT::ttADDONLY || type == TT::ttADDUPDATE) {
        odsGetCountUpdateKey.sql = CountSQL = CreateCountStatement(FieldsList, false);
    }
    if (type == TT::ttADDUPDATE || type == TT::ttUPDATE) {
        odsUpdate.sql = UpdateSQL = CreateUpdateStatement(FieldsList, false);
    }
    if (type == TT::ttDELETE) {
        odsDelete.sql = DeleteSQL = CreateDeleteStatement(FieldsList, false);
    }

    FUseDpl = FConnection.USEDpl;
    // A BLOB mapped straight from the source forces single-row inserts, because PostArray creates
    // temporary LOBs only at a batch size of 1.
    const bool directBlob = std::any_of(FieldsList.begin(), FieldsList.end(), [](const auto& f) {
        return f.IsBlob && f.MappingType == TFieldMapingType::fmtMappedTo;
    });
    if (directBlob) {
        FConnection.BatchSize = 1;
        FUseDpl = false;
        WriteLog(msg::kInformation, QString::fromLatin1(msg::kOracleBlobsArrayInsert));
    }
    const bool procedure = FConnection.TableType == TTargetTableType::ttStoredProcedure;
    // The direct path loads straight into a table, so it is limited to plain ADD; a procedure,
    // user-defined SQL or another type falls back to statements.
    if (procedure || FConnection.UseUserDefinedSQL || type != TT::ttADD) {
        FUseDpl = false;
    }

    FDplColumn.assign(FieldsList.size(), -1);
    FSetters.assign(FieldsList.size(), TSetter::Null);
    FLoaderColumns.clear();
    if (FUseDpl) {
        FLoaderColumns = os->LoaderColumns(FConnection.TargetTable);
        for (TZUBFieldDef& f : FieldsList) {
            // The field name may carry quotes, so they are removed before the search, which
            // ignores case.
            const QString bare = Unquoted(f.FieldName);
            const auto found = std::find_if(
                FLoaderColumns.begin(), FLoaderColumns.end(), [&](const TDplColumn& c) {
                    return c.Name.compare(bare, Qt::CaseInsensitive) == 0;
                });
            // An unmapped field may be absent from the loader columns and keeps column -1; a
            // mapped one without a column stops the setup, as its values would have nowhere to go.
            if (found == FLoaderColumns.end()) {
                if (f.MappingType == TFieldMapingType::fmtNotMapped) {
                    continue;
                }
                throw EngineError(msg::OracleNoLoaderColumn(f.FieldName));
            }
            TDplColumn& c = *found;
            // The masks have to agree with the text that AssignDirectPath writes: whole seconds
            // for dates, and three more digits after a point for time stamps.
            if (f.ValFieldType == FT::dftDate) {
                c.DateFormat = QStringLiteral("YYYY-MM-DD HH24:MI:SS");
                c.DataSize = 40;
            } else if (f.ValFieldType == FT::dftTimeStamp) {
                c.DateFormat = QStringLiteral("YYYY-MM-DD HH24:MI:SS.FF");
                c.DataSize = 40;
            } else if (f.ValFieldType == FT::dftWideString) {
                // A wide field of length 50 gets 2 * 50 + 1 = 101.
                c.DataSize = 2 * f.Length + 1;
            }
            // Applies where neither the session nor the cases above gave a size.
            if (c.DataSize == 0) {
                c.DataSize = 4001;
            }
            // A name with a space is valid in Oracle only in quotes, so Order Date becomes "Order
            // Date" in quotes for both the field and the loader column. This comes after the
            // search, which compares bare names.
            if (f.FieldName.contains(u' ') && !f.FieldName.contains(u'"')) {
                f.FieldName = u'"' + f.FieldName + u'"';
                c.Name = f.FieldName;
            }
            // The loader column's type takes precedence over the field's own, so a value is
            // converted to what the column takes. A field filled by an SQL function keeps the type
            // it came with.
            if (f.MappingType != TFieldMapingType::fmtSqlFunction) {
                if (c.Type == TDplType::dpInteger) {
                    f.FieldType = FT::dftInteger;
                } else if (c.Type == TDplType::dpFloat) {
                    f.FieldType = FT::dftFloat;
                } else if (IsDateType(f.ValFieldType) && f.ValFieldType != FT::dftSmallDateTime) {
                    f.FieldType = f.ValFieldType;
                } else if (f.ValFieldType == FT::dftWideString) {
                    // Wide text stays wide: 8-bit text would lose characters.
                    f.FieldType = FT::dftWideString;
                } else {
                    f.FieldType = FT::dftString;
                }
            }
            const std::size_t i = std::size_t(f.ArrayID);
            // The position in FLoaderColumns is also the first index of FBuffer, so the loader
            // columns must not be reordered or resized after this.
            FDplColumn[i] = int(found - FLoaderColumns.begin());
            // The column stays in the load, and the Null setter writes an empty cell to it for
            // each row.
            if (f.MappingType == TFieldMapingType::fmtNotMapped) {
                FSetters[i] = TSetter::Null;
            } else {
                switch (f.FieldType) {
                    case FT::dftInteger:
                        FSetters[i] = TSetter::Integer;
                        break;
                    case FT::dftFloat:
                        FSetters[i] = TSetter::Float;
                        break;
                    case FT::dftWideString:
                        FSetters[i] = TSetter::WideString;
                        break;
                    case FT::dftDate:
                        FSetters[i] = TSetter::Date;
                        break;
                    case FT::dftTimeStamp:
                        FSetters[i] = TSetter::TimeStamp;
                        break;
                    default:
                        FSetters[i] = TSetter::String;
                        break;
                }
            }
        }
        FFieldsNumber = std::int32_t(FieldsList.size());
    } else if (IsInsertType(type)) {
        if (procedure) {
            // With fields 1 and 3 mapped to procedure P the result is "begin P (:F1,:F3  ) ;
            // end;". The last comma becomes a space; with no mapped field there is no comma and
            // the list stays empty.
            QString call =
                QStringLiteral("begin ") + FConnection.TargetTable + QStringLiteral(" (");
            std::int32_t pid = 0;
            for (TZUBFieldDef& f : FieldsList) {
                if (f.MappingType == TFieldMapingType::fmtNotMapped) {
                    continue;
                }
                // Numbered without gaps in field order, the same order Declare uses. InsertPID
                // therefore indexes both odsInsert.vars and InsertArray.
                f.InsertPID = pid++;
                call += QStringLiteral(":F%1,").arg(f.FieldNo);
            }
            if (call.endsWith(u',')) {
                call[call.size() - 1] = u' ';
            }
            call += QStringLiteral(" ) ; end;");
            // User-defined SQL replaces the text of the call but not the variables, which remain
            // those of the mapped fields.
            InsertSQL = FConnection.UseUserDefinedSQL ? FConnection.SqlInsert : call;
        } else {
            InsertSQL = CreateInsertStatement(FieldsList, false);
        }
        odsInsert.sql = InsertSQL;
    }

    // On the direct path odsInsert keeps no variables, so InsertNumber becomes 0; AssignDirectPath
    // sets InsertPID to the loader column instead.
    if (!FUseDpl) {
        Declare(odsInsert, &TZUBFieldDef::InsertPID);
    }
    InsertNumber = std::int32_t(odsInsert.vars.size());
    Declare(odsUpdate, &TZUBFieldDef::UpdatePID);
    // Replaces the number given while the SQL was built by the index of the declared variable;
    // this needs varOf, so it follows Declare.
    for (TZUBFieldDef& f : FieldsList) {
        if (f.UpdatePID >= 0) {
            f.UpdatePID = odsUpdate.varOf[std::size_t(f.ArrayID)];
        }
    }
    Declare(odsGetCountUpdateKey, &TZUBFieldDef::CountPID);
    Declare(odsDelete, &TZUBFieldDef::DeletePID);
}

// Null fields return at once, before a LOB is created. Dates and floats get a form that does not
// depend on the local settings, and other types use VarValue when it holds something. Without Var
// and Lobs a LOB field comes back as a plain value, which is what the batch buffer stores.
TOracleValue TOracleImporterDm::ValueOf(const TZUBFieldDef& F, const TOracleVariable* Var,
                                        std::vector<std::shared_ptr<TOracleLob>>* Lobs) {
    TOracleValue v;
    const FT type = F.ValFieldType;
    if (F.ValueIsNull) {
        return v;
    }
    if (IsDateType(type)) {
        const TSQLTimeStamp& t = F.TimeStampValue;
        if (!IsZero(t)) {
            // In UTC, so no time falls into a gap of the local zone.
            v.Value = QDateTime(QDate(t.Year, t.Month, t.Day),
                                QTime(t.Hour, t.Minute, t.Second, int(t.Fractions % 1000)),
                                QTimeZone::utc());
        }
    } else if (type == FT::dftFloat) {
        // Exact decimals go as text with the point, never through a double.
        const QChar separator = LocaleDecimalSeparator();
        // With a comma as the local separator "1,5" is bound as "1.5".
        v.Value = separator == DecimalPoint ? F.StrValue
                                            : QString(F.StrValue).replace(separator, DecimalPoint);
    } else if (type == FT::dftString || type == FT::dftWideString || !F.VarValue.isValid() ||
               F.VarValue.isNull()) {
        v.Value = F.StrValue;
    } else {
        v.Value = F.VarValue;
    }
    if (Var && Lobs &&
        (Var->Type == oratype::kBlob || Var->Type == oratype::kClob ||
         Var->Type == oratype::kNClob)) {
        std::shared_ptr<TOracleLob> lob = os->CreateTemporaryLob(Var->Type);
        if (Var->Type == oratype::kBlob) {
            // When the text yields no bytes through TextBytes, its Latin-1 form is stored.
            lob->Bytes = rtl::TextBytes(F.StrValue).value_or(F.StrValue.toLatin1());
        } else {
            lob->Text = F.StrValue;
        }
        // The list shares ownership, so the LOB lives until the statement has run and its list is
        // cleared.
        Lobs->push_back(lob);
        v.Value = {};
        v.Lob = lob;
    }
    return v;
}

bool TOracleImporterDm::AssignFieldValue(TZUBFieldDef& F) {
    return FUseDpl ? AssignDirectPath(F) : AssignArray(F);
}

// The base class converts the source value first, and its failure leaves the buffers as they were.
// One field may then feed several statements: its slot in the insert batch and its variable in the
// count, update or delete.
bool TOracleImporterDm::AssignArray(TZUBFieldDef& F) {
    if (!TImporterDM::AssignFieldValue(F)) {
        return false;
    }
    const std::size_t i = std::size_t(F.ArrayID);
    // The bounds keep a value out of the buffer before StartLoad has sized it or when the row lies
    // beyond the batch.
    if (F.InsertPID >= 0 && std::size_t(F.InsertPID) < InsertArray.size() &&
        FRowCount < FConnection.BatchSize) {
        // A single row binds LOB variables through temporary LOBs at the
        // post; arrays take the values.
        InsertArray[std::size_t(F.InsertPID)][std::size_t(FRowCount)] =
            ValueOf(F, nullptr, nullptr);
    }
    for (Statement* s : {&odsGetCountUpdateKey, &odsUpdate, &odsDelete}) {
        if (i < s->varOf.size() && s->varOf[i] >= 0) {
            const std::size_t var = std::size_t(s->varOf[i]);
            s->values[var] = ValueOf(F, &s->vars[var], &s->lobs);
        }
    }
    return true;
}

// Writes one cell of the current row at [loader column][FRowCount]. A field without a loader
// column counts as assigned, so it does not cause the row to be refused.
bool TOracleImporterDm::AssignDirectPath(TZUBFieldDef& F) {
    const std::size_t i = std::size_t(F.ArrayID);
    const int column = FDplColumn[i];
    if (F.InsertPID == -1) {
        F.InsertPID = column;
    }
    if (column < 0 || FBuffer.empty()) {
        return true;
    }
    TOracleValue& slot = FBuffer[std::size_t(column)][std::size_t(FRowCount)];
    const TSetter setter = FSetters[i];
    // The source value is not converted for an unmapped field, so it cannot fail the row.
    if (setter == TSetter::Null) {
        slot = {};
        return true;
    }
    if (!TImporterDM::AssignFieldValue(F)) {
        return false;
    }
    // Cleared first, so the early returns below leave a null and not the value of an earlier row.
    slot = {};
    const TSQLTimeStamp& t = F.TimeStampValue;
    switch (setter) {
        case TSetter::Date:
        case TSetter::TimeStamp:
            if (F.ValueIsNull || IsZero(t)) {
                return true;
            }
            // Dates travel as text in the mask set by SetFieldsList. A Fractions value of 45 is
            // written as ".045"; without the padding ".45" would mean 450 milliseconds.
            slot.Value = setter == TSetter::Date
                             ? DateText(t)
                             : DateText(t) + QStringLiteral(".%1").arg(int(t.Fractions % 1000), 3,
                                                                       10, QChar(u'0'));
            return true;
        default:
            // Empty text is sent as null, in line with Oracle, which treats an empty string as
            // null.
            if (F.ValueIsNull || F.StrValue.isEmpty()) {
                return true;
            }
            slot = ValueOf(F, nullptr, nullptr);
            return true;
    }
}

// Returns false with Error filled when the preparing SQL or the buffer setup throws. The buffers
// depend on the columns and variables from SetFieldsList, which must have run before.
bool TOracleImporterDm::StartLoad(const TLoadOptions& Options, QString& Error) {
    if (!TImporterDM::StartLoad(Options, Error)) {
        return false;
    }
    FFailed = false;
    // A batch needs room for at least one row, or AssignArray would have no slot to fill.
    if (FConnection.BatchSize <= 0) {
        FConnection.BatchSize = 1;
    }
    FRowCount = 0;
    ResetHeld();
    try {
        ExecuteScript(FOptions.SqlBefore);
        if (FUseDpl) {
            // Makes the work of SqlBefore permanent before the first load, so a later rollback in
            // FinishLoad does not undo it.
            os->Commit();
            if (!FNoteLogged && !os->DirectPathNote().isEmpty()) {
                WriteLog(msg::kInformation, os->DirectPathNote());
                FNoteLogged = true;
            }
            FBuffer.assign(FLoaderColumns.size(), TOracleValues(std::size_t(os->LoaderMaxRows())));
        } else {
            InsertArray.assign(std::size_t(InsertNumber),
                               TOracleValues(std::size_t(FConnection.BatchSize)));
        }
    } catch (const std::exception& e) {
        ++FErrors;
        Error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

// Called before FRowCount goes up, so the position of a row in FHeld equals its position in the
// buffer. LoseRows needs this to find the text of a failed row.
void TOracleImporterDm::HoldRow() {
    if (FOptions.HoldRejectedRow) {
        FOptions.HoldRejectedRow(FHeld);
    }
}

void TOracleImporterDm::ResetHeld() {
    FHeld.clear();
}

// A failed commit is logged and counted, not thrown, so the callers go on with the next rows.
void TOracleImporterDm::CommitIfAsked() {
    if (FConnection.CommitData) {
        try {
            os->Commit();
        } catch (const TOracleError& e) {
            ++FErrors;
            FFailed = true;
            WriteLog(msg::kError, e.Message());
        }
    }
}

// The row counts as held once its fields have been assigned. With a batch size of 100, the
// hundredth call brings FRowCount to 100 and posts. On the direct path the limit is the row count
// the session gave when the buffer was built.
bool TOracleImporterDm::LoadData() {
    HoldRow();
    ++FRowCount;
    const std::int32_t capacity = FUseDpl
                                      ? std::int32_t(FBuffer.empty() ? 1 : FBuffer.front().size())
                                      : FConnection.BatchSize;
    if (FRowCount >= capacity) {
        PostBuffer();
        CommitIfAsked();
    }
    return true;
}

void TOracleImporterDm::FlushRows() {
    if (FRowCount > 0) {
        PostBuffer();
        CommitIfAsked();
    }
}

// The count and the held rows are reset after the post, because the post sends FRowCount rows and
// takes the texts of rejected rows from FHeld.
bool TOracleImporterDm::PostBuffer() {
    const bool ok = FUseDpl ? PostLoader() : PostArray();
    FRowCount = 0;
    ResetHeld();
    return ok;
}

// An empty list changes nothing, so it is called after each successful execution too. A row number
// outside the held rows still counts as lost but adds no text.
void TOracleImporterDm::LoseRows(const std::vector<TOracleRowError>& RowErrors) {
    for (const TOracleRowError& e : RowErrors) {
        ++FErrors;
        FFailed = true;
        WriteLog(msg::kError, msg::OracleRowError(e.Code, LogValue(e.Message)));
        ++FReport.LostRows;
        if (e.Row >= 0 && std::size_t(e.Row) < FHeld.rows()) {
            FReport.LostRowTexts.push_back(FOptions.RejectedLine(FHeld, std::size_t(e.Row)));
        }
    }
}

// For a post that failed as a whole: one error is counted, but each of the FRowCount rows is lost.
// It has to run before PostBuffer sets the count to zero.
void TOracleImporterDm::LoseAll(const QString& Message) {
    ++FErrors;
    FFailed = true;
    WriteLog(msg::kError, LogValue(Message));
    FReport.LostRows += FRowCount;
    for (std::size_t row = 0; row < FHeld.rows(); ++row) {
        FReport.LostRowTexts.push_back(FOptions.RejectedLine(FHeld, row));
    }
}

// Sends a copy of the filled part of the batch and reports row errors through LoseRows. A failure
// of the whole call is caught here, so the load can go on with the next batch.
bool TOracleImporterDm::PostArray() {
    if (FRowCount == 0) {
        return true;
    }
    std::vector<TOracleValues> values;
    std::vector<std::shared_ptr<TOracleLob>> lobs;  // ILOBS
    values.reserve(InsertArray.size());
    for (std::size_t p = 0; p < InsertArray.size(); ++p) {
        // The last batch is often partly filled: with 30 rows in a batch of 100, the first 30
        // values of each column are sent.
        TOracleValues column(InsertArray[p].begin(), InsertArray[p].begin() + FRowCount);
        const int type = odsInsert.vars[p].Type;
        const bool lobVar =
            type == oratype::kBlob || type == oratype::kClob || type == oratype::kNClob;
        // The batch holds one row here, so index 0 is the whole column. Null values need no LOB
        // and stay null.
        if (FConnection.BatchSize == 1 && lobVar && !column[0].IsNull()) {
            std::shared_ptr<TOracleLob> lob = os->CreateTemporaryLob(type);
            const QString text = column[0].Value.toString();
            if (type == oratype::kBlob) {
                lob->Bytes = rtl::TextBytes(text).value_or(text.toLatin1());
            } else {
                lob->Text = text;
            }
            lobs.push_back(lob);
            column[0] = {{}, lob};
        }
        values.push_back(std::move(column));
    }
    bool ok = true;
    try {
        const std::vector<TOracleRowError> errors =
            os->ExecuteArray(odsInsert.sql, odsInsert.vars, values, FRowCount);
        LoseRows(errors);
        ok = errors.empty();
    } catch (const TOracleError& e) {
        LoseAll(e.Message());
        ok = false;
    }
    // Empties the cells but keeps the array's size, so the next batch starts with nulls in place.
    for (TOracleValues& column : InsertArray) {
        std::fill(column.begin(), column.end(), TOracleValue{});
    }
    return ok;
}

// The loader's counterpart of PostArray. The outer index of the values has to match
// FLoaderColumns, which is why columns without a mapped field are passed as well.
bool TOracleImporterDm::PostLoader() {
    if (FRowCount == 0) {
        return true;
    }
    std::vector<TOracleValues> values;
    values.reserve(FBuffer.size());
    for (const TOracleValues& column : FBuffer) {
        values.emplace_back(column.begin(), column.begin() + FRowCount);
    }
    bool ok = true;
    try {
        const std::vector<TOracleRowError> errors =
            os->LoadDirectPath(FConnection.TargetTable, FLoaderColumns, values, FRowCount);
        LoseRows(errors);
        ok = errors.empty();
    } catch (const TOracleError& e) {
        LoseAll(e.Message());
        ok = false;
    }
    ClearBuffer();
    return ok;
}

void TOracleImporterDm::ClearBuffer() {
    for (TOracleValues& column : FBuffer) {
        std::fill(column.begin(), column.end(), TOracleValue{});
    }
}

// Logs the statement and one line for each variable, such as "F3=12"; a null shows nothing after
// the sign. The name test uses the field name, as the variable name F3 would not reveal a password
// field. The LOBs are dropped because the next row binds new ones.
void TOracleImporterDm::RowFailed(Statement& S, const QString& Message) {
    FFailed = true;
    ++FErrors;
    WriteLog(msg::kError, LogValue(dbaccess::MaskPasswords(Message)));
    WriteLog(msg::kInformation, LogValue(S.sql));
    for (std::size_t i = 0; i < S.vars.size(); ++i) {
        const TOracleValue& v = S.values[i];
        QString shown;
        if (IsSecretName(S.fieldNames[qsizetype(i)])) {
            shown = QStringLiteral("***");
        } else if (!v.IsNull()) {
            shown = LogValue(v.Lob ? v.Lob->Text : v.Value.toString());
        }
        WriteLog(msg::kInformation, S.vars[i].Name + u'=' + shown);
    }
    S.lobs.clear();
}

// Runs the count with the values AssignArray left for the current row. Null, no row and "0" all
// mean that the key does not exist. A failed query also returns false, so KeyCheckFailed tells the
// caller the two cases apart.
bool TOracleImporterDm::CheckUpdateKey() {
    Statement& s = odsGetCountUpdateKey;
    bool exists = false;
    try {
        std::unique_ptr<TOracleCursor> c = os->Open(s.sql, s.vars, s.values);
        exists = c->Next() && !c->IsNull(0) && c->Text(0).trimmed() != QLatin1String("0");
    } catch (const TOracleError& e) {
        RowFailed(s, e.Message());
        FReport.KeyCheckFailed = true;
        return false;
    }
    s.lobs.clear();
    return exists;
}

// A failing statement returns before the commit. Otherwise the affected row count goes to
// KeyMatched, whose answer becomes the result for the row.
bool TOracleImporterDm::ExecuteRow(Statement& S) {
    qint64 rows = 0;
    try {
        rows = os->Execute(S.sql, S.vars, S.values);
    } catch (const TOracleError& e) {
        RowFailed(S, e.Message());
        return false;
    }
    S.lobs.clear();
    CommitIfAsked();
    return KeyMatched(rows);
}

bool TOracleImporterDm::UpdateData() {
    return ExecuteRow(odsUpdate);
}

bool TOracleImporterDm::DeleteData() {
    return ExecuteRow(odsDelete);
}

// Held rows go out first, since an error among them can still turn the commit into a rollback.
// SqlAfter runs only when the job is to be kept, and in the same transaction as rows not yet
// committed.
bool TOracleImporterDm::FinishLoad(QString& Error) {
    bool ok = true;
    try {
        if (IsInsertType(FConnection.TransformationType)) {
            FlushRows();
            FBuffer.clear();
            InsertArray.clear();
        }
        // With CommitData, failed rows alone do not lead here, as the good ones are already
        // committed. A stopped job does, and the rollback then undoes just what came after the
        // last commit.
        if (ExecutionAborted || (!FConnection.CommitData && FFailed)) {
            os->Rollback();
            if (!FConnection.CommitData) {
                Error = msg::kRolledBack;
                FReport.RolledBack = true;
            } else {
                Error = msg::kExecutionFailed;
            }
            ok = false;
        } else {
            ExecuteScript(FOptions.SqlAfter);
            os->Commit();
        }
    } catch (const std::exception& e) {
        ++FErrors;
        Error = QString::fromStdString(e.what());
        ok = false;
        // A failure in SqlAfter or in the final commit also takes back the loaded rows when the
        // job is one transaction. A lost connection cannot be rolled back from here, so it is
        // tested first.
        if (!FConnection.CommitData && os->Connected()) {
            try {
                os->Rollback();
                FReport.RolledBack = true;
            } catch (const std::exception&) {
                // The first error is the one reported.
            }
        }
    }
    LogOffQuietly();
    return ok;
}

// Opens the session for a script run: ExecSql calls follow, and EndSqlScript commits and logs off.
bool TOracleImporterDm::StartSqlScript(QString& Error) {
    try {
        LogOn();
    } catch (const std::exception& e) {
        ++FErrors;
        Error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

// Does not commit, so the work of ordinary statements stays open until EndSqlScript; Oracle
// commits by itself around DDL. After an error the session stays on, and the caller decides
// whether to continue.
bool TOracleImporterDm::ExecSql(const QString& Sql, QString& ErrorMessage) {
    try {
        os->Execute(Sql);
    } catch (const std::exception& e) {
        ++FErrors;
        ErrorMessage = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

// Succeeds without doing anything when the session is not connected. If the commit throws, the
// log-off after it is skipped, so the handler logs off and still reports the first error.
bool TOracleImporterDm::EndSqlScript(QString& Error) {
    try {
        if (os->Connected()) {
            os->Commit();
            os->LogOff();
        }
    } catch (const std::exception& e) {
        ++FErrors;
        Error = QString::fromStdString(e.what());
        LogOffQuietly();
        return false;
    }
    return true;
}

}  // namespace kestrava
