/*
 * Keeps the state behind the mapping editor: connections, source fields and filter in state_, the
 * target's field rows in fields_ and the script text in template_. SetScript decodes the text into
 * state_ and, if a target table is named, UpdateFieldsList asks the importer's module for the
 * table's fields and joins each with its block in the script. RefreshFieldsList wraps that step,
 * putting the old state back on failure and keeping the grid's mappings on success. The bulk edits
 * go through ForAllRows or replace the rows in one step, and do nothing while the list is closed.
 * GetScript encodes before it returns the text, so it reflects the present mapping.
 */
#include "editor/mapping/mapping_model.h"

#include <QHash>
#include <algorithm>

#include "core/tools/enum_texts.h"
#include "core/tools/text_tools.h"
#include "editor/connections/writer_prop_layout.h"
#include "editor/mapping/mapping_messages.h"
#include "engine/driver/zub_importer.h"
#include "engine/engine_error.h"
#include "platform/rtl/exception.h"

namespace kestrava::editor {

// Takes the quotes off source field names and turns the remaining double quotes into single ones.
// With the one source field Name, the text "Name" == "x" first becomes Name == "x", then Name =
// "x" and at last Name = 'x'.
QString CorrectExpression(const QString& text, const QStringList& sourceFields) {
    QString out = text;
    for (const QString& name : sourceFields) {
        out.replace(u'"' + name + u'"', name);
        out.replace(u'\'' + name + u'\'', name);
        out.replace(QStringLiteral("=="), QStringLiteral("="));
    }
    out.replace(u'"', u'\'');
    return out;
}

TMappingModel::TMappingModel(QObject* parent) : QObject(parent) {
    state_.RConnection.ReadAllTables = true;
    state_.RConnection.ReadAllData = true;
    state_.RConnection.ConnectionType = TDataSourceType::dsText;
    state_.WConnection.ConnectionType = TDataTargetType::dtODBC;
}

// This getter also writes: the defaults it fills in are stored in state_ and not just returned.
TReaderConnection TMappingModel::GetRConnection() {
    state_.RConnection = RConnectionWithDefaults(state_.RConnection);
    return state_.RConnection;
}

void TMappingModel::SetRConnection(const TReaderConnection& value) {
    state_.RConnection = value;
    const TDataSourceType kind = value.ConnectionType;
    // These two source kinds are stored without calling the hook.
    if (OnGetRConnection && kind != TDataSourceType::dsRSS &&
        kind != TDataSourceType::dsEventLog) {
        OnGetRConnection(state_.RConnection);
    }
}

void TMappingModel::SetWConnection(const TWriterConnection& value) {
    state_.WConnection = value;
    TWriterConnection& w = state_.WConnection;
    if (OnGetWConnection) {
        OnGetWConnection(w);
    }
    // Built after the hook has run but before the name is rewritten below, so the caption shows
    // the table without the bracketed database.
    caption_ = w.TableType == TTargetTableType::ttStoredProcedure
                   ? msg::TargetProcedureCaption(w.TargetTable)
                   : msg::TargetTableCaption(w.TargetTable);
    // Puts the connection's database in place of the name's first part: Old.dbo.Orders with the
    // database New becomes [New].dbo.Orders. A name without a dot stays as it is. Loading a script
    // passes here more than once, and a second pass over that result gives the same name again.
    if (w.ConnectionType == TDataTargetType::dtSqlServer && !w.TargetTable.isEmpty()) {
        const qsizetype dot = w.TargetTable.indexOf(u'.');
        if (dot >= 0) {
            w.TargetTable = u'[' + w.Database + u']' + w.TargetTable.mid(dot);
        }
    }
}

bool TMappingModel::SqlPageVisible() const {
    const TDataTargetType kind = state_.WConnection.ConnectionType;
    return kind != TDataTargetType::dtSalesForce && kind != TDataTargetType::dtSlemma;
}

QStringList TMappingModel::SourceFieldNames() const {
    QStringList names;
    for (const TFieldMap& f : state_.SourceFields) {
        names << f.FieldName;
    }
    return names;
}

void TMappingModel::SetApplicationTargetFields(const QString& value) {
    // An empty value falls back to the source's own fields, joined by TABs: A and B give A, a TAB
    // and B.
    applicationTargetFields_ = value.isEmpty() ? SourceFieldNames().join(u'\t') : value;
    if (state_.WConnection.ConnectionType == TDataTargetType::dtApplication) {
        if (const auto error = RefreshFieldsList()) {
            ShowError(msg::FailedToGetFields(*error));
        }
    }
}

void TMappingModel::SetScript(const QStringList& lines) {
    template_ = lines;
    DecodeTemplate();
}

QStringList TMappingModel::GetScript() {
    EncodeTemplate();
    return template_;
}

void TMappingModel::DecodeTemplate() {
    // The list's rows belong to the field definitions cleared here.
    fields_.FieldDefs().clear();
    fields_.Close();
    DecodeScript(template_, state_);
    const TWriterConnection& w = state_.WConnection;
    if (!w.TargetTable.isEmpty()) {
        try {
            // The setter writes to the same state_.WConnection that w refers to, so it is handed a
            // copy.
            SetWConnection(TWriterConnection(w));
            if (state_.WConnection.ConnectionType != TDataTargetType::dtNone) {
                UpdateFieldsList();
            }
        } catch (const rtl::Exception& e) {
            // A target that cannot be reached is only reported; decoding goes on, and the source
            // connection below is still set.
            ShowError(msg::FailedToGetFields(e.message()));
        }
    } else if (w.ConnectionType != TDataTargetType::dtNone && OnTargetOptions) {
        // A target kind without a table has no fields to read yet, so the hook is called instead.
        OnTargetOptions();
    }
    // Looks like a round trip but does two things: the getter fills in the defaults, and the
    // setter then runs the source hook on them.
    SetRConnection(GetRConnection());
    fields_.SetCurrent(0);
}

void TMappingModel::UpdateFieldsList() {
    SetWConnection(TWriterConnection(state_.WConnection));
    const TWriterConnection& w = state_.WConnection;
    if (w.ConnectionType == TDataTargetType::dtNone) {
        return;
    }
    // The destructor ends the suspended state even when the importer throws below; otherwise the
    // list would stay suspended after a failed read.
    struct Flicking {
        TFieldsList& list;
        ~Flicking() { list.SetStopFlicking(false); }
    } flicking{fields_};
    fields_.SetStopFlicking(true);
    fields_.Open();
    TZUBFieldDefs defs;
    {
        // The block limits the importer's life to the reading of the fields; only defs leaves it.
        tZUBImporter importer;
        importer.SetWConnection(w);
        TImporterDM* module = importer.Importer();
        // Thrown before the new field definitions are stored. The message takes the button's
        // caption without its & mnemonic, or the kind's number when no button stands for it.
        if (!module) {
            const TTargetKindButton* button = TargetKindButtonFor(w.ConnectionType);
            throw EngineError(msg::NoTargetModule(
                button ? QString::fromUtf8(button->caption).remove(u'&')
                       : QString::number(static_cast<int>(w.ConnectionType))));
        }
        // Has to be handed over before the fields are asked for, as the next call takes no such
        // list itself.
        module->ApplicationTargetFields = applicationTargetFields_;
        defs = module->GetFieldsForTable(w.TargetTable);
    }
    fields_.FieldDefs() = std::move(defs);
    for (TZUBFieldDef& def : fields_.FieldDefs()) {
        // The table gives the field's shape, such as number, type and length, and the script's
        // block of the same name gives its mapping.
        const TFieldBlockValues block = FindFieldBlock(template_, def.FieldName);
        TFieldRow row = TFieldsList::NewRow();
        row.No = def.FieldNo;
        row.PK = def.PK;
        row.Field = def.FieldName;
        row.Length = def.Length;
        row.DataType = def.DataType;
        row.Mandatory = def.Mandatory;
        row.Scale = def.Scale;
        row.DBDefault = def.DBDefault;
        row.Comments = def.Remark;
        row.Default = block.Default;
        row.Expression = UnEscapeString(block.Expression);
        row.MappedTo = block.MappedTo;
        row.MappingType = MappingTypeToStr(block.MappingType);
        row.IfError = OnErrorTypeToStr(block.IfError);
        row.DateFormat = block.Format;
        row.IfNull = IfNullToStr(block.IfNull);
        row.Key = block.Key;
        row.Notes = block.Notes;
        // The mapping is copied into the definition as well, so that definitions and grid rows
        // start out in agreement.
        def.MappedTo = row.MappedTo;
        def.MappingType = block.MappingType;
        def.Key = row.Key;
        fields_.AppendRow(std::move(row));
    }
    // Ended here rather than at the end of the scope, so the current row is set on a live list;
    // the guard's later call only repeats the same value.
    fields_.SetStopFlicking(false);
    fields_.SetCurrent(0);
}

std::optional<QString> TMappingModel::RefreshFieldsList() {
    // UpdateFieldsList overwrites the connection, rows and definitions as it goes, so all of them
    // are copied first for the way back.
    const TImpEdState kept = state_;
    const std::vector<TFieldRow> rows = fields_.Rows();
    const TZUBFieldDefs defs = fields_.FieldDefs();
    const bool active = fields_.Active();
    const int current = fields_.Current();
    try {
        UpdateFieldsList();
    } catch (const rtl::Exception& e) {
        state_ = kept;
        // A list that was open gets its rows and current row back, and one that was closed is
        // closed again, since UpdateFieldsList may have opened it before failing.
        if (active) {
            fields_.Open(rows);
            fields_.SetCurrent(current);
        } else {
            fields_.Close();
        }
        fields_.FieldDefs() = defs;
        return e.message();
    }
    // A field the grid already held keeps its mapping as the grid has it.
    QHash<QString, const TFieldRow*> before;
    // The hash holds pointers into rows, which is const and outlives it, so they stay valid.
    // Upper-case keys let Id find ID again; of two names that differ only in case the later one
    // wins.
    for (const TFieldRow& row : rows) {
        before.insert(row.Field.toUpper(), &row);
    }
    std::vector<TFieldRow> merged = fields_.Rows();
    // Only the columns the user maps are carried over; type, length and key membership stay as
    // just read. A field new to the table keeps the values from its script block.
    for (TFieldRow& row : merged) {
        if (const TFieldRow* old = before.value(row.Field.toUpper())) {
            row.Expression = old->Expression;
            row.MappedTo = old->MappedTo;
            row.MappingType = old->MappingType;
            row.IfNull = old->IfNull;
            row.Default = old->Default;
            row.IfError = old->IfError;
            row.DateFormat = old->DateFormat;
            row.Key = old->Key;
            row.Notes = old->Notes;
        }
    }
    if (!before.isEmpty()) {
        fields_.ReplaceRows(std::move(merged));
    }
    return std::nullopt;
}

void TMappingModel::ShowError(const QString& text) const {
    if (OnError) {
        OnError(text);
    }
}

void TMappingModel::ForAllRows(const std::function<void(TFieldRow&)>& change) {
    if (!fields_.Active()) {
        return;
    }
    // The change works on a copy that goes back in one ReplaceRows call, so the list is replaced
    // once and not row by row.
    std::vector<TFieldRow> rows = fields_.Rows();
    for (TFieldRow& row : rows) {
        change(row);
    }
    fields_.ReplaceRows(std::move(rows));
}

void TMappingModel::ClearAllMappings() {
    // Only the type is reset: MappedTo keeps the source field's name, unlike in ClearMappingOf.
    ForAllRows([](TFieldRow& row) { row.MappingType = msg::kNotMapped; });
    if (fields_.Active()) {
        fields_.SetCurrent(fields_.Current());
    }
}

void TMappingModel::SetIfErrorForAll(const QString& policy) {
    ForAllRows([&](TFieldRow& row) { row.IfError = policy; });
}

void TMappingModel::SetIfNullForAll(const QString& caption) {
    // The caption may carry a menu mnemonic: "Set To &Default" has to be stored as "Set To
    // Default" to match the pick list.
    const QString policy = QString(caption).remove(u'&');
    ForAllRows([&](TFieldRow& row) { row.IfNull = policy; });
}

void TMappingModel::SetDefaultToDBDefault() {
    ForAllRows([](TFieldRow& row) { row.Default = row.DBDefault; });
}

void TMappingModel::CorrectCalculations() {
    // ForAllRows checks this too, but the filter below is corrected outside it and must also stay
    // untouched while the list is closed.
    if (!fields_.Active()) {
        return;
    }
    const QStringList names = SourceFieldNames();
    ForAllRows([&](TFieldRow& row) { row.Expression = CorrectExpression(row.Expression, names); });
    state_.Filter = CorrectExpression(state_.Filter, names);
}

void TMappingModel::ClearMappingOf(const QString& sourceField) {
    ForAllRows([&](TFieldRow& row) {
        if (row.MappedTo == sourceField) {
            row.MappingType = msg::kNotMapped;
            row.MappedTo.clear();
        }
    });
}

bool TMappingModel::MapCurrentRowTo(const QString& sourceField) {
    const int current = fields_.Current();
    // A negative index means that no row is current, so there is nothing to map and the caller
    // gets false.
    if (current < 0) {
        return false;
    }
    TFieldRow row = fields_.Row(current);
    row.MappingType = msg::kMappedToByDrop;
    row.MappedTo = sourceField;
    fields_.PostRow(current, row);
    fields_.SetCurrent(current);
    return true;
}

void TMappingModel::SimpleAutoMap(const QString& dateFormat, bool position, bool setUpdateKey) {
    if (const auto error = RefreshFieldsList()) {
        // The failure is reported but does not end the mapping: if the list was open, its restored
        // rows are mapped.
        ShowError(msg::FailedToGetFields(*error));
    }
    if (!fields_.Active()) {
        return;
    }
    fields_.Sort(TFieldsList::cNo, Qt::AscendingOrder);
    const QStringList names = SourceFieldNames();
    ForAllRows([&](TFieldRow& row) {
        if (position) {
            // Field numbers start at 1 and the names at 0, so field 1 takes names[0]. With three
            // source fields, field 4 has no partner and keeps its MappedTo.
            if (row.No >= 1 && row.No <= names.size()) {
                row.MappedTo = names[row.No - 1];
            }
        } else {
            const QString wanted = row.Field.toUpper();
            for (const QString& name : names) {
                // Brackets around a source name do not count: [ORDER ID] fits the target field
                // Order Id. The first fitting name wins.
                if (QString(name).remove(u'[').remove(u']') == wanted || name == wanted) {
                    row.MappedTo = name;
                    break;
                }
            }
        }
        if (setUpdateKey) {
            row.Key = row.PK;
        }
        // The type follows MappedTo, whether it was set just now or before, so a calculated row
        // without a source field becomes "Not Mapped".
        row.MappingType = row.MappedTo.trimmed().isEmpty() ? msg::kNotMapped : msg::kMappedTo;
        const QString type = row.DataType.toUpper();
        // The search inside the name covers types such as DATETIME and TIMESTAMP, while a lone D
        // must match exactly, or any type containing that letter would get a date format.
        if (type.contains(u"DATE") || type.contains(u"TIME") || type == u"D") {
            row.DateFormat = dateFormat;
        }
    });
}

void TMappingModel::ApplyAutoMap(std::vector<TAutoMapRow> proposal, bool setDateFormat) {
    if (!fields_.Active()) {
        return;
    }
    fields_.Sort(TFieldsList::cNo, Qt::AscendingOrder);
    // Rows and proposals are paired by index below, so both must be in the order of their numbers;
    // the stable sort keeps proposals with equal numbers as they came.
    std::stable_sort(proposal.begin(), proposal.end(),
                     [](const TAutoMapRow& a, const TAutoMapRow& b) { return a.No < b.No; });
    std::vector<TFieldRow> rows = fields_.Rows();
    // The shorter side sets the end: with five rows and three proposals the last two rows keep
    // their mapping.
    for (std::size_t i = 0; i < rows.size() && i < proposal.size(); ++i) {
        TFieldRow& row = rows[i];
        row.MappedTo = proposal[i].SourceField;
        row.MappingType = row.MappedTo.trimmed().isEmpty() ? msg::kNotMapped : msg::kMappedTo;
        if (setDateFormat) {
            row.DateFormat = proposal[i].DateFormat;
        }
    }
    fields_.ReplaceRows(std::move(rows));
    // UpdateFieldsList takes its mappings from template_, so the script is brought up to date with
    // the new ones at once.
    EncodeTemplate();
}

// Returns the text to show when the chosen type does not go with the target, or nothing when it is
// accepted. The type is compared without regard to case.
std::optional<QString> TMappingModel::MappingTypeLeft(const QString& text) const {
    if (text.toUpper() == u"SQL FUNCTION" &&
        state_.WConnection.ConnectionType == TDataTargetType::dtSqlServer) {
        return msg::kSqlFunctionsOnSqlServer;
    }
    return std::nullopt;
}

}  // namespace kestrava::editor
