#include "engine/script/job_script_writer.h"

#include <string_view>

#include "core/tools/text_tools.h"
#include "engine/script/connection_keys.h"
#include "engine/script/script_secrets.h"
#include "engine/script/script_tokens.h"

namespace kestrava {

namespace {

using Lines = script::ScriptLines;

const char16_t* TransformationKeyword(TTransformationType type) {
    switch (type) {
        case TTransformationType::ttADD:
            return u"ADD";
        case TTransformationType::ttADDONLY:
            return u"ADDONLY";
        case TTransformationType::ttADDUPDATE:
            return u"ADDUPDATE";
        case TTransformationType::ttUPDATE:
            return u"UPDATE";
        case TTransformationType::ttDELETE:
            return u"DELETE";
    }
    return nullptr;
}

void WriteSource(const TJobScriptContent& c, Lines& out) {
    const TReaderConnection& r = c.RConnection;
    script::WriteSourceKeys(r, script::kImportScript, out, [&](std::u16string_view key) {
        if (key == u"DataSourceType") {
            out.Add(u"DataSourceType", script::SourceKindKeyword(r.ConnectionType));
        } else if (key == u"OdbcDsnName") {
            out.Add(u"OdbcDsnName", r.Server);
        } else if (key == u"SelectStatement") {
            if (r.SelectStatement.isEmpty()) {
                return;
            }
            // One line per line of the statement; its last line end adds none.
            QStringList select = r.SelectStatement.split(QStringLiteral("\r\n"));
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
    out.Add(u"DataTargetType", script::TargetKindKeyword(w.ConnectionType));
    out.Add(u"TargetConnectionID", w.ConnectionID);
    out.Add(u"Server", w.ServerName);
    out.Add(u"Database", w.Database);
    out.Secret(u"Password", w.Password);
    out.Add(u"UserName", w.UserName);
    out.Add(u"Port", w.Port);
    out.Add(u"TargetTable", w.TargetTable);
    out.Add(u"Client_id", w.Client_id);
    out.Secret(u"Client_Secret", w.Client_Secret);
    out.Secret(u"Security_Token", w.Security_Token);
    out.Add(u"Environment", w.Environment);
    if (const char16_t* type = TransformationKeyword(w.TransformationType)) {
        out.Add(u"TransformationType", QString::fromUtf16(type));
    }
    out.Add(u"RejectedDelimiter", c.RejectedDelimiter);
    out.Add(u"RejectedQuote", c.RejectedQuote);
    out.Add(u"UseOracleDirectPath", w.USEDpl);
    out.Add(u"CommitData", w.CommitData);
    out.Add(u"FireTriggers", w.FireTriggers);
    out.Add(u"KeepIdentity", w.KeepIdentity);
    out.Add(u"KeepNulls", w.KeepNulls);
    out.Add(u"CheckConstraints", w.CheckConstraints);
    out.Add(u"BatchSize", w.BatchSize);
    out.Add(u"SQL_SEPARATOR", w.SQL_SEPARATOR);
    out.Add(u"Compress", w.Compress);
    out.Add(u"UseUnicode", w.UseUnicode);
    out.Add(u"TextMode", w.TextMode);
    out.Add(u"USESSL", w.TLS == 1);
    out.Add(u"SSLCACert", w.SSLCACert);
    out.Add(u"SSLCert", w.SSLCert);
    out.Add(u"SSLKey", w.SSLKey);
    out.Add(u"BDEDriver", w.BDEDriver);
    out.Add(u"BDEParameters", w.BDEParameters);
    out.Add(u"UseUserDefinedSQL", w.UseUserDefinedSQL);
    out.Add(u"SqlInsert", EscapeString(w.SqlInsert));
    out.Add(u"SqlUpdate", EscapeString(w.SqlUpdate));
    out.Add(u"SqlDelete", EscapeString(w.SqlDelete));
    out.Add(u"SqlCount", EscapeString(w.SqlCount));
    out.Add(u"TargetObjectType", w.TableType == TTargetTableType::ttStoredProcedure
                                     ? QStringLiteral("Procedure")
                                     : QStringLiteral("Table"));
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
