#include "reader/sources/fixed_fields.h"

#include "reader/data_reader.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace {

QString Key(const QString& name) {
    QString key = name.trimmed();
    if (key.size() >= 2 && key.startsWith(u'[') && key.endsWith(u']')) {
        key = key.mid(1, key.size() - 2);
    }
    return key.toUpper();
}

}  // namespace

void TFixedFields::Define(TDataReader& reader, std::span<const QString> names,
                          const QString& typeText, int length) {
    QStringList listed;
    if (reader.SourceFieldsListed()) {
        for (const TFieldMap& f : reader.SourceFields()) {
            listed << f.FieldName;
        }
    }
    FShown.clear();
    QStringList shownNames;
    if (listed.isEmpty()) {
        for (size_t i = 0; i < names.size(); ++i) {
            FShown.push_back(int(i));
            shownNames << names[i];
        }
    } else {
        for (const QString& name : listed) {
            int found = -1;
            for (size_t i = 0; i < names.size() && found < 0; ++i) {
                if (Key(names[i]) == Key(name)) {
                    found = int(i);
                }
            }
            if (found < 0) {
                reader.WriteToLog(ReaderMessages::kWarning,
                                  ReaderMessages::NoSuchSourceField(name));
            }
            FShown.push_back(found);
            shownNames << (found < 0 ? name : names[size_t(found)]);
        }
    }
    reader.SetFieldCount(std::int32_t(FShown.size()));
    for (qsizetype i = 0; i < shownNames.size(); ++i) {
        reader.DefineField(std::int32_t(i + 1), shownNames[i], typeText);
        if (length >= 0) {
            TODBCFieldDesc& d = reader.FieldDescs[size_t(i)];
            d.Length = length;
            d.Precision = 0;
            d.Scale = 0;
        }
    }
}

int TFixedFields::PositionOf(int field) const {
    for (size_t i = 0; i < FShown.size(); ++i) {
        if (FShown[i] == field) {
            return int(i);
        }
    }
    return -1;
}

void TFixedFields::Put(TDataReader& reader, std::span<const QString> values) const {
    TTrValues& row = reader.Row();
    for (size_t i = 0; i < FShown.size() && i < row.size(); ++i) {
        const int field = FShown[i];
        const bool has = field >= 0 && size_t(field) < values.size();
        row[i].StrValue = has ? values[size_t(field)] : QString();
        row[i].ValueIsNull = !has;
    }
}

}  // namespace kestrava
