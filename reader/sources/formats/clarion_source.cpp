/*
 * Reads a Clarion table record by record into the reader's row. ReadClarionTable opens the data
 * set, reports the number of live records, lays out the fields from the table's definitions and
 * hands each record that is not deleted to ReadClarionRecord. The row reader owns the data set and
 * passes it to each read, and the registry makes row readers through the factory registered at the
 * end.
 */
#include <algorithm>

#include "core/tools/text_tools.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "reader/formats/clarion/clarion_data_set.h"
#include "reader/reader_messages.h"
#include "reader/sources/formats/format_sources.h"

namespace kestrava {

namespace {

// "TStringField" gives "STRING": without the first letter and the first
// "Field", upper-cased.
QString DataTypeOf(const TClarionFieldDef& f) {
    QString name = f.ClassName().mid(1);
    name.remove(name.indexOf(QLatin1StringView("Field")), 5);
    return name.toUpper();
}

void SetUpClarionFields(TDataReader& reader, const TClarionDataSet& ds) {
    const int n = ds.FieldCount();
    reader.SetFieldCount(n);
    TFieldMaps& fields = reader.SourceFields();
    for (int i = 0; i < n; ++i) {
        const TClarionFieldDef& def = ds.FieldDefs()[size_t(i)];
        // A field "id" becomes "[ID]" unless KeepFieldNames is set. The name is compared with
        // those already given, so fields[i] has to be filled in before the next turn of the loop.
        const QString named = reader.KeepFieldNames
                                  ? def.Name
                                  : GetUniqueFieldName(fields, i, AddBrackets(def.Name.toUpper()));
        reader.Row()[size_t(i)].FieldID = i;
        reader.Row()[size_t(i)].FieldName = named;
        fields[size_t(i)].FieldName = named;
        TODBCFieldDesc& d = reader.FieldDescs[size_t(i)];
        d.FieldNo = i + 1;
        d.FieldName = named;
        d.DataType = DataTypeOf(def);
        d.Length = def.Size;
        d.Size = def.Size;
        d.Precision = def.Precision;
        d.Scale = 0;
        // For a field with a precision, Size means the decimals: Precision 7 and Size 2 give
        // Length and Size 7 and Scale 2.
        if (def.Precision != 0) {
            d.Scale = def.Size;
            d.Size = def.Precision;
            d.Length = def.Precision;
        }
        d.Mandatory = def.Required;
    }
}

}  // namespace

void ReadClarionRecord(TDataReader& reader, const TClarionDataSet& ds) {
    TTrValues& row = reader.Row();
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TTrValue& v = row[size_t(i)];
        ds.FieldText(i, v.StrValue);
        // Null is judged by the text alone, so a number 0 shown as "0" remains a value.
        v.ValueIsNull = v.StrValue.isEmpty();
    }
    reader.ProcessRecord();
    reader.SetPosition(reader.CurRecNo() + 1);
}

void ReadClarionTable(TDataReader& reader, TClarionDataSet& ds) {
    reader.ResetCounters();
    const TReaderConnection& c = reader.Connection();
    QString folder = c.Directory;
    // "/data" and "A.DAT" give "/data/A.DAT". An empty folder gets no slash, which would turn a
    // relative name into one under the root.
    if (!folder.isEmpty() && !folder.endsWith(u'/')) {
        folder += u'/';
    }
    ds.TableName = folder + c.Table;
    ds.Password = c.Password;
    try {
        ds.Open();
    } catch (const rtl::Exception& e) {
        reader.ResetArrays();
        reader.WriteToLog(ReaderMessages::kError, e.message());
        // Set before the exception goes on, so that Cancel() is already true for whoever catches
        // it.
        reader.AbortExecution = true;
        throw;
    }
    // Closes the table on each way out from here: the end of the records, the break, or an
    // exception from a record step.
    struct TClose {
        TClarionDataSet& ds;
        ~TClose() { ds.Close(); }
    } close{ds};
    // Deleted records are not read, nor counted.
    const std::int64_t count = std::max(ds.RecordCount() - ds.DeletedRecordCount(), 0);
    reader.SetProgressMax(count);
    reader.LogRecordCount(count);
    SetUpClarionFields(reader, ds);
    reader.SetFirstRecordInFile();
    for (; !ds.Eof(); ds.Next()) {
        if (ds.IsRecordDeleted()) {
            continue;
        }
        ReadClarionRecord(reader, ds);
        // Asked after the record has been processed, so the record that reaches a limit is still
        // delivered.
        if (formats_source::EndsAfterRecord(reader)) {
            break;
        }
    }
}

namespace {

class TClarionRowReader : public TRowReader {
  public:
    TClarionRowReader() {
        FSDS.SetBlobToCache(true);
        // A source is only read, so a table that may not be written opens.
        FSDS.SetReadOnly(true);
    }
    void Read(TDataReader& reader) override { ReadClarionTable(reader, FSDS); }
    void Disconnect(TDataReader&) override { FSDS.Close(); }

  private:
    TClarionDataSet FSDS;
};

}  // namespace

void RegisterClarionRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::Clarion, [] { return std::make_unique<TClarionRowReader>(); });
}

}  // namespace kestrava
