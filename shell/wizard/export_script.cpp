#include "shell/wizard/export_script.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <functional>

#include "core/tools/text_tools.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/script/script_secrets.h"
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
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void WriteSource(const TReaderConnection& r, Lines& out) {
    out.Add(u"DataSourceType", ExportSourceKindKeyword(r.ConnectionType));
    out.Add(u"SourceConnectionID", r.ConnectionID);
    out.Add(u"OdbcDsnName", ProtectConnectionStringSecrets(r.Server));
    out.Add(u"Database", r.DataBase);
    out.Add(u"UserName", r.UserName);
    out.Secret(u"Password", r.Password);
    out.Add(u"Port", r.Port);
    out.Add(u"Email", r.Email);
    out.Add(u"Client_id", r.Client_id);
    out.Secret(u"Client_Secret", r.Client_Secret);
    out.Secret(u"Security_Token", r.Security_Token);
    out.Add(u"SearchString", r.SearchString);
    out.Add(u"SourceIsTable", r.IsTable);
    out.Add(u"SourceTable", r.Table);
    out.Add(u"SourceTables", r.Tables);
    out.Add(u"OdbcUseMask", r.UseTablesMask);
    out.Add(u"OdbcMask", r.TablesMask);
    out.Add(u"ShowSystemTables", r.ShowSystemTables);
    out.Add(u"DisableBulkFetch", r.DisableBulkFetch);
    out.Add(u"ExcelVersion", r.ExcelVersion);
    out.Add(u"AccessVersion", r.AccessVersion);
    for (const QString& line : TextLines(r.SelectStatement)) {
        out.Add(u"SelectStatement", line);
    }
    out.Add(u"Delimited", r.Delimited);
    out.Add(u"Delimiter", r.Delimiter);
    out.Add(u"Quote", r.Quote);
    out.Add(u"CrossTable", r.CrossTable);
    out.Add(u"FirstField", r.FirstField);
    out.Add(u"Blocks", r.Blocks);
    out.Add(u"BlockLength", r.BlockLength);
    out.Add(u"FileEncoding", r.FileEncoding);
    out.Add(u"HeaderLines", r.HeaderLines);
    out.Add(u"FooterLines", r.FooterLines);
    out.Add(u"SourceFile", r.SourceFile);
    out.Add(u"Directory", r.Directory);
    out.Add(u"FileUseMask", r.UseFilesMask);
    out.Add(u"SEARCHINSUBDIRECTORIES", r.SearchInSubdirectories);
    out.Add(u"FileMask", r.FilesMask);
    out.Add(u"LineTerminator", r.LineTerminator);
    out.Add(u"ReadAllData", r.ReadAllData);
    out.Add(u"ReadAllTables", r.ReadAllTables);
    out.Add(u"NoOfTablesToRead", r.NoOfTablesToRead);
    out.Add(u"NoOfRecordsToRead", r.NoOfRecordsToRead);
    out.Add(u"XMLTableTag", r.XMLTableTag);
    out.Add(u"XMLRecordTag", r.XMLRecordTag);
    out.Add(u"XMLTransformationType", r.XMLTransformationType);
    out.Add(u"XMLTransformation", EscapeString(r.XMLTransformation));
    out.Add(u"Compress", r.Compress);
    out.Add(u"UseUnicode", r.UseUnicode);
    out.Add(u"USESSL", r.TLS == 1);
    out.Add(u"SSLCACert", r.SSLCACert);
    out.Add(u"SSLCert", r.SSLCert);
    out.Add(u"SSLKey", r.SSLKey);
    out.Add(u"ADSource", r.ADSource);
    out.Add(u"ADUseMask", r.ADUseMask);
    out.Add(u"ADMask", r.ADMask);
}

// --- Reading -----------------------------------------------------------------

struct Ctx {
    TExportJob& job;
    bool parse;
    QStringList selectLines;
};

enum class When { kAlways, kConnection, kDatabase };

bool Applies(When when, const Ctx& c) {
    const K kind = c.job.RConnection.ConnectionType;
    switch (when) {
        case When::kAlways:
            return true;
        case When::kConnection:
            return c.parse || kind == K::dsEventLog;
        case When::kDatabase:
            return c.parse || kind == K::dsEventLog || kind == K::dsBrightPearl;
    }
    return false;
}

using Rules = script::KeyRules<Ctx, When>;

#define R_TEXT(f) [](const ScriptLine& l, Ctx& c) { c.job.RConnection.f = l.Text(); }
#define R_SECRET(f)                                                                 \
    [](const ScriptLine& l, Ctx& c) {                                               \
        c.job.RConnection.f = UnprotectScriptSecret(l.Text(), l.KeyAsWritten());    \
    }
#define R_PAIR(f) [](const ScriptLine& l, Ctx& c) { script::SetPair(l, c.job.RConnection.f); }
#define R_INT(f) [](const ScriptLine& l, Ctx& c) { script::SetInteger(l, c.job.RConnection.f); }
#define R_TRIMMED(f) \
    [](const ScriptLine& l, Ctx& c) { c.job.RConnection.f = l.Text().trimmed(); }

const Rules& SourceRules() {
    static const Rules table({
        {u"DataSourceType",
         {When::kAlways,
          [](const ScriptLine& l, Ctx& c) {
              if (!c.parse) {
                  return;
              }
              const QString word = l.Text().trimmed();
              for (const KindWord& w : kKinds) {
                  if (word.compare(QString::fromUtf16(w.word), Qt::CaseInsensitive) == 0) {
                      c.job.RConnection.ConnectionType = w.kind;
                      return;
                  }
              }
          }}},
        {u"OdbcDsnName",
         {When::kConnection,
          [](const ScriptLine& l, Ctx& c) {
              c.job.RConnection.Server =
                  UnprotectConnectionStringSecrets(l.Text(), l.KeyAsWritten());
          }}},
        {u"Database", {When::kDatabase, R_TEXT(DataBase)}},
        {u"UserName", {When::kConnection, R_TEXT(UserName)}},
        {u"Password", {When::kConnection, R_SECRET(Password)}},
        {u"Port", {When::kConnection, R_INT(Port)}},
        {u"Compress", {When::kConnection, R_PAIR(Compress)}},
        {u"UseUnicode", {When::kConnection, R_PAIR(UseUnicode)}},
        {u"USESSL",
         {When::kConnection,
          [](const ScriptLine& l, Ctx& c) {
              if (const auto v = script::PairValue(l)) {
                  c.job.RConnection.TLS = *v ? 1 : 0;
              }
          }}},
        {u"SSLCACert", {When::kConnection, R_TEXT(SSLCACert)}},
        {u"SSLCert", {When::kConnection, R_TEXT(SSLCert)}},
        {u"SSLKey", {When::kConnection, R_TEXT(SSLKey)}},
        {u"Client_id", {When::kConnection, R_TEXT(Client_id)}},
        {u"Client_Secret", {When::kConnection, R_SECRET(Client_Secret)}},
        {u"Security_Token", {When::kConnection, R_SECRET(Security_Token)}},
        {u"Email", {When::kConnection, R_TEXT(Email)}},
        {u"SearchString", {When::kAlways, R_TEXT(SearchString)}},
        {u"SourceConnectionID", {When::kAlways, R_INT(ConnectionID)}},
        {u"ExcelVersion", {When::kAlways, R_INT(ExcelVersion)}},
        {u"AccessVersion", {When::kAlways, R_INT(AccessVersion)}},
        {u"FileEncoding", {When::kAlways, R_INT(FileEncoding)}},
        {u"CrossTable", {When::kAlways, R_PAIR(CrossTable)}},
        {u"FirstField", {When::kAlways, R_INT(FirstField)}},
        {u"Blocks", {When::kAlways, R_INT(Blocks)}},
        {u"BlockLength", {When::kAlways, R_INT(BlockLength)}},
        {u"HeaderLines", {When::kAlways, R_INT(HeaderLines)}},
        {u"FooterLines", {When::kAlways, R_INT(FooterLines)}},
        {u"Delimited", {When::kAlways, R_PAIR(Delimited)}},
        {u"Delimiter", {When::kAlways, R_TRIMMED(Delimiter)}},
        {u"Quote", {When::kAlways, R_TRIMMED(Quote)}},
        {u"SourceFile", {When::kAlways, R_TEXT(SourceFile)}},
        {u"Directory", {When::kAlways, R_TEXT(Directory)}},
        {u"FileMask", {When::kAlways, R_TEXT(FilesMask)}},
        {u"FileUseMask", {When::kAlways, R_PAIR(UseFilesMask)}},
        {u"SearchInSubdirectories", {When::kAlways, R_PAIR(SearchInSubdirectories)}},
        {u"SourceTable", {When::kAlways, R_TEXT(Table)}},
        {u"SourceTables", {When::kAlways, R_TEXT(Tables)}},
        {u"SourceIsTable", {When::kAlways, R_PAIR(IsTable)}},
        {u"OdbcUseMask", {When::kAlways, R_PAIR(UseTablesMask)}},
        {u"OdbcMask", {When::kAlways, R_TEXT(TablesMask)}},
        {u"ShowSystemTables", {When::kAlways, R_PAIR(ShowSystemTables)}},
        {u"DisableBulkFetch", {When::kAlways, R_PAIR(DisableBulkFetch)}},
        {u"SelectStatement",
         {When::kAlways, [](const ScriptLine& l, Ctx& c) { c.selectLines << l.Text(); }}},
        {u"LineTerminator", {When::kAlways, R_TEXT(LineTerminator)}},
        {u"ReadAllData", {When::kAlways, R_PAIR(ReadAllData)}},
        {u"ReadAllTables", {When::kAlways, R_PAIR(ReadAllTables)}},
        {u"NoOfTablesToRead", {When::kAlways, R_INT(NoOfTablesToRead)}},
        {u"NoOfRecordsToRead", {When::kAlways, R_INT(NoOfRecordsToRead)}},
        {u"XMLTableTag", {When::kAlways, R_TEXT(XMLTableTag)}},
        {u"XMLRecordTag", {When::kAlways, R_TEXT(XMLRecordTag)}},
        {u"XMLTransformationType", {When::kAlways, R_INT(XMLTransformationType)}},
        {u"XMLTransformation",
         {When::kAlways,
          [](const ScriptLine& l, Ctx& c) {
              c.job.RConnection.XMLTransformation = UnEscapeString(l.Text());
          }}},
        {u"ADSource", {When::kAlways, R_INT(ADSource)}},
        {u"ADUseMask", {When::kAlways, R_PAIR(ADUseMask)}},
        {u"ADMask", {When::kAlways, R_TEXT(ADMask)}},
    });
    return table;
}

const Rules& TargetRules() {
    static const Rules table({
        {u"Delimiter", {When::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.Delimiter = l.Text(); }}},
        {u"Quote", {When::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.Quote = l.Text(); }}},
        {u"LineTerminator", {When::kAlways, R_TEXT(LineTerminator)}},
        {u"ExportFile",
         {When::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.ExportFile = l.Text(); }}},
        {u"ExportDirectory",
         {When::kAlways, [](const ScriptLine& l, Ctx& c) { c.job.ExportDirectory = l.Text(); }}},
    });
    return table;
}

#undef R_TEXT
#undef R_SECRET
#undef R_PAIR
#undef R_INT
#undef R_TRIMMED

// The lines from `from` up to (not including) the first line for which
// `stop` holds, without blank ones; returns the index of the stopping line.
qsizetype TakeSql(const QStringList& lines, qsizetype from, QStringList& into,
                  const std::function<bool(const QString&)>& stop) {
    qsizetype i = from;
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

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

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
    out.Add(u"LineTerminator", job.RConnection.LineTerminator);
    out.Add(u"ExportFile", job.ExportFile);
    out.Add(u"ExportDirectory", job.ExportDirectory);
    out.Section(u"SqlBefore");
    out.SqlLines(job.SqlBefore);
    out.Section(u"SqlAfter");
    out.SqlLines(job.SqlAfter);
    return out.Take();
}

void DecodeExport(const QStringList& lines, TExportJob& job, bool parseConnection) {
    Ctx c{job, parseConnection, {}};
    job.SqlBefore.clear();
    job.SqlAfter.clear();
    job.RConnection.SelectStatement.clear();
    enum class Section { kNone, kDatasource, kDatatarget };
    Section section = Section::kNone;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine line(lines[i]);
        if (line.IsEmpty()) {
            continue;
        }
        if (!line.HasKey()) {
            const QString name = line.Trimmed().toUpper();
            if (name == u"SQLBEFORE") {
                i = TakeSql(lines, i + 1, job.SqlBefore, script::IsSqlAfter) - 1;
                section = Section::kNone;
            } else if (name == u"SQLAFTER") {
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
        text = Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(kUtf8Mark.size()));
    } else if (bytes.startsWith(kUtf16LEMark)) {
        file.Encoding = TScriptFileEncoding::kUtf16LE;
        text = Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith(kUtf16BEMark)) {
        file.Encoding = TScriptFileEncoding::kUtf16BE;
        text = Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8(bytes);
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
    encoding = TScriptFileEncoding::kUtf8Bom;
    return kUtf8Mark + Encode(QStringConverter::Utf8, text);
}

TScriptFile LoadScriptFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw rtl::Exception(messages::ScriptFileUnreadable(fileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw rtl::Exception(messages::ScriptFileUnreadable(fileName, file.errorString()));
    }
    return DecodeScriptFile(bytes);
}

void SaveScriptFile(const QString& fileName, const QStringList& lines,
                    TScriptFileEncoding& encoding) {
    TScriptFileEncoding written = encoding;
    const QByteArray bytes = EncodeScriptFile(lines, written);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw rtl::Exception(messages::ScriptFileUnwritable(fileName, file.errorString()));
    }
    encoding = written;
}

}  // namespace kestrava::wizard
