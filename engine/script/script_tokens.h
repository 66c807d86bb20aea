// The pieces the job script readers and writers share: the split of one
// line into key and value, the strict number and enumeration values, the
// readers' tables of keys, the writers' line list, the kind keywords of
// "DataSourceType=" and "DataTargetType=", the source field lines and the
// collection of the SQL lines.
//
// Threading: values and pure functions.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/kinds.h"
#include "core/rows.h"
#include "core/tools/enum_texts.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/script/script_secrets.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace kestrava::script {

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
    // The key as the line writes it.
    QString KeyAsWritten() const { return trimmed_.left(eq_); }
    // "True" or "False" right after the "=", without regard to case or
    // trailing blanks. Either word after blanks is not the value: none, and
    // the line counts for nothing. Any other text refuses the script, naming
    // `key`.
    std::optional<bool> Flag(const QString& key) const {
        const QString v = TrimmedText().toUpper();
        if (v == u"TRUE") {
            return true;
        }
        if (v == u"FALSE") {
            return false;
        }
        const QString word = v.trimmed();
        if (word == u"TRUE" || word == u"FALSE") {
            return std::nullopt;
        }
        throw rtl::ConvertError(msg::NotABoolean(key, Text()));
    }
    std::optional<bool> Flag() const { return Flag(KeyAsWritten()); }

  private:
    QString written_;
    QString trimmed_;
    qsizetype eq_;
    QString key_;
};

// Strict integer of the run-time rules, in the range of the field.
template <class T>
T IntegerAs(const ScriptLine& line, const QString& text) {
    constexpr auto lo = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    constexpr auto hi = static_cast<std::int64_t>(std::min<std::uint64_t>(
        std::numeric_limits<T>::max(), std::numeric_limits<std::int64_t>::max()));
    std::int64_t value = 0;
    bool ok = true;
    try {
        value = rtl::StrToInt64(text);
    } catch (const rtl::ConvertError&) {
        ok = false;
    }
    if (!ok || value < lo || value > hi) {
        throw rtl::ConvertError(msg::NotAWholeNumber(line.KeyAsWritten(), text, lo, hi));
    }
    return static_cast<T>(value);
}

template <class E>
E EnumAs(const ScriptLine& line, const QString& text) {
    std::optional<E> value;
    try {
        value = EnumFromOrd<E>(rtl::StrToInt64(text));
    } catch (const rtl::ConvertError&) {
    }
    if (!value) {
        throw rtl::ConvertError(msg::NotAValidValue(text, line.KeyAsWritten()));
    }
    return *value;
}

// TRUE or FALSE after the "=" (without regard to case or blanks); none for
// any other text.
inline std::optional<bool> PairValue(const ScriptLine& line) {
    const QString v = line.Text().trimmed().toUpper();
    if (v == u"TRUE") {
        return true;
    }
    if (v == u"FALSE") {
        return false;
    }
    return std::nullopt;
}

// Sets `field` from a TRUE or FALSE value; any other text leaves it.
inline void SetPair(const ScriptLine& line, bool& field) {
    if (const auto v = PairValue(line)) {
        field = *v;
    }
}

// Sets an integer or enumeration field strictly (IntegerAs, EnumAs).
template <class T>
void SetInteger(const ScriptLine& line, T& field) {
    if constexpr (std::is_enum_v<T>) {
        field = EnumAs<T>(line, line.TrimmedText());
    } else {
        field = IntegerAs<T>(line, line.TrimmedText());
    }
}

// A reader's table of keys: for each key (compared upper-cased, exactly)
// the condition under which its line is read and what the line sets in the
// reader's context `Ctx`.
template <class Ctx, class When>
class KeyRules {
  public:
    struct Rule {
        When when;
        std::function<void(const ScriptLine&, Ctx&)> apply;
    };

    KeyRules() = default;
    KeyRules(std::initializer_list<std::pair<const char16_t*, Rule>> rules) {
        for (const auto& [key, rule] : rules) {
            Add(key, rule);
        }
    }

    void Add(const char16_t* key, Rule rule) {
        rules_.insert(QString::fromUtf16(key).toUpper(), std::move(rule));
    }

    // Applies the rule of the line's key when `applies(when, c)` holds.
    template <class Applies>
    void Apply(const ScriptLine& line, Ctx& c, Applies applies) const {
        const auto it = rules_.constFind(line.Key());
        if (it != rules_.constEnd() && applies(it->when, c)) {
            it->apply(line, c);
        }
    }

  private:
    QHash<QString, Rule> rules_;
};

// The lines a writer emits, with the value forms of the script.
class ScriptLines {
  public:
    void Add(const QString& line) { lines_ << line; }
    void Add(const char16_t* key, const QString& value) {
        lines_ << QString::fromUtf16(key) + u'=' + value;
    }
    void Add(const char16_t* key, bool value) {
        Add(key, value ? QStringLiteral("True") : QStringLiteral("False"));
    }
    template <class N>
    requires std::is_integral_v<N>
    void Add(const char16_t* key, N value) { Add(key, QString::number(value)); }
    template <class E>
    requires std::is_enum_v<E>
    void Add(const char16_t* key, E value) { Add(key, QString::number(static_cast<int>(value))); }
    // The value in the protected form of secrets.
    void Secret(const char16_t* key, const QString& value) { Add(key, ProtectScriptSecret(value)); }
    // An empty line, the section's name, an empty line.
    void Section(const char16_t* name) {
        lines_ << QString() << QString::fromUtf16(name) << QString();
    }
    // The lines that are not blank after trimming, unchanged.
    void SqlLines(const QStringList& sql) {
        for (const QString& line : sql) {
            if (!line.trimmed().isEmpty()) {
                lines_ << line;
            }
        }
    }
    QStringList Take() { return std::move(lines_); }

  private:
    QStringList lines_;
};

// Keywords of "DataSourceType=", in the order the kind list names them.
// The job script does not set the kinds it does not read: the host does.
struct SourceKindWord {
    const char16_t* word;
    TDataSourceType kind;
    bool read;
};

inline constexpr SourceKindWord kSourceKinds[] = {
    {u"TEXT", TDataSourceType::dsText, true},
    {u"EXCEL", TDataSourceType::dsExcel, true},
    {u"ACCESS", TDataSourceType::dsAccess, true},
    {u"DBF", TDataSourceType::dsDbf, true},
    {u"XML", TDataSourceType::dsXML, true},
    {u"SQLSERVERCE", TDataSourceType::dsSqlServerCE, true},
    {u"SQLSERVER", TDataSourceType::dsSqlServer, true},
    {u"ODBC", TDataSourceType::dsODBC, true},
    {u"ORACLE", TDataSourceType::dsOracle, true},
    {u"MYSQL", TDataSourceType::dsMySql, true},
    {u"INTERBASE", TDataSourceType::dsInterbase, true},
    {u"POSTGRESQL", TDataSourceType::dsPostgreSQL, true},
    {u"OLEDB", TDataSourceType::dsOleDb, true},
    {u"SQLITE", TDataSourceType::dsSqLite, true},
    {u"QVX", TDataSourceType::dsQVX, true},
    {u"QVD", TDataSourceType::dsQVD, true},
    {u"RSS", TDataSourceType::dsRSS, true},
    {u"GOOGLESPREADSHEET", TDataSourceType::dsGoogleSpreadsheet, true},
    {u"EVENTLOG", TDataSourceType::dsEventLog, true},
    {u"JDBC", TDataSourceType::dsJDBC, true},
    {u"SALESFORCE", TDataSourceType::dsSalesForce, true},
    {u"cBRIGHTPEARL", TDataSourceType::dsBrightPearl, true},
    {u"BDE", TDataSourceType::dsBDE, true},
    {u"APPLICATION", TDataSourceType::dsApplication, true},
    {u"SLEMMA", TDataSourceType::dsSlemma, true},
    {u"CLARION", TDataSourceType::dsClarion, true},
    {u"FILESYSTEM", TDataSourceType::dsFileSystem, false},
    {u"POP3", TDataSourceType::dsEmail, false},
    {u"IMAP4", TDataSourceType::dsImap, false},
    {u"MSMQ", TDataSourceType::dsMQ, false},
    {u"ACTIVEDIRECTORY", TDataSourceType::dsActiveDirectory, false},
};

struct TargetKindWord {
    const char16_t* word;
    TDataTargetType kind;
};

inline constexpr TargetKindWord kTargetKinds[] = {
    {u"ODBC", TDataTargetType::dtODBC},
    {u"ORACLE", TDataTargetType::dtOracle},
    {u"SQLSERVERCE", TDataTargetType::dtSqlServerCE},
    {u"SQLSERVER", TDataTargetType::dtSqlServer},
    {u"MYSQL", TDataTargetType::dtMySql},
    {u"SQLITE", TDataTargetType::dtSqLite},
    {u"POSTGRESQL", TDataTargetType::dtPostgreSQL},
    {u"INTERBASE", TDataTargetType::dtInterbase},
    {u"BDE", TDataTargetType::dtBDE},
    {u"OLEDB", TDataTargetType::dtOleDb},
    {u"SALESFORCE", TDataTargetType::dtSalesForce},
    {u"APPLICATION", TDataTargetType::dtApplication},
    {u"SLEMMA", TDataTargetType::dtSlemma},
    {u"UNKNOWN", TDataTargetType::dtNone},
};

// The longest line a source field's positions can reach into.
inline constexpr std::int32_t kLongestLine = std::numeric_limits<std::int32_t>::max();

// ":" + name + "=[" + start + "," + end + "]".
inline TFieldMap DecodeSourceField(const ScriptLine& line) {
    const QString& text = line.Trimmed();
    const qsizetype eq = text.indexOf(u'=');
    const qsizetype open = text.indexOf(QStringLiteral("=["));
    const qsizetype comma = open < 0 ? -1 : text.indexOf(u',', open);
    if (!text.startsWith(u':') || open != eq || comma < 0 || !text.endsWith(u']')) {
        throw EngineError(msg::BadSourceFieldLine(line.Trimmed()));
    }
    TFieldMap field;
    field.FieldName = text.mid(1, eq - 1).toUpper();
    field.StartPos = IntegerAs<std::int32_t>(line, text.mid(open + 2, comma - open - 2));
    field.EndPos = IntegerAs<std::int32_t>(line, text.mid(comma + 1, text.size() - comma - 2));
    // [0,0] is the usual form where positions do not matter; else each is a
    // character of a line, which a 32-bit position reaches.
    const bool none = field.StartPos == 0 && field.EndPos == 0;
    if (!none && (field.StartPos < 1 || field.EndPos < 1)) {
        throw rtl::ConvertError(msg::BadSourceFieldPositions(line.KeyAsWritten(), field.StartPos,
                                                             field.EndPos, kLongestLine));
    }
    return field;
}

// The lines from `from` up to (not including) the first line for which
// `stop` holds, or the end, without the blank lines around them. Returns the
// index of the stopping line.
inline qsizetype CollectSql(const QStringList& script, qsizetype from, QStringList& into,
                            const std::function<bool(const QString&)>& stop) {
    qsizetype end = from;
    while (end < script.size() && !(stop && stop(script[end]))) {
        ++end;
    }
    qsizetype first = from;
    qsizetype last = end;
    while (first < last && script[first].trimmed().isEmpty()) {
        ++first;
    }
    while (last > first && script[last - 1].trimmed().isEmpty()) {
        --last;
    }
    into = script.mid(first, last - first);
    return end;
}

inline bool IsSqlAfter(const QString& line) {
    return line.trimmed().compare(QStringLiteral("SqlAfter"), Qt::CaseInsensitive) == 0;
}

// The sections whose key lines the readers read.
enum class Section { kNone, kDatasource, kSourceFields, kDataTarget, kUnknown };

// The section a section line names (its text without regard to case).
inline Section SectionOf(const QString& line) {
    const QString name = line.trimmed().toUpper();
    if (name == u"DATASOURCE") {
        return Section::kDatasource;
    }
    if (name == u"SOURCEFIELDS") {
        return Section::kSourceFields;
    }
    if (name == u"DATATARGET") {
        return Section::kDataTarget;
    }
    return Section::kUnknown;
}

// The keyword the writer gives a source kind; "TEXT" for a kind without one.
inline QString SourceKindKeyword(TDataSourceType kind) {
    for (const SourceKindWord& w : kSourceKinds) {
        if (w.kind == kind) {
            return QString::fromUtf16(w.word);
        }
    }
    return QStringLiteral("TEXT");
}

// The keyword the writer gives a target kind; "UNKNOWN" for a kind without one.
inline QString TargetKindKeyword(TDataTargetType kind) {
    for (const TargetKindWord& w : kTargetKinds) {
        if (w.kind == kind) {
            return QString::fromUtf16(w.word);
        }
    }
    return QStringLiteral("UNKNOWN");
}

}  // namespace kestrava::script
