/*
 * Turns the lines of a job script into a TJobScript. DecodeJobScript resets the job and walks the
 * lines with a current section; DecodeLine sends a key line to a rule of SourceRules or
 * TargetRules, to ReadFieldBlock or to the source field list, and these write straight into the
 * caller's job. What can be passed over is noted in job.Warnings, while a value that is refused
 * ends the decoding with an EngineError naming the line. The SQL sections are collected apart, as
 * their lines are not keys. DecodeFieldBlock later lays a block's values over a field definition.
 */
#include "engine/script/job_script.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

#include "core/tools/enum_texts.h"
#include "core/tools/text_tools.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/script/script_secrets.h"
#include "engine/script/script_tokens.h"
#include "platform/rtl/number_text.h"

namespace kestrava {

namespace {

using script::CollectSql;
using script::DecodeSourceField;
using script::EnumAs;
using script::IntegerAs;
using script::IsSqlAfter;
using script::kSourceKinds;
using script::kTargetKinds;
using script::ScriptLine;
using script::Section;
using script::SectionOf;
using script::SourceKindWord;

// What the rules share during one run. The job is the caller's own object, held by reference, so a
// run that raises leaves in it what was read up to then. The select lines are gathered here
// because a statement may be spread over several SelectStatement keys and is joined after the
// walk.
struct DecodeState {
    TJobScript& job;
    bool parseConnection;
    QStringList selectLines;
    qsizetype lineNo = 0;  // of the line being read
};

// The line's True or False; none, with a Warning, for one that counts for
// nothing.
std::optional<bool> FlagOf(const ScriptLine& line, const QString& key, qsizetype lineNo,
                           QStringList& warnings) {
    const std::optional<bool> value = line.Flag(key);
    if (!value) {
        warnings << msg::FlagAfterBlanks(lineNo, key, line.Text());
    }
    return value;
}

void SetFlag(const ScriptLine& line, DecodeState& s, bool& field) {
    // No value means no assignment, so the field keeps its default or what an earlier line set.
    if (const auto value = FlagOf(line, line.KeyAsWritten(), s.lineNo, s.job.Warnings)) {
        field = *value;
    }
}

// The record holds TLS as a number and the script holds it as a flag: True gives 1, False gives 0,
// and a line that counts for nothing leaves the number alone.
void SetTLS(const ScriptLine& line, DecodeState& s, std::int32_t& tls) {
    if (const auto value = FlagOf(line, line.KeyAsWritten(), s.lineNo, s.job.Warnings)) {
        tls = *value ? 1 : 0;
    }
}

enum class When { kAlways, kParse, kParseOrEventLog, kParseOrEventLogOrBrightPearl };

// One key of a section. The name may be in any case, since MakeTable upper-cases it, and apply
// need not test the condition, since ApplyRule does so before calling it.
struct KeyRule {
    const char16_t* key;
    When when;
    std::function<void(const ScriptLine&, DecodeState&)> apply;
};

bool Applies(When when, const DecodeState& s) {
    // The kind is looked up at the moment of the line, not once for the script. With
    // parseConnection false, a Database line counts for an event log source if the DataSourceType
    // line came before it or the caller's record already held that kind, so the order of the lines
    // matters.
    const TDataSourceType kind = s.job.RConnection.ConnectionType;
    switch (when) {
        case When::kAlways:
            return true;
        case When::kParse:
            return s.parseConnection;
        case When::kParseOrEventLog:
            return s.parseConnection || kind == TDataSourceType::dsEventLog;
        case When::kParseOrEventLogOrBrightPearl:
            return s.parseConnection || kind == TDataSourceType::dsEventLog ||
                   kind == TDataSourceType::dsBrightPearl;
    }
    return false;
}

using RuleTable = QHash<QString, KeyRule>;

// ScriptLine::Key() is compared with upper-case names, so the names are stored that way:
// SearchInSubdirectories becomes SEARCHINSUBDIRECTORIES. Insert replaces an existing entry, so of
// two rules for one name the later would win without notice.
RuleTable MakeTable(std::initializer_list<KeyRule> rules) {
    RuleTable table;
    for (const KeyRule& rule : rules) {
        table.insert(QString::fromUtf16(rule.key).toUpper(), rule);
    }
    return table;
}

// The R_ macros make rules for the source record, the W_ macros for the target record. They
// capture nothing and reach the job through the state passed in, so the static tables are not tied
// to one job.
#define R_TEXT(field) \
    [](const ScriptLine& l, DecodeState& s) { s.job.RConnection.field = l.Text(); }
#define R_FLAG(field) \
    [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s, s.job.RConnection.field); }
// The number is read in the field's own type, taken by decltype, so a field that changes its type
// needs no change in the table.
#define R_INT(field)                                                               \
    [](const ScriptLine& l, DecodeState& s) {                                      \
        s.job.RConnection.field =                                                  \
            IntegerAs<std::remove_reference_t<decltype(s.job.RConnection.field)>>( \
                l, l.TrimmedText());                                               \
    }
// Turns back what the KEY_SECRET rows write, so both have to use the same protection.
#define R_SECRET(field)                                                              \
    [](const ScriptLine& l, DecodeState& s) {                                        \
        s.job.RConnection.field = UnprotectScriptSecret(l.Text(), l.KeyAsWritten()); \
    }
#define W_SECRET(field)                                                              \
    [](const ScriptLine& l, DecodeState& s) {                                        \
        s.job.WConnection.field = UnprotectScriptSecret(l.Text(), l.KeyAsWritten()); \
    }
// For a parameter list in which the password entries are protected, as KEY_PARAMETER_LIST writes
// it.
#define R_LIST(field)                                                                        \
    [](const ScriptLine& l, DecodeState& s) {                                                \
        s.job.RConnection.field = UnprotectParameterListSecrets(l.Text(), l.KeyAsWritten()); \
    }
#define W_LIST(field)                                                                        \
    [](const ScriptLine& l, DecodeState& s) {                                                \
        s.job.WConnection.field = UnprotectParameterListSecrets(l.Text(), l.KeyAsWritten()); \
    }
#define W_TEXT(field) \
    [](const ScriptLine& l, DecodeState& s) { s.job.WConnection.field = l.Text(); }
#define W_FLAG(field) \
    [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s, s.job.WConnection.field); }

// DataSourceType has no rule here, as DecodeLine reads it against kSourceKinds. A key without a
// rule gets a warning as unknown unless EditorOnlyKey names it. The table is built on the first
// call and shared by later runs.
const RuleTable& SourceRules() {
    static const RuleTable table = MakeTable({
        {u"Database", When::kParseOrEventLogOrBrightPearl, R_TEXT(DataBase)},
        {u"OdbcDsnName", When::kParseOrEventLog,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.Server =
                 UnprotectConnectionStringSecrets(l.Text(), l.KeyAsWritten());
         }},
        {u"UserName", When::kParse, R_TEXT(UserName)},
        {u"Password", When::kParse, R_SECRET(Password)},
        {u"Port", When::kParse, R_INT(Port)},
        {u"Compress", When::kParse, R_FLAG(Compress)},
        {u"UseUnicode", When::kParse, R_FLAG(UseUnicode)},
        {u"USESSL", When::kParse,
         [](const ScriptLine& l, DecodeState& s) { SetTLS(l, s, s.job.RConnection.TLS); }},
        {u"SSLCACert", When::kParse, R_TEXT(SSLCACert)},
        {u"SSLVerify", When::kParse, R_FLAG(SSLVerify)},
        {u"SSLCert", When::kParse, R_TEXT(SSLCert)},
        {u"SSLKey", When::kParse, R_TEXT(SSLKey)},
        {u"Client_id", When::kParse, R_TEXT(Client_id)},
        {u"Client_Secret", When::kParse, R_SECRET(Client_Secret)},
        {u"Security_Token", When::kParse, R_SECRET(Security_Token)},
        {u"Environment", When::kParse, R_TEXT(Environment)},
        {u"Email", When::kParse, R_TEXT(Email)},
        {u"BDEDriver", When::kParse, R_TEXT(BDEDriver)},
        {u"BDEParameters", When::kParse, R_LIST(BDEParameters)},
        {u"SearchString", When::kAlways, R_TEXT(SearchString)},
        {u"SourceConnectionID", When::kAlways, R_INT(ConnectionID)},
        {u"FileEncoding", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.FileEncoding = EnumAs<TZubFileEncoding>(l, l.TrimmedText());
         }},
        // These two take the value as written, trailing blanks and all.
        {u"ExcelVersion", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.ExcelVersion = EnumAs<TExcelVersion>(l, l.Text());
         }},
        {u"AccessVersion", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.AccessVersion = EnumAs<TAccessVersion>(l, l.Text());
         }},
        {u"CrossTable", When::kAlways, R_FLAG(CrossTable)},
        {u"UseQueryAll", When::kAlways, R_FLAG(UseQueryAll)},
        {u"FirstField", When::kAlways, R_INT(FirstField)},
        {u"Blocks", When::kAlways, R_INT(Blocks)},
        {u"BlockLength", When::kAlways, R_INT(BlockLength)},
        {u"HeaderLines", When::kAlways, R_INT(HeaderLines)},
        {u"FooterLines", When::kAlways, R_INT(FooterLines)},
        {u"MaxValueSize", When::kAlways, R_INT(MaxValueSize)},
        {u"Delimited", When::kAlways, R_FLAG(Delimited)},
        {u"Delimiter", When::kAlways, R_TEXT(Delimiter)},
        {u"Quote", When::kAlways, R_TEXT(Quote)},
        {u"LineTerminator", When::kAlways, R_TEXT(LineTerminator)},
        {u"SourceFile", When::kAlways, R_TEXT(SourceFile)},
        {u"SourceTable", When::kAlways, R_TEXT(Table)},
        {u"SelectStatement", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) { s.selectLines.append(l.Text()); }},
        {u"SourceIsTable", When::kAlways, R_FLAG(IsTable)},
        {u"Filter", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) { s.job.Filter = l.Text(); }},
        {u"FileMask", When::kAlways, R_TEXT(FilesMask)},
        {u"FileUseMask", When::kAlways, R_FLAG(UseFilesMask)},
        {u"SearchInSubdirectories", When::kAlways, R_FLAG(SearchInSubdirectories)},
        {u"DisableBulkFetch", When::kAlways, R_FLAG(DisableBulkFetch)},
        {u"WriteRejected", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s, s.job.WriteRejected); }},
        {u"AbortOnError", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s, s.job.AbortOnError); }},
        {u"SourceTables", When::kAlways, R_TEXT(Tables)},
        {u"OdbcUseMask", When::kAlways, R_FLAG(UseTablesMask)},
        {u"OdbcMask", When::kAlways, R_TEXT(TablesMask)},
        {u"ReadAllData", When::kAlways, R_FLAG(ReadAllData)},
        {u"ReadAllTables", When::kAlways, R_FLAG(ReadAllTables)},
        {u"NoOfTablesToRead", When::kAlways, R_INT(NoOfTablesToRead)},
        {u"NoOfRecordsToRead", When::kAlways, R_INT(NoOfRecordsToRead)},
        {u"XMLTableTag", When::kAlways, R_TEXT(XMLTableTag)},
        {u"XMLRecordTag", When::kAlways, R_TEXT(XMLRecordTag)},
        {u"XMLTransformationType", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.XMLTransformationType =
                 EnumAs<TXMLTransformationType>(l, l.TrimmedText());
         }},
        {u"XMLTransformation", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             // The script holds the text escaped on one line; the record gets it with its line
             // breaks.
             s.job.RConnection.XMLTransformation = UnEscapeString(l.Text());
         }},
        {u"Timeout", When::kAlways, R_INT(TimeOut)},
    });
    return table;
}

// Serves twice: DecodeLine takes the rules of the DataTarget section from it, and EndsBlock asks
// it whether a key ends a field block. A rule named like a field block key, Format for instance,
// would therefore cut the blocks off at that line.
const RuleTable& TargetRules() {
    static const RuleTable table = MakeTable({
        {u"Server", When::kParse,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.ServerName =
                 UnprotectConnectionStringSecrets(l.Text(), l.KeyAsWritten());
         }},
        {u"Database", When::kParse,
         [](const ScriptLine& l, DecodeState& s) {
             // A file database names its file by the same key, so both fields take the text and
             // the kind of target need not be known yet.
             s.job.WConnection.Database = l.Text();
             s.job.WConnection.TargetFile = l.Text();
         }},
        {u"UserName", When::kParse, W_TEXT(UserName)},
        {u"Password", When::kParse, W_SECRET(Password)},
        // The target's port is taken as written, trailing blanks and all.
        {u"Port", When::kParse,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.Port = IntegerAs<std::int32_t>(l, l.Text());
         }},
        {u"Compress", When::kParse, W_FLAG(Compress)},
        {u"UseUnicode", When::kParse, W_FLAG(UseUnicode)},
        {u"USESSL", When::kParse,
         [](const ScriptLine& l, DecodeState& s) { SetTLS(l, s, s.job.WConnection.TLS); }},
        {u"BDEDriver", When::kParse, W_TEXT(BDEDriver)},
        {u"BDEParameters", When::kParse, W_LIST(BDEParameters)},
        {u"SSLCACert", When::kParse, W_TEXT(SSLCACert)},
        {u"SSLVerify", When::kParse, W_FLAG(SSLVerify)},
        {u"SSLCert", When::kParse, W_TEXT(SSLCert)},
        {u"SSLKey", When::kParse, W_TEXT(SSLKey)},
        {u"Client_id", When::kParse, W_TEXT(Client_id)},
        {u"Client_Secret", When::kParse, W_SECRET(Client_Secret)},
        {u"Security_Token", When::kParse, W_SECRET(Security_Token)},
        {u"Environment", When::kParse, W_TEXT(Environment)},
        {u"TargetConnectionID", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.ConnectionID = IntegerAs<std::int32_t>(l, l.TrimmedText());
         }},
        {u"TransformationType", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             static const QHash<QString, TTransformationType> kinds = {
                 {QStringLiteral("ADD"), TTransformationType::ttADD},
                 {QStringLiteral("ADDONLY"), TTransformationType::ttADDONLY},
                 {QStringLiteral("UPDATE"), TTransformationType::ttUPDATE},
                 {QStringLiteral("DELETE"), TTransformationType::ttDELETE},
                 {QStringLiteral("ADDUPDATE"), TTransformationType::ttADDUPDATE},
             };
             // Blanks around the word and its case do not count, so " addUpdate " is found as
             // ADDUPDATE.
             const auto it = kinds.constFind(l.Text().trimmed().toUpper());
             if (it == kinds.constEnd()) {
                 // An unknown word ends the decoding, so a job cannot go on with a transformation
                 // its script did not name. The list in the message is kept by hand and has to
                 // follow the map.
                 throw rtl::ConvertError(
                     msg::NotOneOf(l.KeyAsWritten(), l.Text(),
                                   QStringLiteral("ADD, ADDONLY, UPDATE, DELETE, ADDUPDATE")));
             }
             s.job.WConnection.TransformationType = *it;
         }},
        {u"RejectedDelimiter", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             // This setting stands in the DataTarget section but belongs to the source record. An
             // empty value is stored as the word TAB. A missing key is another case: it leaves the
             // comma of ResetDefaults when the connection comes from the script.
             const QString value = l.Text();
             s.job.RConnection.RDelimiter = value.isEmpty() ? QStringLiteral("TAB") : value;
         }},
        {u"RejectedQuote", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) { s.job.RConnection.RQuote = l.Text(); }},
        {u"TargetTable", When::kAlways, W_TEXT(TargetTable)},
        {u"UseOracleDirectPath", When::kAlways, W_FLAG(USEDpl)},
        {u"CommitData", When::kAlways, W_FLAG(CommitData)},
        {u"FireTriggers", When::kAlways, W_FLAG(FireTriggers)},
        {u"KeepIdentity", When::kAlways, W_FLAG(KeepIdentity)},
        {u"KeepNulls", When::kAlways, W_FLAG(KeepNulls)},
        {u"CheckConstraints", When::kAlways, W_FLAG(CheckConstraints)},
        {u"BatchSize", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.BatchSize = IntegerAs<std::int32_t>(l, l.TrimmedText());
         }},
        // Separators are compared trimmed and without regard to case.
        {u"SQL_SEPARATOR", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.SQL_SEPARATOR = l.TrimmedText().trimmed().toUpper();
         }},
        {u"UseUserDefinedSQL", When::kAlways, W_FLAG(UseUserDefinedSQL)},
        {u"SqlInsert", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.SqlInsert = UnEscapeString(l.Text());
         }},
        {u"SqlUpdate", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.SqlUpdate = UnEscapeString(l.Text());
         }},
        {u"SqlDelete", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.SqlDelete = UnEscapeString(l.Text());
         }},
        {u"SqlCount", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.SqlCount = UnEscapeString(l.Text());
         }},
        {u"TargetObjectType", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             const QString value = l.Text().trimmed().toUpper();
             if (value == u"TABLE") {
                 s.job.WConnection.TableType = TTargetTableType::ttTable;
             } else if (value == u"PROCEDURE") {
                 s.job.WConnection.TableType = TTargetTableType::ttStoredProcedure;
             } else {
                 // A missing key leaves the table type alone, but a word other than these two is
                 // refused.
                 throw rtl::ConvertError(
                     msg::NotOneOf(l.KeyAsWritten(), l.Text(), QStringLiteral("Table, Procedure")));
             }
         }},
    });
    return table;
}

#undef R_TEXT
#undef R_FLAG
#undef R_INT
#undef W_TEXT
#undef W_FLAG
#undef R_SECRET
#undef W_SECRET
#undef R_LIST
#undef W_LIST

// The entry of `words` whose keyword is the line's value (trimmed, without
// regard to case); refuses the script naming every keyword otherwise.
template <class Word, std::size_t n>
const Word& KindOf(const ScriptLine& line, const Word (&words)[n]) {
    const QString value = line.Text().trimmed();
    QStringList all;
    // Words that do not fit are gathered on the way, so the message lists the whole table when the
    // loop ends without a match.
    for (const Word& w : words) {
        const QString word = QString::fromUtf16(w.word);
        if (value.compare(word, Qt::CaseInsensitive) == 0) {
            // A reference into the caller's array, not a copy, so it is valid as long as that
            // array is.
            return w;
        }
        all << word;
    }
    throw rtl::ConvertError(msg::NotOneOf(line.KeyAsWritten(), line.Text(), all.join(u", ")));
}

// Applies the rule of the line's key; false when the table has none.
bool ApplyRule(const RuleTable& rules, const ScriptLine& line, DecodeState& s) {
    const auto it = rules.constFind(line.Key());
    if (it == rules.constEnd()) {
        return false;
    }
    // A known key whose condition does not hold is passed over, yet the result is still true, or
    // DecodeLine would warn of an unknown key. A Password line read with parseConnection false is
    // such a case.
    if (Applies(it->when, s)) {
        it->apply(line, s);
    }
    return true;
}

// Keys of a section that only the mapping editor reads.
bool EditorOnlyKey(const QString& key, bool source) {
    // Without this list DecodeLine would warn of unknown keys in scripts that carry these lines.
    // The names are in upper case to match ScriptLine::Key().
    static const QStringList sourceKeys = {
        QStringLiteral("QUEUENAME"), QStringLiteral("SHOWSYSTEMTABLES"),
        QStringLiteral("DIRECTORY"), QStringLiteral("XMLIGNORETAGS"),
        QStringLiteral("ADSOURCE"),  QStringLiteral("ADUSEMASK"),
        QStringLiteral("ADMASK"),    QStringLiteral("DESCRIPTION")};
    return source ? sourceKeys.contains(key) : key == u"TEXTMODE";
}

// Runs before the first line is read, so that a key absent from the script means its default and
// not a value left in the caller's record. Fields not named here, CommitData and FirstField among
// them, keep the caller's value in that case.
void ResetDefaults(DecodeState& s) {
    TWriterConnection& w = s.job.WConnection;
    w.USEDpl = false;
    w.FireTriggers = false;
    w.KeepIdentity = false;
    w.KeepNulls = false;
    w.CheckConstraints = false;
    w.UseUserDefinedSQL = false;
    w.SQL_SEPARATOR.clear();
    w.TargetTable.clear();
    w.BatchSize = 0;
    TReaderConnection& r = s.job.RConnection;
    r.Tables.clear();
    r.Table.clear();
    r.SourceFile.clear();
    r.CrossTable = false;
    r.FileEncoding = TZubFileEncoding::ftAuto;
    // These two flags start as true where the others start as false, so a script that is silent on
    // them is not the same as one that says False.
    r.ReadAllData = true;
    r.ReadAllTables = true;
    // With the kinds cleared, a missing DataSourceType or DataTargetType line shows as none rather
    // than as an old kind. With parseConnection false the caller's kinds stay, and Applies sees
    // them from the first line on.
    if (s.parseConnection) {
        w.ConnectionType = TDataTargetType::dtNone;
        r.ConnectionType = TDataSourceType::dsNone;
        // The script is the whole connection: without RejectedDelimiter and
        // RejectedQuote a rejected line is CSV, so that values holding
        // blanks or line breaks read back. A host's own connection keeps its
        // rejected-file settings.
        r.RDelimiter = QStringLiteral(",");
        r.RQuote = QStringLiteral("\"");
    }
}

// The lines of a field block after its "Field=" line, at their places.
constexpr const char16_t* kBlockKeys[] = {u"Mapping", u"MappedTo", u"Calculated",
                                          u"Format",  u"Default",  u"IfNull",
                                          u"IfError", u"Key",      u"Notes"};
constexpr int kReadBlockLines = 8;  // Notes is not read

// The place of a field block key (1 for Mapping ...), 0 for another key.
int BlockPlace(const QString& key) {
    // The index in the array gives the expected place in the block: Format stands at index 3 and
    // gives 4. Places start at 1, which leaves 0 free for no match. The 9 is the length of
    // kBlockKeys and has to change with it.
    for (int k = 0; k < 9; ++k) {
        if (key.compare(QString::fromUtf16(kBlockKeys[k]), Qt::CaseInsensitive) == 0) {
            return k + 1;
        }
    }
    return 0;
}

// A line after which a field block written short has ended.
bool EndsBlock(const ScriptLine& line) {
    // DataTargetType is named apart because it has no entry in TargetRules, and Field because it
    // opens the next block. Any other key does not end the block, so that ReadFieldBlock can
    // refuse it as unknown.
    return line.IsEmpty() || !line.HasKey() || line.Key() == u"FIELD" ||
           line.Key() == u"DATATARGETTYPE" || TargetRules().contains(line.Key());
}

void ReadBlockLine(int place, const ScriptLine& line, qsizetype lineNo, TFieldBlock& block,
                   QStringList& warnings) {
    // Each block repeats the same keys, so messages name the field as well.
    const QString key = msg::FieldBlockKey(line.KeyAsWritten(), block.FieldName);
    const QString text = line.Text();
    switch (place) {
        case 1:
            block.MappingType = TryStrToMappingType(text.trimmed());
            // Tests whether a type was found, not its value, so a type whose number is 0 counts
            // too.
            if (!block.MappingType) {
                throw rtl::ConvertError(msg::NotOneOf(
                    key, text,
                    QStringLiteral("Not Mapped, Mapped To, Sql Function, Calculated, Script")));
            }
            break;
        case 2:
            // An empty text is still a value: it will replace the MappedTo of the field
            // definition, while a missing line would leave it.
            block.MappedTo = text;
            break;
        case 3:
            block.Expression = UnEscapeString(text);
            break;
        case 4:
            block.Format = text;
            break;
        case 5:
            block.Default = text;
            break;
        case 6:
            block.IfNull = TryStrToIfNull(text.trimmed());
            if (!block.IfNull) {
                throw rtl::ConvertError(msg::NotOneOf(
                    key, text, QStringLiteral("Ignore, Set To Default, Reject, Abort")));
            }
            break;
        case 7:
            block.IfError = TryStrToOnErrorType(text.trimmed());
            if (!block.IfError) {
                throw rtl::ConvertError(msg::NotOneOf(
                    key, text, QStringLiteral("Reject, Set To Null, Set To Default, Abort")));
            }
            break;
        case 8:
            // A flag that counts for nothing leaves Key unset, and DecodeFieldBlock then keeps the
            // definition's own.
            if (const auto value = FlagOf(line, key, lineNo, warnings)) {
                block.Key = *value;
            }
            break;
        // The Notes line, place 9, ends here and is dropped.
        default:
            break;
    }
}

// Tells a section line, which has no key either, from a key line cut off in the middle. A section
// missing here would be taken for such a fragment if nothing but blank lines followed it.
bool IsSectionName(const QString& text) {
    static const QStringList names = {QStringLiteral("DATASOURCE"), QStringLiteral("SOURCEFIELDS"),
                                      QStringLiteral("DATATARGET"), QStringLiteral("SQLBEFORE"),
                                      QStringLiteral("SQLAFTER")};
    return names.contains(text.toUpper());
}

// Also true when `from` is at or past the end, which is how a block stopped by the end of the
// script is recognised.
bool OnlyBlankLinesFrom(const QStringList& script, qsizetype from) {
    for (qsizetype i = from; i < script.size(); ++i) {
        if (!script[i].trimmed().isEmpty()) {
            return false;
        }
    }
    return true;
}

// Reads the field block whose "Field=" line is `i`; `i` ends at its last
// line (at the failing line when it raises).
void ReadFieldBlock(const QStringList& script, qsizetype& i, TJobScript& job) {
    // The block is read by position: head + 1 should be Mapping, head + 2 MappedTo, up to head + 9
    // for Notes. head stays fixed while i follows the lines consumed.
    const qsizetype head = i;
    TFieldBlock block;
    block.FieldName = ScriptLine(script[head]).TrimmedText();
    block.Line = head + 1;
    for (int place = 1; place <= 9; ++place) {
        const qsizetype at = head + place;
        const bool past = at >= script.size();
        // Past the end an empty line stands in, so script[at] is not evaluated out of range.
        const ScriptLine line(past ? QString() : script[at]);
        // Notes may be missing: a ninth line with another key ends the block without a warning, as
        // the eight lines that count have been passed.
        if (past || EndsBlock(line) || (place == 9 && BlockPlace(line.Key()) != 9)) {
            if (place <= kReadBlockLines) {
                // Cut off at its end, or in the middle of its last line.
                const bool fragment =
                    !past && !line.IsEmpty() && !line.HasKey() && !IsSectionName(line.Trimmed());
                // When nothing but blank lines follows, the script itself stops inside the block
                // and is refused, as more than this block may be lost. A fragment such as "Form"
                // is not blank, so the search starts behind it; otherwise it starts at the line
                // that ended the block.
                if (OnlyBlankLinesFrom(script, fragment ? at + 1 : at)) {
                    // Back to the "Field=" line, so that a line number taken from `i` names the
                    // start of the block.
                    i = head;
                    throw EngineError(msg::ScriptEndsInFieldBlock(block.FieldName));
                }
                // More script follows, so the short block is kept with what it has. With Mapping
                // and MappedTo present and a blank line third, place is 3 and the message names
                // Calculated; the values not reached stay unset.
                job.Warnings << msg::ShortFieldBlock(block.Line, block.FieldName,
                                                     QString::fromUtf16(kBlockKeys[place - 1]));
            }
            // The line that ended the block is not consumed, so the walk reads it next as an
            // ordinary line, be it another "Field=" or a section.
            break;
        }
        // Moved before the line is judged, so that a refused value is reported at its own line.
        i = at;
        const int belongs = BlockPlace(line.Key());
        // Place and key have to agree. If MappedTo stands first, it gives 2 where 1 is expected:
        // the line is reported, its value is dropped, and the next line is held against place 2.
        if (belongs == place) {
            ReadBlockLine(place, line, at + 1, block, job.Warnings);
        } else if (belongs > 0) {
            job.Warnings << msg::FieldBlockLineOutOfPlace(
                at + 1, block.FieldName, line.KeyAsWritten(),
                QString::fromUtf16(kBlockKeys[place - 1]));
        } else {
            // Its later lines would stand out of place: the block would be
            // read only in part.
            throw rtl::ConvertError(
                msg::UnknownFieldBlockLine(block.FieldName, line.KeyAsWritten()));
        }
    }
    // Checked after the block was read, so that its lines are consumed and not taken for keys of
    // the section. The first block of a name wins.
    if (const TFieldBlock* first = FindFieldBlock(job, block.FieldName)) {
        job.Warnings << msg::DuplicateFieldBlock(block.Line, block.FieldName, first->Line);
        return;
    }
    job.FieldBlocks.push_back(std::move(block));
}

// Reads line `i` (a key line, or a section line other than the SQL ones) of
// `section`; a field block moves `i` to its last line.
void DecodeLine(const QStringList& script, qsizetype& i, const ScriptLine& line, Section& section,
                DecodeState& s) {
    TJobScript& job = s.job;
    // Set before a rule can run, since the flag warnings use it. It stays at the "Field=" line
    // during a field block, whose lines get their own number passed.
    s.lineNo = i + 1;
    if (!line.HasKey()) {
        section = SectionOf(line.Trimmed());
        if (section == Section::kUnknown) {
            job.Warnings << msg::UnknownSection(i + 1, line.Trimmed());
        }
        return;
    }
    switch (section) {
        case Section::kNone:
            // Outside a section Description is the one key that raises no warning, and it is not
            // stored either.
            if (line.Key() != u"DESCRIPTION") {
                job.Warnings << msg::UnknownKey(i + 1, line.KeyAsWritten(), QString());
            }
            break;
        case Section::kDatasource:
            if (line.Key() == u"DATASOURCETYPE") {
                const SourceKindWord& kind = KindOf(line, kSourceKinds);
                // A word can be known and still name a kind that is not read. The job then keeps
                // the kind it had before this line. A kind that is read is set whatever
                // parseConnection says, so the lines after it are judged by it.
                if (kind.read) {
                    job.RConnection.ConnectionType = kind.kind;
                } else {
                    job.Warnings << msg::SourceKindNotRead(i + 1, QString::fromUtf16(kind.word));
                }
            } else if (!ApplyRule(SourceRules(), line, s) && !EditorOnlyKey(line.Key(), true)) {
                job.Warnings << msg::UnknownKey(i + 1, line.KeyAsWritten(),
                                                QStringLiteral("Datasource"));
            }
            break;
        case Section::kDataTarget:
            if (line.Key() == u"DATATARGETTYPE") {
                job.WConnection.ConnectionType = KindOf(line, kTargetKinds).kind;
            } else if (line.Key() == u"FIELD") {
                // Moves `i` to the end of the block, so the loop in DecodeJobScript goes on behind
                // it.
                ReadFieldBlock(script, i, job);
            } else if (!ApplyRule(TargetRules(), line, s) && !EditorOnlyKey(line.Key(), false)) {
                job.Warnings << msg::UnknownKey(i + 1, line.KeyAsWritten(),
                                                QStringLiteral("DataTarget"));
            }
            break;
        case Section::kSourceFields:
            // Key lines of this section are field definitions, whatever their key, and are kept in
            // script order.
            job.SourceFields.push_back(DecodeSourceField(line));
            break;
        // The section line itself got the warning, so the lines below it are passed over without
        // one each.
        case Section::kUnknown:
            break;
    }
}

}  // namespace

// With parseConnection false the connections already in `job` stay in force and most connection
// keys are passed over. The lists are emptied first, so one job object can take several scripts in
// turn. If a line raises, the job is left half filled and its SelectStatement is not yet the
// script's.
void DecodeJobScript(const QStringList& script, bool parseConnection, TJobScript& job) {
    DecodeState s{job, parseConnection, {}};
    job.SourceFields.clear();
    job.SqlBefore.clear();
    job.SqlAfter.clear();
    job.FieldBlocks.clear();
    job.Warnings.clear();
    ResetDefaults(s);

    Section section = Section::kNone;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const ScriptLine line(script[i]);
        if (line.IsEmpty()) {
            continue;
        }
        // The SQL headings are caught before DecodeLine because free text follows them, in which a
        // line such as a = 1 could pass for a key line.
        if (!line.HasKey()) {
            const QString name = line.Trimmed().toUpper();
            if (name == u"SQLBEFORE") {
                // The SQL lines are not script lines: the walk resumes at "SqlAfter".
                i = CollectSql(script, i + 1, job.SqlBefore, IsSqlAfter) - 1;
                section = Section::kNone;
                continue;
            }
            if (name == u"SQLAFTER") {
                // No end condition is passed: whatever follows SqlAfter is SQL up to the end of
                // the script, so nothing is left for the walk.
                CollectSql(script, i + 1, job.SqlAfter, {});
                break;
            }
        }
        try {
            DecodeLine(script, i, line, section, s);
        } catch (const rtl::Exception& e) {
            // The rules raise without a line number, so it is added here. `i` may have moved since
            // the line was taken: in a field block it stands at the line that failed.
            throw EngineError(msg::ScriptLineError(i + 1, e.message()));
        }
    }

    // Assigned even without a SelectStatement line, so an old statement in the record is cleared.
    // The last line gets its CR LF too: "SELECT a" and "FROM t" give "SELECT a\r\nFROM t\r\n".
    QString select;
    for (const QString& l : s.selectLines) {
        select += l + QStringLiteral("\r\n");
    }
    job.RConnection.SelectStatement = select;
}

// Names are compared without regard to case, and null means no block. The pointer leads into
// job.FieldBlocks, so use it before that list changes.
const TFieldBlock* FindFieldBlock(const TJobScript& job, const QString& name) {
    for (const TFieldBlock& block : job.FieldBlocks) {
        if (block.FieldName.compare(name, Qt::CaseInsensitive) == 0) {
            return &block;
        }
    }
    return nullptr;
}

// Call it after DecodeJobScript, once for each field definition. False means the script has no
// block of that name, and the definition is untouched.
bool DecodeFieldBlock(const TJobScript& job, TZUBFieldDef& field) {
    const TFieldBlock* block = FindFieldBlock(job, field.FieldName);
    if (!block) {
        return false;
    }
    // Values the script did not give keep what the definition had. A block cut short after
    // MappedTo changes MappingType and MappedTo and leaves the rest, while an empty "Format=" line
    // does set Format to an empty text.
    field.MappingType = block->MappingType.value_or(field.MappingType);
    field.MappedTo = block->MappedTo.value_or(field.MappedTo);
    field.Expression = block->Expression.value_or(field.Expression);
    field.Format = block->Format.value_or(field.Format);
    field.Default = block->Default.value_or(field.Default);
    field.IfNull = block->IfNull.value_or(field.IfNull);
    field.IfError = block->IfError.value_or(field.IfError);
    field.Key = block->Key.value_or(field.Key);
    return true;
}

}  // namespace kestrava
