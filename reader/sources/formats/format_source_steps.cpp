// The steps the QVX, QVD and Clarion sources share.
#include <QFileInfo>

#include "core/tools/text_tools.h"
#include "reader/data_reader.h"
#include "reader/sources/formats/format_sources.h"
#include "reader/sources/formats/source_messages.h"

namespace kestrava {

namespace formats_source {

// Row, SourceFields and FieldDescs are indexed by i without a bounds check, so the caller sets the
// field count first and calls this for rising i.
void SetUpFileField(TDataReader& reader, int i, const QString& name, const QString& typeName) {
    TFieldMaps& fields = reader.SourceFields();
    // Two fields both called Region become [Region] and [Region_2]; with KeepFieldNames both stay
    // Region.
    const QString named =
        reader.KeepFieldNames ? name : GetUniqueFieldName(fields, i, AddBrackets(name));
    TTrValue& v = reader.Row()[static_cast<size_t>(i)];
    v.FieldID = i;
    v.FieldName = named;
    v.ValueIsNull = false;
    fields[static_cast<size_t>(i)].FieldName = named;
    TODBCFieldDesc& d = reader.FieldDescs[static_cast<size_t>(i)];
    // FieldNo counts from 1, FieldID above from 0.
    d.FieldNo = i + 1;
    d.FieldName = named;
    d.DataType = typeName;
    d.Length = 20;
    d.Precision = 0;
    d.Scale = 0;
}

bool SourceFileIsThere(TDataReader& reader, const QString& file) {
    if (QFileInfo(file).isFile()) {
        return true;
    }
    reader.LogSourceOpenError(SourceMessages::kFileNotFound);
    return false;
}

bool EndsAfterRecord(TDataReader& reader) {
    if (reader.AbortExecution) {
        return true;
    }
    const TReaderConnection& c = reader.Connection();
    // The test comes after a record was handed on, so a limit of 2 stops at CurRecNo 2, and a
    // limit of 0 still lets one record through.
    if (!c.ReadAllData && reader.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
        reader.LogRecordLimit(c.NoOfRecordsToRead);
        return true;
    }
    return false;
}

}  // namespace formats_source

}  // namespace kestrava
