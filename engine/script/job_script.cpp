#include "engine/script/job_script.h"

#include <QHash>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

#include "core/tools/enum_texts.h"
#include "core/tools/text_tools.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "platform/rtl/number_text.h"

namespace kestrava {

namespace {

// One line of the script, split once.
class ScriptLine {
  public:
    explicit ScriptLine(const QString& written)
        : written_(written), trimmed_(written.trimmed()), eq_(trimmed_.indexOf(u'=')) {
        if (eq_ >= 0) {
            key_ = trimmed_.left(eq_).toUpper();
        }
    }

    bool IsEmpty() const { return trimmed_.isEmpty(); }
    bool HasKey() const { return eq_ >= 0; }
    // Upper-cased text before the first "=" of the trimmed line.
    const QString& Key() const { return key_; }
    const QString& Trimmed() const { return trimmed_; }
    // The value as written: everything after the first "=".
    QString Text() const { return written_.mid(written_.indexOf(u'=') + 1); }
    // The value of the trimmed line (no trailing blanks).
    QString TrimmedText() const { return trimmed_.mid(eq_ + 1); }
    // "True" or "False" without regard to case, nothing else.
    std::optional<bool> Flag() const {
        const QString v = TrimmedText().toUpper();
        if (v == u"TRUE") {
            return true;
        }
        if (v == u"FALSE") {
            return false;
        }
        return std::nullopt;
    }

  private:
    QString written_;
    QString trimmed_;
    qsizetype eq_;
    QString key_;
};

// Strict integer of the run-time rules, in the range of the field.
template <class T>
T IntegerAs(const QString& text) {
    const std::int64_t value = rtl::StrToInt64(text);
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        throw rtl::ConvertError(msg::NotAnInteger(text));
    }
    return static_cast<T>(value);
}

template <class E>
E EnumAs(const QString& text, const QString& key) {
    const std::optional<E> value = EnumFromOrd<E>(rtl::StrToInt64(text));
    if (!value) {
        throw rtl::ConvertError(msg::NotAValidValue(text, key));
    }
    return *value;
}

void SetFlag(const ScriptLine& line, bool& field) {
    if (const std::optional<bool> flag = line.Flag()) {
        field = *flag;
    }
}

struct DecodeState {
    TJobScript& job;
    bool parseConnection;
    QStringList selectLines;
};

enum class When { kAlways, kParse, kParseOrEventLog, kParseOrEventLogOrBrightPearl };

struct KeyRule {
    const char16_t* key;
    When when;
    std::function<void(const ScriptLine&, DecodeState&)> apply;
};

bool Applies(When when, const DecodeState& s) {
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

RuleTable MakeTable(std::initializer_list<KeyRule> rules) {
    RuleTable table;
    for (const KeyRule& rule : rules) {
        table.insert(QString::fromUtf16(rule.key).toUpper(), rule);
    }
    return table;
}

#define R_TEXT(field) \
    [](const ScriptLine& l, DecodeState& s) { s.job.RConnection.field = l.Text(); }
#define R_FLAG(field) \
    [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s.job.RConnection.field); }
#define R_INT(field)                                                               \
    [](const ScriptLine& l, DecodeState& s) {                                      \
        s.job.RConnection.field =                                                  \
            IntegerAs<std::remove_reference_t<decltype(s.job.RConnection.field)>>( \
                l.TrimmedText());                                                  \
    }
#define W_TEXT(field) \
    [](const ScriptLine& l, DecodeState& s) { s.job.WConnection.field = l.Text(); }
#define W_FLAG(field) \
    [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s.job.WConnection.field); }

const RuleTable& SourceRules() {
    static const RuleTable table = MakeTable({
        {u"Database", When::kParseOrEventLogOrBrightPearl, R_TEXT(DataBase)},
        {u"OdbcDsnName", When::kParseOrEventLog, R_TEXT(Server)},
        {u"UserName", When::kParse, R_TEXT(UserName)},
        {u"Password", When::kParse, R_TEXT(Password)},
        {u"Port", When::kParse, R_INT(Port)},
        {u"Compress", When::kParse, R_FLAG(Compress)},
        {u"UseUnicode", When::kParse, R_FLAG(UseUnicode)},
        {u"USESSL", When::kParse,
         [](const ScriptLine& l, DecodeState& s) {
             if (const std::optional<bool> flag = l.Flag()) {
                 s.job.RConnection.TLS = *flag ? 1 : 0;
             }
         }},
        {u"SSLCACert", When::kParse, R_TEXT(SSLCACert)},
        {u"SSLCert", When::kParse, R_TEXT(SSLCert)},
        {u"SSLKey", When::kParse, R_TEXT(SSLKey)},
        {u"Client_id", When::kParse, R_TEXT(Client_id)},
        {u"Client_Secret", When::kParse, R_TEXT(Client_Secret)},
        {u"Security_Token", When::kParse, R_TEXT(Security_Token)},
        {u"Environment", When::kParse, R_TEXT(Environment)},
        {u"Email", When::kParse, R_TEXT(Email)},
        {u"BDEDriver", When::kParse, R_TEXT(BDEDriver)},
        {u"BDEParameters", When::kParse, R_TEXT(BDEParameters)},
        {u"SearchString", When::kAlways, R_TEXT(SearchString)},
        {u"SourceConnectionID", When::kAlways, R_INT(ConnectionID)},
        {u"FileEncoding", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.FileEncoding =
                 EnumAs<TZubFileEncoding>(l.TrimmedText(), QStringLiteral("FileEncoding"));
         }},
        // These two take the value as written, trailing blanks and all.
        {u"ExcelVersion", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.ExcelVersion =
                 EnumAs<TExcelVersion>(l.Text(), QStringLiteral("ExcelVersion"));
         }},
        {u"AccessVersion", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.AccessVersion =
                 EnumAs<TAccessVersion>(l.Text(), QStringLiteral("AccessVersion"));
         }},
        {u"CrossTable", When::kAlways, R_FLAG(CrossTable)},
        {u"UseQueryAll", When::kAlways, R_FLAG(UseQueryAll)},
        {u"FirstField", When::kAlways, R_INT(FirstField)},
        {u"Blocks", When::kAlways, R_INT(Blocks)},
        {u"BlockLength", When::kAlways, R_INT(BlockLength)},
        {u"HeaderLines", When::kAlways, R_INT(HeaderLines)},
        {u"FooterLines", When::kAlways, R_INT(FooterLines)},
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
         [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s.job.WriteRejected); }},
        {u"AbortOnError", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) { SetFlag(l, s.job.AbortOnError); }},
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
             s.job.RConnection.XMLTransformationType = EnumAs<TXMLTransformationType>(
                 l.TrimmedText(), QStringLiteral("XMLTransformationType"));
         }},
        {u"XMLTransformation", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.RConnection.XMLTransformation = UnEscapeString(l.Text());
         }},
        {u"Timeout", When::kAlways, R_INT(TimeOut)},
    });
    return table;
}

const RuleTable& TargetRules() {
    static const RuleTable table = MakeTable({
        {u"Server", When::kParse, W_TEXT(ServerName)},
        {u"Database", When::kParse,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.Database = l.Text();
             s.job.WConnection.TargetFile = l.Text();
         }},
        {u"UserName", When::kParse, W_TEXT(UserName)},
        {u"Password", When::kParse, W_TEXT(Password)},
        // The target's port is taken as written, trailing blanks and all.
        {u"Port", When::kParse,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.Port = IntegerAs<std::int32_t>(l.Text());
         }},
        {u"Compress", When::kParse, W_FLAG(Compress)},
        {u"UseUnicode", When::kParse, W_FLAG(UseUnicode)},
        {u"USESSL", When::kParse,
         [](const ScriptLine& l, DecodeState& s) {
             if (const std::optional<bool> flag = l.Flag()) {
                 s.job.WConnection.TLS = *flag ? 1 : 0;
             }
         }},
        {u"BDEDriver", When::kParse, W_TEXT(BDEDriver)},
        {u"BDEParameters", When::kParse, W_TEXT(BDEParameters)},
        {u"SSLCACert", When::kParse, W_TEXT(SSLCACert)},
        {u"SSLCert", When::kParse, W_TEXT(SSLCert)},
        {u"SSLKey", When::kParse, W_TEXT(SSLKey)},
        {u"Client_id", When::kParse, W_TEXT(Client_id)},
        {u"Client_Secret", When::kParse, W_TEXT(Client_Secret)},
        {u"Security_Token", When::kParse, W_TEXT(Security_Token)},
        {u"Environment", When::kParse, W_TEXT(Environment)},
        {u"TargetConnectionID", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
             s.job.WConnection.ConnectionID = IntegerAs<std::int32_t>(l.TrimmedText());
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
             const auto it = kinds.constFind(l.TrimmedText().toUpper());
             if (it != kinds.constEnd()) {
                 s.job.WConnection.TransformationType = *it;
             }
         }},
        {u"RejectedDelimiter", When::kAlways,
         [](const ScriptLine& l, DecodeState& s) {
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
             s.job.WConnection.BatchSize = IntegerAs<std::int32_t>(l.TrimmedText());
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
             const QString value = l.TrimmedText().toUpper();
             if (value == u"TABLE") {
                 s.job.WConnection.TableType = TTargetTableType::ttTable;
             } else if (value == u"PROCEDURE") {
                 s.job.WConnection.TableType = TTargetTableType::ttStoredProcedure;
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

// Keywords of "DataSourceType=" and "DataTargetType=".
const QHash<QString, TDataSourceType>& SourceKinds() {
    using K = TDataSourceType;
    static const QHash<QString, K> kinds = {
        {QStringLiteral("TEXT"), K::dsText},
        {QStringLiteral("EXCEL"), K::dsExcel},
        {QStringLiteral("ACCESS"), K::dsAccess},
        {QStringLiteral("DBF"), K::dsDbf},
        {QStringLiteral("XML"), K::dsXML},
        {QStringLiteral("SQLSERVERCE"), K::dsSqlServerCE},
        {QStringLiteral("SQLSERVER"), K::dsSqlServer},
        {QStringLiteral("ODBC"), K::dsODBC},
        {QStringLiteral("ORACLE"), K::dsOracle},
        {QStringLiteral("MYSQL"), K::dsMySql},
        {QStringLiteral("INTERBASE"), K::dsInterbase},
        {QStringLiteral("POSTGRESQL"), K::dsPostgreSQL},
        {QStringLiteral("OLEDB"), K::dsOleDb},
        {QStringLiteral("SQLITE"), K::dsSqLite},
        {QStringLiteral("QVX"), K::dsQVX},
        {QStringLiteral("QVD"), K::dsQVD},
        {QStringLiteral("RSS"), K::dsRSS},
        {QStringLiteral("GOOGLESPREADSHEET"), K::dsGoogleSpreadsheet},
        {QStringLiteral("EVENTLOG"), K::dsEventLog},
        {QStringLiteral("JDBC"), K::dsJDBC},
        {QStringLiteral("SALESFORCE"), K::dsSalesForce},
        {QStringLiteral("CBRIGHTPEARL"), K::dsBrightPearl},
        {QStringLiteral("BDE"), K::dsBDE},
        {QStringLiteral("APPLICATION"), K::dsApplication},
        {QStringLiteral("SLEMMA"), K::dsSlemma},
        {QStringLiteral("CLARION"), K::dsClarion},
    };
    return kinds;
}

const QHash<QString, TDataTargetType>& TargetKinds() {
    using K = TDataTargetType;
    static const QHash<QString, K> kinds = {
        {QStringLiteral("ODBC"), K::dtODBC},
        {QStringLiteral("ORACLE"), K::dtOracle},
        {QStringLiteral("SQLSERVERCE"), K::dtSqlServerCE},
        {QStringLiteral("SQLSERVER"), K::dtSqlServer},
        {QStringLiteral("MYSQL"), K::dtMySql},
        {QStringLiteral("SQLITE"), K::dtSqLite},
        {QStringLiteral("POSTGRESQL"), K::dtPostgreSQL},
        {QStringLiteral("INTERBASE"), K::dtInterbase},
        {QStringLiteral("BDE"), K::dtBDE},
        {QStringLiteral("OLEDB"), K::dtOleDb},
        {QStringLiteral("SALESFORCE"), K::dtSalesForce},
        {QStringLiteral("APPLICATION"), K::dtApplication},
        {QStringLiteral("SLEMMA"), K::dtSlemma},
        {QStringLiteral("UNKNOWN"), K::dtNone},
    };
    return kinds;
}

void ApplyRule(const RuleTable& rules, const ScriptLine& line, DecodeState& s) {
    const auto it = rules.constFind(line.Key());
    if (it != rules.constEnd() && Applies(it->when, s)) {
        it->apply(line, s);
    }
}

// ":" + name + "=[" + start + "," + end + "]".
TFieldMap DecodeSourceField(const ScriptLine& line) {
    const QString& text = line.Trimmed();
    const qsizetype eq = text.indexOf(u'=');
    const qsizetype open = text.indexOf(QStringLiteral("=["));
    const qsizetype comma = open < 0 ? -1 : text.indexOf(u',', open);
    if (!text.startsWith(u':') || open != eq || comma < 0 || !text.endsWith(u']')) {
        throw EngineError(msg::BadSourceFieldLine(line.Trimmed()));
    }
    TFieldMap field;
    field.FieldName = text.mid(1, eq - 1).toUpper();
    field.StartPos = IntegerAs<std::int32_t>(text.mid(open + 2, comma - open - 2));
    field.EndPos = IntegerAs<std::int32_t>(text.mid(comma + 1, text.size() - comma - 2));
    return field;
}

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
    r.ReadAllData = true;
    r.ReadAllTables = true;
    if (s.parseConnection) {
        w.ConnectionType = TDataTargetType::dtNone;
        r.ConnectionType = TDataSourceType::dsNone;
    }
}

bool IsSection(const ScriptLine& line, const char16_t* name) {
    return line.Trimmed().compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0;
}

// Non-empty lines from `from` up to (not including) the first line for
// which `stop` holds, or the end. Returns the index of the stopping line.
qsizetype CollectSql(const QStringList& script, qsizetype from, QStringList& into,
                     const std::function<bool(const QString&)>& stop) {
    qsizetype i = from;
    for (; i < script.size(); ++i) {
        if (stop && stop(script[i])) {
            break;
        }
        if (!script[i].isEmpty()) {
            into.append(script[i]);
        }
    }
    return i;
}

}  // namespace

void DecodeJobScript(const QStringList& script, bool parseConnection, TJobScript& job) {
    DecodeState s{job, parseConnection, {}};
    job.Script = script;
    job.SourceFields.clear();
    job.SqlBefore.clear();
    job.SqlAfter.clear();
    ResetDefaults(s);

    QString section;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const ScriptLine line(script[i]);
        if (line.IsEmpty()) {
            continue;
        }
        if (!line.HasKey()) {
            section = line.Trimmed().toUpper();
            if (section == u"SQLBEFORE") {
                // The SQL lines are not script lines: the walk resumes at "SqlAfter".
                i = CollectSql(
                        script, i + 1, job.SqlBefore,
                        [](const QString& l) { return IsSection(ScriptLine(l), u"SqlAfter"); }) -
                    1;
                section.clear();
            } else if (section == u"SQLAFTER") {
                CollectSql(script, i + 1, job.SqlAfter, {});
                break;
            }
            continue;
        }
        if (section == u"DATASOURCE") {
            if (line.Key() == u"DATASOURCETYPE") {
                const auto kind = SourceKinds().constFind(line.TrimmedText().toUpper());
                if (kind != SourceKinds().constEnd()) {
                    job.RConnection.ConnectionType = *kind;
                }
            } else {
                ApplyRule(SourceRules(), line, s);
            }
        } else if (section == u"DATATARGET") {
            if (line.Key() == u"DATATARGETTYPE") {
                const auto kind = TargetKinds().constFind(line.TrimmedText().toUpper());
                if (kind != TargetKinds().constEnd()) {
                    job.WConnection.ConnectionType = *kind;
                }
            } else {
                ApplyRule(TargetRules(), line, s);
            }
        } else if (section == u"SOURCEFIELDS") {
            job.SourceFields.push_back(DecodeSourceField(line));
        }
    }

    QString select;
    for (const QString& l : s.selectLines) {
        select += l + QStringLiteral("\r\n");
    }
    job.RConnection.SelectStatement = select;
}

bool DecodeFieldBlock(const QStringList& script, TZUBFieldDef& field) {
    const QString head = QStringLiteral("FIELD=") + field.FieldName.toUpper();
    qsizetype at = -1;
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script[i].trimmed().toUpper() == head) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        return false;
    }
    // The line at `offset` after the head when it carries `key`.
    const auto lineAt = [&](int offset, const char16_t* key) -> std::optional<ScriptLine> {
        if (at + offset >= script.size()) {
            return std::nullopt;
        }
        ScriptLine line(script[at + offset]);
        if (!line.HasKey() || line.Key() != QString::fromUtf16(key)) {
            return std::nullopt;
        }
        return line;
    };
    if (const auto l = lineAt(1, u"MAPPING")) {
        field.MappingType = StrToMappingType(l->Text());
    }
    if (const auto l = lineAt(2, u"MAPPEDTO")) {
        field.MappedTo = l->Text();
    }
    if (const auto l = lineAt(3, u"CALCULATED")) {
        field.Expression = UnEscapeString(l->Text());
    }
    if (const auto l = lineAt(4, u"FORMAT")) {
        field.Format = l->Text();
    }
    if (const auto l = lineAt(5, u"DEFAULT")) {
        field.Default = l->Text();
    }
    if (const auto l = lineAt(6, u"IFNULL")) {
        field.IfNull = StrToIfNull(l->Text().toUpper());
    }
    if (const auto l = lineAt(7, u"IFERROR")) {
        field.IfError = StrToOnErrorType(l->Text().toUpper());
    }
    if (const auto l = lineAt(8, u"KEY")) {
        SetFlag(*l, field.Key);
    }
    return true;
}

}  // namespace kestrava
