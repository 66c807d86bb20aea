#include <algorithm>

#include "reader/data_reader.h"
#include "reader/sources/services/service_sources.h"

namespace kestrava::services_source {

namespace {

// Progress and the report interval while a service delivers its records.
constexpr std::int32_t kServiceUpdateInterval = 20;

// A name as layouts and records are compared: upper case, without the
// brackets the Salesforce client puts around its row names.
QString KeyOf(const QString& name) {
    QString key = name.toUpper();
    if (key.size() >= 2 && key.startsWith(u'[') && key.endsWith(u']')) {
        key = key.mid(1, key.size() - 2);
    }
    return key;
}

void SetField(TDataReader& reader, int i, const QString& name, const QString& dataType,
              std::int32_t length) {
    TTrValue& v = reader.Row()[size_t(i)];
    v.FieldID = i + 1;
    v.FieldName = name;
    v.ValueIsNull = false;
    reader.SourceFields()[size_t(i)].FieldName = name;
    TODBCFieldDesc& d = reader.FieldDescs[size_t(i)];
    d = TODBCFieldDesc();
    d.FieldNo = i + 1;
    d.FieldName = name;
    d.DataType = dataType;
    d.Length = length;
    d.Size = length;
}

}  // namespace

void TServiceRecords::SetTableLayout(TDataReader& reader, const TZUBFieldDefs& defs) {
    reader.SetFieldCount(std::int32_t(defs.size()));
    FPositions.clear();
    for (int i = 0; i < int(defs.size()); ++i) {
        const TZUBFieldDef& def = defs[size_t(i)];
        SetField(reader, i, def.FieldName.toUpper(), def.DataType, def.Length);
        FPositions.insert(KeyOf(def.FieldName), i);
    }
}

void TServiceRecords::SetQueryLayout(TDataReader& reader, const TTrValues& record) {
    reader.SetFieldCount(std::int32_t(record.size()));
    FPositions.clear();
    for (int i = 0; i < int(record.size()); ++i) {
        SetField(reader, i, record[size_t(i)].FieldName.toUpper(), QStringLiteral("WIDESTRING"),
                 20);
        FPositions.insert(KeyOf(record[size_t(i)].FieldName), i);
    }
}

void TServiceRecords::SetSearchLayout(TDataReader& reader, const TZUBFieldDefs& defs) {
    reader.SetFieldCount(std::int32_t(defs.size()));
    FPositions.clear();
    for (int i = 0; i < int(defs.size()); ++i) {
        const TZUBFieldDef& def = defs[size_t(i)];
        SetField(reader, i, def.FieldName, def.DataType, 20);
        FPositions.insert(KeyOf(def.FieldName), i);
    }
}

void TServiceRecords::PutOnRow(TDataReader& reader, const TTrValues& record) const {
    TTrValues& row = reader.Row();
    for (TTrValue& v : row) {
        v.StrValue.clear();
        v.ValueIsNull = true;
    }
    for (const TTrValue& v : record) {
        const int at = PositionOf(v.FieldName);
        if (at >= 0 && at < int(row.size())) {
            row[size_t(at)].StrValue = v.StrValue;
            row[size_t(at)].ValueIsNull = v.ValueIsNull;
        }
    }
}

int TServiceRecords::PositionOf(const QString& name) const {
    const QString key = KeyOf(name);
    if (const auto it = FPositions.constFind(key); it != FPositions.cend()) {
        return *it;
    }
    // A table's records name their fields after the object ("ACCOUNT.NAME"),
    // its definitions without it.
    const qsizetype dot = key.indexOf(u'.');
    if (dot >= 0) {
        if (const auto it = FPositions.constFind(key.mid(dot + 1)); it != FPositions.cend()) {
            return *it;
        }
    }
    return -1;
}

void TServiceRecords::SetMax(TDataReader& reader, std::int64_t records, bool totalKnown) const {
    // The records skipped as header lines are not delivered, so the last
    // delivered record is the one at Max.
    const std::int64_t skipped = std::max<std::int64_t>(reader.Connection().HeaderLines, 1) - 1;
    const std::int64_t delivered = std::max<std::int64_t>(records - skipped, 0);
    if (totalKnown) {
        reader.SetRecordCount(delivered);
    } else {
        reader.SetProgressMax(delivered);
    }
}

void TServiceRecords::Record(TDataReader& reader, const TTrValues& record, bool& Abort,
                             std::int64_t recNo, std::int64_t records, bool totalKnown) {
    const TReaderConnection& c = reader.Connection();
    if (recNo == 1) {
        if (!c.IsTable) {
            SetQueryLayout(reader, record);
        }
        reader.SetFirstRecordInFile();
        SetMax(reader, records, totalKnown);
        reader.LogRecordCount(reader.StatusInfo().Max);
        reader.SetUpdateFrequency(kServiceUpdateInterval);
    } else {
        // A further page may have told how many records there are.
        SetMax(reader, records, totalKnown);
    }
    Abort = reader.AbortExecution;
    if (recNo < std::int64_t(c.HeaderLines)) {
        return;
    }
    PutOnRow(reader, record);
    reader.ProcessRecord();
    reader.SetPosition(reader.CurRecNo());
    // A stop asked for by the consumer of this record ends the delivery now.
    Abort = reader.AbortExecution;
    if (!Abort && !c.ReadAllData && reader.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
        reader.LogRecordLimit(c.NoOfRecordsToRead);
        Abort = true;
    }
}

}  // namespace kestrava::services_source
