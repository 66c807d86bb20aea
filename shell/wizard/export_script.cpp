/*
 * Converts an export job to script lines and back, and script lines to file bytes and back.
 * Writing goes through the engine's connection key list and supplies the source kind and select
 * statement itself. Reading takes one line at a time: headings switch the section, and keyed lines
 * go to that section's rule table, which writes into the job through a shared Ctx. The SQL
 * sections bypass the rules and are taken as raw lines. Loading reads a file and then decodes it;
 * saving encodes first and then replaces the file, reporting the encoding it used.
 */
#include "shell/wizard/export_script.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <functional>
#include <string_view>

#include "core/tools/text_tools.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/script/connection_keys.h"
#include "engine/script/script_tokens.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/exception.h"
#include "shell/wizard/wizard_messages.h"

namespace kestrava::wizard {

namespace {

using script::ScriptLine;
using K = TDataSourceType;

// The kinds of "DataSourceType=", in the order the reader tests them (the
// writer's keyword of a kind is the same text).
struct KindWord {
    const char16_t* word;
    K kind;
};

// Lookups in both directions take the first match and compare whole words, so "SQLSERVERCE" is
// never taken for "SQLSERVER".
constexpr KindWord kKinds[] = {
    {u"TEXT", K::dsText},
    {u"EXCEL", K::dsExcel},
    {u"ACCESS", K::dsAccess},
    {u"DBF", K::dsDbf},
    {u"XML", K::dsXML},
    {u"SQLSERVERCE", K::dsSqlServerCE},
    {u"SQLSERVER", K::dsSqlServer},
    {u"ODBC", K::dsODBC},
    {u"ORACLE", K::dsOracle},
    {u"MYSQL", K::dsMySql},
    {u"INTERBASE", K::dsInterbase},
    {u"POSTGRESQL", K::dsPostgreSQL},
    {u"OLEDB", K::dsOleDb},
    {u"SQLITE", K::dsSqLite},
    {u"QVX", K::dsQVX},
    {u"QVD", K::dsQVD},
    {u"RSS", K::dsRSS},
    {u"GOOGLESPREADSHEET", K::dsGoogleSpreadsheet},
    {u"EVENTLOG", K::dsEventLog},
    {u"JDBC", K::dsJDBC},
    {u"SALESFORCE", K::dsSalesForce},
    {u"cBRIGHTPEARL", K::dsBrightPearl},
    {u"SLEMMA", K::dsSlemma},
    {u"CLARION", K::dsClarion},
    {u"ACTIVEDIRECTORY", K::dsActiveDirectory},
    {u"BDE", K::dsBDE},
};

// --- Writing -----------------------------------------------------------------

using Lines = script::ScriptLines;

// A line break of any platform ends a line: a memo's text may hold LF alone.
QStringList TextLines(const QString& text) {
    // "\r\n" has to come first in the pattern: otherwise "a\r\nb" would split twice and give an
    // empty line between "a" and "b".
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // Only one empty tail is dropped, so "a\n\n" gives "a" and "". Splitting an empty text gives
    // one empty string, which goes too, so the result is an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The callback fills in the two keys whose values need work here; for any other key passed to it,
// it writes nothing.
void WriteSource(const TReaderConnection& r, Lines& out) {
    script::WriteConnectionKeys(script::SourceKeys(), r, script::kExportScript, out, [&](std::u16string_view key) {
        if (key == u"DataSourceType") {
            out.Add(u"DataSourceType", ExportSourceKindKeyword(r.ConnectionType));
        } else if (key == u"SelectStatement") {
            // One key line per line of the statement. Blank lines inside it are kept as
            // "SelectStatement=", while an empty statement writes no line.
            for (const QString& line : TextLines(r.SelectStatement)) {
                out.Add(u"SelectStatement", line);
            }
        }
    });
}

// --- Reading -----------------------------------------------------------------

struct Ctx {
    // A reference, so rules write straight into the caller's job and their effect stays even when
    // a later line throws.
    TExportJob& job;
    bool parse;
    // The statement arrives one line per key, so it is gathered here and joined by DecodeExport,
    // on success and on error alike.
    QStringList selectLines;
};

using script::KeyWhen;

// Looks up the source kind afresh on each call, so a "DataSourceType=" line that changed it
// affects the keys tested after it.
bool Applies(KeyWhen when, const Ctx& c) {
    return script::KeyApplies(when, c.parse, c.job.RConnection.ConnectionType);
}

using Rules = script::KeyRules<Ctx, KeyWhen>;

// Built on the first call and then shared. The rules other than the two given here come from the
// same SourceKeys() list that WriteSource uses, so both directions follow one key list.
const Rules& SourceRules() {
    static const Rules table = [] {
        Rules rules({
            {u"DataSourceType",
             {KeyWhen::kAlways,
              [](const ScriptLine& l, Ctx& c) {
                  // Without parsing, the job keeps the kind it came with, and that kind goes on
                  // deciding which connection keys apply.
                  if (!c.parse) {
                      return;
                  }
                  const QString word = l.Text().trimmed();
                  // Surrounding blanks and case do not matter: " odbc " selects dsODBC. A word
                  // that is not in the table leaves the kind unchanged.
                  for (const KindWord& w : kKinds) {
                      if (word.compare(QString::fromUtf16(w.word), Qt::CaseInsensitive) == 0) {
                          c.job.RConnection.ConnectionType = w.kind;
                          return;
                      }
                  }
              }}},
            {u"SelectStatement",
             {KeyWhen::kAlways, [](const ScriptLine& l, Ctx& c) { c.selectLines << l.Text(); }}},
        });
        script::AddConnectionKeyRules<Ctx, TReaderConnection>(
            rules, script::SourceKeys(), script::kExportScript,
            [](Ctx& c) -> TReaderConnection& { return c.job.RConnection; });
        return rules;
    }();
    return table;
}

// Values are taken as written, blanks included, because a blank can be part of a delimiter.
// "LineTerminator=" sets the same field as the key in the source section, so the later line wins.
const Rules& TargetRules() {
    static const Rules table({
        {u"Delimiter",
         {KeyWhen::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.Delimiter = l.Text(); }}},
        {u"Quote", {KeyWhen::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.Quote = l.Text(); }}},
        {u"LineTerminator",
         {KeyWhen::kAlways,
          [](const ScriptLine& l, Ctx& c) { c.job.RConnection.LineTerminator = l.Text(); }}},
        {u"ExportFile",
         {KeyWhen::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.ExportFile = l.Text(); }}},
        {u"ExportDirectory",
         {KeyWhen::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.ExportDirectory = l.Text(); }}},
    });
    return table;
}

// The lines from `from` up to (not including) the first line for which
// `stop` holds, without blank ones; returns the index of the stopping line.
qsizetype TakeSql(const QStringList& lines, qsizetype from, QStringList& into,
                  const std::function<bool(const QString&)>& stop) {
    qsizetype i = from;
    // An empty `stop` is tested before it is called, since calling an empty std::function throws;
    // the lines are then taken to the end. Only wholly blank lines are dropped, so indentation
    // survives.
    for (; i < lines.size() && !(stop && stop(lines[i])); ++i) {
        if (!lines[i].trimmed().isEmpty()) {
            into << lines[i];
        }
    }
    return i;
}

// --- Script files ------------------------------------------------------------

const QByteArray kUtf8Mark("\xEF\xBB\xBF");
const QByteArray kUtf16LEMark("\xFF\xFE");
const QByteArray kUtf16BEMark("\xFE\xFF");

// Expects bytes without their mark; DecodeScriptFile cuts it off first.
QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

// Gives the bare text without a mark; callers put the mark in front where the encoding needs one.
QByteArray Encode(QStringConverter::Encoding encoding, const QString& text) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return encoder(text);
}

}  // namespace

QString ExportSourceKindKeyword(TDataSourceType kind) {
    for (const KindWord& w : kKinds) {
        if (w.kind == kind) {
            return QString::fromUtf16(w.word);
        }
    }
    // "TEXT" is itself a kind, so a job of a kind without a keyword reads back as dsText when the
    // connection is parsed.
    return QStringLiteral("TEXT");
}

QStringList EncodeExport(const TExportJob& job) {
    Lines out;
    out.Add(QStringLiteral("EXPORT"));
    out.Section(u"Datasource");
    WriteSource(job.RConnection, out);
    out.Section(u"Datatarget");
    out.Add(u"Delimiter", job.Delimiter);
    out.Add(u"Quote", job.Quote);
    // Repeats the field that the source section also holds; keep both lines on one value, or the
    // reader ends up with this one.
    out.Add(u"LineTerminator", job.RConnection.LineTerminator);
    out.Add(u"ExportFile", job.ExportFile);
    out.Add(u"ExportDirectory", job.ExportDirectory);
    // The SQL sections must stay last: the reader takes what follows "SqlBefore" as SQL up to
    // "SqlAfter", and after that to the end, so a later section would be read as SQL.
    out.Section(u"SqlBefore");
    out.SqlLines(job.SqlBefore);
    out.Section(u"SqlAfter");
    out.SqlLines(job.SqlAfter);
    return out.Take();
}

void DecodeExport(const QStringList& lines, TExportJob& job, bool parseConnection) {
    Ctx c{job, parseConnection, {}};
    // TakeSql appends, so without clearing, SQL already in the job would stay in front of the
    // script's.
    job.SqlBefore.clear();
    job.SqlAfter.clear();
    job.RConnection.SelectStatement.clear();
    enum class Section { kNone, kDatasource, kDatatarget };
    // Keyed lines before the first known heading set nothing.
    Section section = Section::kNone;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine line(lines[i]);
        if (line.IsEmpty()) {
            continue;
        }
        // Headings are matched trimmed and without case. An unknown one closes the current
        // section, so the keys under it are skipped.
        if (!line.HasKey()) {
            const QString name = line.Trimmed().toUpper();
            if (name == u"SQLBEFORE") {
                // The loop's ++i undoes the -1. With "SqlBefore" at index 3 and "SqlAfter" at 6, i
                // becomes 5 and the next pass handles the heading at 6.
                i = TakeSql(lines, i + 1, job.SqlBefore, script::IsSqlAfter) - 1;
                section = Section::kNone;
            } else if (name == u"SQLAFTER") {
                // Without a stop the rest of the script is SQL, even lines that look like headings
                // or keys, so nothing is left to read.
                TakeSql(lines, i + 1, job.SqlAfter, {});
                break;
            } else if (name == u"DATASOURCE") {
                section = Section::kDatasource;
            } else if (name == u"DATATARGET") {
                section = Section::kDatatarget;
            } else {
                section = Section::kNone;
            }
            continue;
        }
        try {
            if (section == Section::kDatasource) {
                SourceRules().Apply(line, c, Applies);
            } else if (section == Section::kDatatarget) {
                TargetRules().Apply(line, c, Applies);
            }
        } catch (const rtl::Exception& e) {
            job.RConnection.SelectStatement = c.selectLines.join(QStringLiteral("\r\n"));
            throw EngineError(msg::ScriptLineError(i + 1, e.message()));
        }
    }
    job.RConnection.SelectStatement = c.selectLines.join(QStringLiteral("\r\n"));
}

bool IsExportScript(const QStringList& lines) {
    return !lines.isEmpty() && lines.first() == u"EXPORT";
}

TScriptFile DecodeScriptFile(const QByteArray& bytes) {
    TScriptFile file;
    QString text;
    if (bytes.startsWith(kUtf8Mark)) {
        file.Encoding = TScriptFileEncoding::kUtf8Bom;
        // If the mark stayed in the text, the first line could fail to equal "EXPORT" and
        // IsExportScript would refuse the script.
        text = Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(kUtf8Mark.size()));
    } else if (bytes.startsWith(kUtf16LEMark)) {
        file.Encoding = TScriptFileEncoding::kUtf16LE;
        text = Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith(kUtf16BEMark)) {
        file.Encoding = TScriptFileEncoding::kUtf16BE;
        text = Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    } else {
        // Stateless also makes a sequence cut off at the end an error. Plain ASCII is valid UTF-8,
        // so such a file loads as kUtf8, not kAnsi.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8(bytes);
        // The conversion runs when its result is assigned to `text`, so the error flag means
        // something only after that.
        if (utf8.hasError()) {
            file.Encoding = TScriptFileEncoding::kAnsi;
            text = rtl::AnsiToString(bytes);
        } else {
            file.Encoding = TScriptFileEncoding::kUtf8;
        }
    }
    file.Lines = TextLines(text);
    return file;
}

QByteArray EncodeScriptFile(const QStringList& lines, TScriptFileEncoding& encoding) {
    QString text;
    for (const QString& line : lines) {
        text += line + QStringLiteral("\r\n");
    }
    if (encoding == TScriptFileEncoding::kAnsi) {
        qint64 replaced = 0;
        QByteArray ansi = rtl::StringToAnsi(text, &replaced);
        // A single replaced character rejects the ANSI bytes; the switch then leads to marked
        // UTF-8, so "a=日" under code page 1252 loses nothing.
        if (replaced == 0) {
            return ansi;
        }
    }
    switch (encoding) {
        case TScriptFileEncoding::kUtf8:
            return Encode(QStringConverter::Utf8, text);
        case TScriptFileEncoding::kUtf16LE:
            return kUtf16LEMark + Encode(QStringConverter::Utf16LE, text);
        case TScriptFileEncoding::kUtf16BE:
            return kUtf16BEMark + Encode(QStringConverter::Utf16BE, text);
        case TScriptFileEncoding::kUnknown:
        case TScriptFileEncoding::kAnsi:
        case TScriptFileEncoding::kUtf8Bom:
            break;
    }
    // The other paths return in the encoding asked for, so this is the one place where the
    // caller's value is changed.
    encoding = TScriptFileEncoding::kUtf8Bom;
    return kUtf8Mark + Encode(QStringConverter::Utf8, text);
}

TScriptFile LoadScriptFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw rtl::Exception(messages::ScriptFileUnreadable(fileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // readAll() reports no failure itself; without this check a broken read would pass as a
    // shorter script.
    if (file.error() != QFileDevice::NoError) {
        throw rtl::Exception(messages::ScriptFileUnreadable(fileName, file.errorString()));
    }
    return DecodeScriptFile(bytes);
}

void SaveScriptFile(const QString& fileName, const QStringList& lines,
                    TScriptFileEncoding& encoding) {
    // Works on a copy, so the caller's encoding changes only once the file is in place.
    TScriptFileEncoding written = encoding;
    const QByteArray bytes = EncodeScriptFile(lines, written);
    QSaveFile file(fileName);
    // The tests stop at the first failure, so commit() runs only after a full write. Until it
    // succeeds, a file already at that path keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw rtl::Exception(messages::ScriptFileUnwritable(fileName, file.errorString()));
    }
    encoding = written;
}

}  // namespace kestrava::wizard
