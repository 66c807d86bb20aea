/*
 * Translates between the text of a job script and the mapping editor's state. DecodeScript resets
 * the state, then walks the lines while keeping track of the current section, and passes each line
 * with a key to the rule tables or to the list of source fields. EncodeScript goes the other way
 * and gets its field positions from the stored column widths. The mappings of the target fields
 * are not part of the decoded state: EncodeScript is handed them as rows, and FindFieldBlock reads
 * those of one field out of the text.
 */
#include "editor/mapping/imp_ed_script.h"

#include "core/tools/enum_texts.h"
#include "core/tools/text_tools.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/script/connection_keys.h"
#include "engine/script/job_script_writer.h"
#include "engine/script/script_tokens.h"
#include "widgets/tools/ruler.h"

namespace kestrava::editor {

namespace {

using script::ScriptLine;
using script::Section;

using script::PairValue;
using script::SetPair;

// What the rules write into while one script is decoded. The state is the caller's own, by
// reference; the select lines are gathered apart, because the statement may span several lines and
// is joined only after the last one.
struct Ctx {
    TImpEdState& state;
    QStringList selectLines;
};

using script::KeyWhen;

// Asked anew for each line with the types decoded so far, so a type line has to stand before the
// keys whose use depends on it.
bool Applies(KeyWhen when, const Ctx& c) {
    return script::KeyApplies(when, c.state.ParseConnection, c.state.RConnection.ConnectionType);
}

using Rules = script::KeyRules<Ctx, KeyWhen>;

// Built on the first call and shared by all later ones; the rules hold no state of their own and
// reach it through the context they are given.
const Rules& SourceRules() {
    static const Rules table = [] {
        Rules rules({
            {u"WriteRejected",
             {KeyWhen::kAlways,
              [](const ScriptLine& l, Ctx& c) { SetPair(l, c.state.WriteRejected); }}},
            {u"AbortOnError",
             {KeyWhen::kAlways,
              [](const ScriptLine& l, Ctx& c) { SetPair(l, c.state.AbortOnError); }}},
            {u"SelectStatement",
             {KeyWhen::kAlways, [](const ScriptLine& l, Ctx& c) { c.selectLines << l.Text(); }}},
            {u"Filter",
             {KeyWhen::kAlways, [](const ScriptLine& l, Ctx& c) { c.state.Filter = l.Text(); }}},
        });
        // The accessor returns a reference, so the shared connection rules write straight into the
        // state being decoded.
        script::AddConnectionKeyRules<Ctx, TReaderConnection>(
            rules, script::SourceKeys(), script::kImportScript,
            [](Ctx& c) -> TReaderConnection& { return c.state.RConnection; });
        return rules;
    }();
    return table;
}

const Rules& TargetRules() {
    static const Rules table = [] {
        Rules rules({
            {u"RejectedDelimiter",
             {KeyWhen::kAlways,
              [](const ScriptLine& l, Ctx& c) {
                  // A line with an empty value means TAB, while a script without the line leaves
                  // the delimiter empty, as ResetDefaults set it.
                  c.state.RejectedDelimeter =
                      l.Text().isEmpty() ? QStringLiteral("TAB") : l.Text();
              }}},
            {u"RejectedQuote",
             {KeyWhen::kAlways,
              [](const ScriptLine& l, Ctx& c) { c.state.RejectedQualifier = l.Text(); }}},
        });
        script::AddConnectionKeyRules<Ctx, TWriterConnection>(
            rules, script::TargetKeys(), script::kImportScript,
            [](Ctx& c) -> TWriterConnection& { return c.state.WConnection; });
        return rules;
    }();
    return table;
}


// Resets just the members named here. Others, such as the reader's Delimiter and LineTerminator,
// keep the value they had when the script does not set them, so a new key that must not carry over
// from the job before needs its line here.
void ResetDefaults(TImpEdState& s) {
    // The job's own keys: a script without them has none, whatever the
    // job before had.
    s.Filter.clear();
    s.RejectedDelimeter.clear();
    s.RejectedQualifier.clear();
    s.SourceFields.clear();
    s.ColumnWidths.clear();
    s.AbortOnError = false;
    // As the job's reader starts: a script without the line writes none.
    s.WriteRejected = false;
    s.SqlBefore.clear();
    s.SqlAfter.clear();
    TWriterConnection& w = s.WConnection;
    w.CommitData = false;
    w.USEDpl = false;
    w.FireTriggers = false;
    w.KeepIdentity = false;
    w.KeepNulls = false;
    w.CheckConstraints = false;
    w.BatchSize = 0;
    w.SQL_SEPARATOR.clear();
    w.TargetTable.clear();
    TReaderConnection& r = s.RConnection;
    r.Table.clear();
    r.SourceFile.clear();
    r.ReadAllData = true;
    r.ReadAllTables = true;
    r.CrossTable = false;
    r.UseQueryAll = false;
    // Without ParseConnection the types already in the state stay until a type line names another.
    if (s.ParseConnection) {
        w.ConnectionType = TDataTargetType::dtNone;
        r.ConnectionType = TDataSourceType::dsNone;
    }
}

// Takes one line with a key. DESCRIPTION is handled before the section is looked at and therefore
// counts wherever it stands, even outside a section.
void DecodeKeyLine(const ScriptLine& line, Section section, Ctx& c) {
    if (line.Key() == u"DESCRIPTION") {
        c.state.WConnection.Description = line.Text();
        return;
    }
    switch (section) {
        case Section::kDatasource:
            if (line.Key() == u"DATASOURCETYPE") {
                const QString word = line.Text().trimmed();
                // A word that is not in the table changes nothing: the type keeps its former
                // value.
                for (const script::SourceKindWord& w : script::kSourceKinds) {
                    if (word.compare(QString::fromUtf16(w.word), Qt::CaseInsensitive) == 0) {
                        c.state.RConnection.ConnectionType = w.kind;
                        break;
                    }
                }
            } else {
                SourceRules().Apply(line, c, Applies);
            }
            break;
        case Section::kDataTarget:
            if (line.Key() == u"DATATARGETTYPE") {
                const QString word = line.Text().trimmed();
                for (const script::TargetKindWord& w : script::kTargetKinds) {
                    if (word.compare(QString::fromUtf16(w.word), Qt::CaseInsensitive) == 0) {
                        c.state.WConnection.ConnectionType = w.kind;
                        break;
                    }
                }
            } else {
                TargetRules().Apply(line, c, Applies);
            }
            break;
        case Section::kSourceFields: {
            TFieldMap field = script::DecodeSourceField(line);
            // The editor keeps a width for each column in place of the two positions. Both lists
            // grow together, so equal indexes belong to the same field; the positions are then
            // zeroed and worked out again by SourcePositions.
            c.state.ColumnWidths.push_back(shell::FixedColumnWidth(field.StartPos, field.EndPos));
            field.StartPos = 0;
            field.EndPos = 0;
            c.state.SourceFields.push_back(std::move(field));
            break;
        }
        // Keys outside the known sections are passed over without an error.
        case Section::kNone:
        case Section::kUnknown:
            break;
    }
}

bool IsSqlSection(const ScriptLine& line) {
    const QString name = line.Trimmed().toUpper();
    return name == u"SQLBEFORE" || name == u"SQLAFTER";
}

}  // namespace

// Works on a copy, so the state keeps its empty values and only the written script gets the
// defaults: a space for an empty delimiter or quote, 1 for a count of zero.
TReaderConnection RConnectionWithDefaults(const TReaderConnection& r) {
    TReaderConnection out = r;
    if (out.Delimiter.isEmpty()) {
        out.Delimiter = QStringLiteral(" ");
    }
    if (out.Quote.isEmpty()) {
        out.Quote = QStringLiteral(" ");
    }
    for (std::uint32_t* n : {&out.FirstField, &out.Blocks, &out.BlockLength}) {
        if (*n == 0) {
            *n = 1;
        }
    }
    return out;
}

// The widths decide how many fields come out. With three widths and two source fields the third
// entry has positions but no name; fields beyond the last width are left out.
TFieldMaps SourcePositions(const TImpEdState& state) {
    TFieldMaps fields;
    const int columns = static_cast<int>(state.ColumnWidths.size());
    for (int c = 1; c <= columns; ++c) {
        TFieldMap f;
        if (c - 1 < static_cast<int>(state.SourceFields.size())) {
            f.FieldName = state.SourceFields[c - 1].FieldName;
        }
        f.StartPos = shell::FixedPositionAfter(state.ColumnWidths, c - 1);
        // A column ends just before the next one starts: if the position after column 1 is 6,
        // column 1 ends at 5 and column 2 starts at 6.
        f.EndPos = shell::FixedPositionAfter(state.ColumnWidths, c) - 1;
        fields.push_back(std::move(f));
    }
    return fields;
}

QStringList EncodeScript(const TImpEdState& state, const std::vector<TFieldRow>& rows) {
    TJobScriptContent c;
    c.RConnection = RConnectionWithDefaults(state.RConnection);
    c.WConnection = state.WConnection;
    c.SourceFields = SourcePositions(state);
    c.Filter = state.Filter;
    c.AbortOnError = state.AbortOnError;
    c.WriteRejected = state.WriteRejected;
    c.RejectedDelimiter = state.RejectedDelimeter;
    c.RejectedQuote = state.RejectedQualifier;
    for (const TFieldRow& row : rows) {
        // Filled by position, so the order must match the members of the target struct; two texts
        // swapped here would still compile.
        c.Fields.push_back({row.Field, row.MappingType, row.MappedTo, row.Expression,
                            row.DateFormat, row.Default, row.IfNull, row.IfError, row.Key,
                            row.Notes});
    }
    c.SqlBefore = state.SqlBefore;
    c.SqlAfter = state.SqlAfter;
    return EncodeJobScript(c);
}

// Overwrites the state in place, starting with the reset. When a line fails, the exception leaves
// the state with what was decoded up to that line.
void DecodeScript(const QStringList& lines, TImpEdState& state) {
    Ctx c{state, {}};
    ResetDefaults(state);
    Section section = Section::kNone;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine line(lines[i]);
        if (line.IsEmpty()) {
            continue;
        }
        if (!line.HasKey()) {
            const QString name = line.Trimmed().toUpper();
            if (name == u"SQLBEFORE") {
                i = script::CollectSql(lines, i + 1, state.SqlBefore, script::IsSqlAfter) - 1;
                section = Section::kNone;
            } else if (name == u"SQLAFTER") {
                // Given no stop condition, it takes all remaining lines as SQL, so nothing is left
                // to decode.
                script::CollectSql(lines, i + 1, state.SqlAfter, {});
                break;
            } else {
                section = script::SectionOf(name);
            }
            continue;
        }
        try {
            DecodeKeyLine(line, section, c);
        } catch (const rtl::Exception& e) {
            throw EngineError(kestrava::msg::ScriptLineError(i + 1, e.message()));
        }
    }
    QString select;
    for (const QString& l : c.selectLines) {
        // Every line gets a break, the last one too: "SELECT *" and "FROM t" become "SELECT
        // *\r\nFROM t\r\n". Without select lines the statement is empty.
        select += l + QStringLiteral("\r\n");
    }
    TReaderConnection& r = state.RConnection;
    r.SelectStatement = select;
    if (r.LineTerminator.isEmpty()) {
        r.LineTerminator = QStringLiteral("{CR}+{LF}");
    }
    // For these kinds the database is itself a file, so its path also serves as the source file.
    // Done after the loop, when both the type and the database are known whatever the order of
    // their lines.
    if (r.ConnectionType == TDataSourceType::dsInterbase ||
        r.ConnectionType == TDataSourceType::dsSqLite ||
        r.ConnectionType == TDataSourceType::dsSqlServerCE) {
        r.SourceFile = r.DataBase;
    }
}

// Returns the values of the named field, or the defaults when the script has no such block. The
// search goes on after a match, so of two blocks with the same name the later one overwrites the
// values it gives.
TFieldBlockValues FindFieldBlock(const QStringList& lines, const QString& fieldName) {
    static const char16_t* const keys[] = {u"MAPPING", u"MAPPEDTO", u"CALCULATED",
                                           u"FORMAT",  u"DEFAULT",  u"IFNULL",
                                           u"IFERROR", u"KEY",      u"NOTES"};
    const QString name = fieldName.toUpper();
    TFieldBlockValues v;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine head(lines[i]);
        if (!head.HasKey() && IsSqlSection(head)) {
            break;  // SQL lines are no field blocks
        }
        if (head.Key() != u"FIELD" || head.TrimmedText().toUpper() != name) {
            continue;
        }
        // Each key counts only at its own distance from the FIELD line. If the CALCULATED line is
        // missing, FORMAT stands at place 3 instead of 4 and is skipped, as are the keys after it.
        for (int place = 1; place <= 9; ++place) {
            // Past the end of the script an empty line stands in, which has no key and is skipped.
            const ScriptLine line(i + place < lines.size() ? lines[i + place] : QString());
            if (!line.HasKey() || line.Key() != QString::fromUtf16(keys[place - 1])) {
                continue;
            }
            const QString text = line.Text();
            switch (place) {
                case 1:
                    v.MappingType = StrToMappingType(text.trimmed());
                    break;
                case 2:
                    v.MappedTo = text;
                    break;
                case 3:
                    v.Expression = text;
                    break;
                case 4:
                    v.Format = text;
                    break;
                case 5:
                    v.Default = text;
                    break;
                case 6:
                    v.IfNull = StrToIfNull(text.trimmed());
                    break;
                case 7:
                    v.IfError = StrToOnErrorType(text.trimmed());
                    break;
                case 8:
                    // A value that cannot be read as a yes or no pair leaves the default in place.
                    if (const auto key = PairValue(line)) {
                        v.Key = *key;
                    }
                    break;
                case 9:
                    v.Notes = UnEscapeString(text);
                    break;
                default:
                    break;
            }
        }
    }
    return v;
}

}  // namespace kestrava::editor
