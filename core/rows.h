// Source fields and source records: TFieldMap describes one source field,
// TTrValue holds one value of a record, TTrValues one record (one element per
// source field, in TFieldMaps order).
//
// Plain values; copies are independent. Thread safety: as any value type.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace kestrava {

// One source field.
struct TFieldMap {
    QString FieldName;  // unique within its list
    QString Value;      // value in the record shown or read last
    // Fixed-width positions, counted in characters from 1, inclusive.
    std::int32_t StartPos = 0;
    std::int32_t EndPos = 0;
    std::int32_t Length = 0;
    bool Visible = false;  // shown in the editor's grids

    friend bool operator==(const TFieldMap&, const TFieldMap&) = default;
};

using TFieldMaps = std::vector<TFieldMap>;

// One value of a source record.
struct TTrValue {
    std::int32_t FieldID = 0;  // index of the source field
    QString FieldName;
    QString StrValue;
    bool ValueIsNull = false;

    friend bool operator==(const TTrValue&, const TTrValue&) = default;
};

// One source record.
using TTrValues = std::vector<TTrValue>;
// Several records.
using TTrValuesA = std::vector<TTrValues>;

}  // namespace kestrava
