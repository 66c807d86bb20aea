/*
 * Delivers the rows of a Slemma data source to the reader. The client is one process-wide module,
 * so both the read and the field estimate hold its mutex while they hand over credentials, make
 * their request and use the results stored in it. A read fetches the data first, lays out the
 * fields, then passes the rows on one by one.
 */
#include "core/tools/text_tools.h"
#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/formats/format_sources.h"
#include "reader/sources/services/service_sources.h"
#include "services/slemma/slemma_rest_dm.h"

namespace kestrava {

namespace {

void HandCredentials(TSlemmaRestDM& module, const TReaderConnection& c) {
    module.App_ID = c.Client_id;
    module.Client_Secret = c.Client_Secret;
    module.Permanent_Token = c.Security_Token;
}

void SetUpSlemmaFields(TDataReader& reader, const TZUBFieldDefs& defs) {
    const int n = int(defs.size());
    reader.SetFieldCount(n);
    TFieldMaps& fields = reader.SourceFields();
    for (int i = 0; i < n; ++i) {
        const QString name = defs[size_t(i)].FieldName;
        // The row and the source field take the unique name, while the field description keeps the
        // name the service gave.
        const QString unique = GetUniqueFieldName(fields, i, name);
        fields[size_t(i)].FieldName = unique;
        fields[size_t(i)].Length = 20;
        TTrValue& v = reader.Row()[size_t(i)];
        v.FieldID = i + 1;
        v.FieldName = unique;
        TODBCFieldDesc& d = reader.FieldDescs[size_t(i)];
        d = TODBCFieldDesc();
        d.FieldNo = i + 1;
        d.FieldName = name;
        d.DataType = defs[size_t(i)].DataType;
        d.Length = 20;
        d.Size = 20;
    }
}

}  // namespace

void TSlemmaRowReader::ReadSlemma(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    reader.WriteToLog(ReaderMessages::kInformation, QStringLiteral("Datasource Name: ") + c.Table);
    TSlemmaRestDM& module = SlemmaModule();
    // Held to the end of the read, because the loop below walks module.Data in place and another
    // reader's request could replace it.
    const std::lock_guard lock(module.Mutex());
    HandCredentials(module, c);
    module.GetData(c.Table);
    SetUpSlemmaFields(reader, module.Fields);
    const TFieldMaps& fields = reader.SourceFields();
    for (const TTrValues& row : module.Data) {
        TTrValues& out = reader.Row();
        for (std::size_t i = 0; i < out.size(); ++i) {
            // A row may be shorter than the layout: with three fields and two values, the third
            // becomes an empty null. Values past the layout are ignored.
            const bool have = i < row.size();
            out[i].StrValue = have ? row[i].StrValue : QString();
            out[i].ValueIsNull = !have || row[i].ValueIsNull;
            out[i].FieldName = fields[i].FieldName;
        }
        reader.ProcessRecord();
        reader.SetPosition(reader.CurRecNo());
        if (formats_source::EndsAfterRecord(reader)) {
            break;
        }
    }
}

int TSlemmaRowReader::EstimateFields(TDataReader& reader) {
    TSlemmaRestDM& module = SlemmaModule();
    const std::lock_guard lock(module.Mutex());
    HandCredentials(module, reader.Connection());
    module.GetSchemaInfo(reader.Connection().Table);
    return int(module.Fields.size());
}

void RegisterSlemmaRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::Slemma, [] { return std::make_unique<TSlemmaRowReader>(); });
}

}  // namespace kestrava
