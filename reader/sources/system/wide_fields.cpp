/*
 * Lays out a row of equal fields: the count is set first, then each name is defined under its
 * 1-based number and described at its 0-based index.
 */
#include "reader/sources/system/wide_fields.h"

#include "reader/data_reader.h"

namespace kestrava {

void DefineWideFields(TDataReader& reader, std::span<const QString> names) {
    reader.SetFieldCount(static_cast<std::int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        reader.DefineField(static_cast<std::int32_t>(i) + 1, names[i],
                           QStringLiteral("WIDESTRING"));
        TODBCFieldDesc& d = reader.FieldDescs[i];
        d.Length = 20;
        d.Precision = 0;
        d.Scale = 0;
    }
}

}  // namespace kestrava
