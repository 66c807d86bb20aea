/*
 * Turns the settings of one import job into the text lines of its script. EncodeJobScript owns a
 * single line buffer and passes it by reference through the helpers, each of which only appends,
 * so the order of the calls is the order of the script. The source and target helpers hand a key
 * table and a callback to a shared key writer; the callback supplies the values that need a
 * keyword, a split or a field from outside the connection.
 */
#include "engine/script/job_script_writer.h"

#include <string_view>

#include "core/tools/text_tools.h"
#include "engine/script/connection_keys.h"
#include "engine/script/script_tokens.h"

namespace kestrava {

namespace {

using Lines = script::ScriptLines;

// The callback picks the value by key name, so a key that matches no branch gets no line from it.
// Filter, AbortOnError and WriteRejected come from the job content, not from the reader
// connection.
void WriteSource(const TJobScriptContent& c, Lines& out) {
    const TReaderConnection& r = c.RConnection;
    script::WriteConnectionKeys(script::SourceKeys(), r, script::kImportScript, out, [&](std::u16string_view key) {
        if (key == u"DataSourceType") {
            out.Add(u"DataSourceType", script::SourceKindKeyword(r.ConnectionType));
        } else if (key == u"SelectStatement") {
            if (r.SelectStatement.isEmpty()) {
                return;
            }
            // One line per line of the statement; its last line end adds none.
            QStringList select = r.SelectStatement.split(QStringLiteral("\r\n"));
            // "SELECT a\r\nFROM t\r\n" splits into three parts, the last one empty; dropping it
            // leaves two lines. Only one empty part goes, so further blank lines at the end stay,
            // and a lone "\n" does not split.
            if (select.last().isEmpty()) {
                select.removeLast();
            }
            for (const QString& line : select) {
                out.Add(u"SelectStatement", line);
            }
        } else if (key == u"Filter") {
            out.Add(u"Filter", c.Filter);
        } else if (key == u"AbortOnError") {
            out.Add(u"AbortOnError", c.AbortOnError);
        } else if (key == u"WriteRejected") {
            out.Add(u"WriteRejected", c.WriteRejected);
        }
    });
}

void WriteTarget(const TJobScriptContent& c, Lines& out) {
    const TWriterConnection& w = c.WConnection;
    script::WriteConnectionKeys(script::TargetKeys(), w, script::kImportScript, out,
                                [&](std::u16string_view key) {
                                    if (key == u"DataTargetType") {
                                        out.Add(u"DataTargetType",
                                                script::TargetKindKeyword(w.ConnectionType));
                                    } else if (key == u"RejectedDelimiter") {
                                        out.Add(u"RejectedDelimiter", c.RejectedDelimiter);
                                    } else if (key == u"RejectedQuote") {
                                        out.Add(u"RejectedQuote", c.RejectedQuote);
                                    }
                                });
    // Sets the target's keys apart from the first field block; each block then ends with its own
    // empty line.
    out.Add(QString());
}

void WriteFieldBlocks(const TJobScriptContent& c, Lines& out) {
    for (const TScriptFieldBlock& f : c.Fields) {
        out.Add(u"Field", f.Field);
        out.Add(u"Mapping", f.Mapping);
        out.Add(u"MappedTo", f.MappedTo);
        out.Add(u"Calculated", EscapeString(f.Expression));
        out.Add(u"Format", f.Format);
        out.Add(u"Default", f.Default);
        out.Add(u"IfNull", f.IfNull);
        out.Add(u"IfError", f.IfError);
        out.Add(u"Key", f.Key);
        out.Add(u"Notes", EscapeString(f.Notes));
        out.Add(QString());
    }
}

}  // namespace

QStringList EncodeJobScript(const TJobScriptContent& content) {
    Lines out;
    out.Add(u"Description", content.WConnection.Description);
    out.Add(QStringLiteral("Datasource"));
    out.Add(QString());
    WriteSource(content, out);
    out.Section(u"SourceFields");
    for (const TFieldMap& f : content.SourceFields) {
        // A field "Name" with positions 1 and 10 becomes ":Name=[1,10]".
        out.Add(u':' + f.FieldName + QStringLiteral("=[") + QString::number(f.StartPos) + u',' +
                QString::number(f.EndPos) + u']');
    }
    out.Section(u"DataTarget");
    WriteTarget(content, out);
    WriteFieldBlocks(content, out);
    out.Section(u"SqlBefore");
    out.SqlLines(content.SqlBefore);
    out.Section(u"SqlAfter");
    out.SqlLines(content.SqlAfter);
    return out.Take();
}

}  // namespace kestrava
