/*
 * Lays out a reader's row from field names that share one type, then fills it record by record;
 * Define has to run before Put, which matches values to fields by position alone.
 */
#include "reader/sources/fixed_fields.h"

#include "reader/data_reader.h"

namespace kestrava {

void TFixedFields::Define(TDataReader& reader, std::span<const QString> names,
                          const QString& typeText, int length) {
    reader.SetFieldCount(std::int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        reader.DefineField(std::int32_t(i + 1), names[i], typeText);
        if (length >= 0) {
            TODBCFieldDesc& d = reader.FieldDescs[i];
            d.Length = length;
            d.Precision = 0;
            d.Scale = 0;
        }
    }
    reader.BindSourceFields();
}

void TFixedFields::Put(TDataReader& reader, std::span<const QString> values) const {
    TTrValues& row = reader.Row();
    // The shorter side ends the loop: surplus values are dropped, and fields without one keep what
    // they held.
    for (size_t i = 0; i < values.size() && i < row.size(); ++i) {
        row[i].StrValue = values[i];
        row[i].ValueIsNull = false;
    }
}

}  // namespace kestrava
