// The row layout the event-log and RSS sources share: every field a wide
// string of length 20.
#pragma once

#include <QString>
#include <span>

namespace kestrava {

class TDataReader;

// Sizes the row to `names` and lays it out: field N gets FieldID and FieldNo
// N, its name, DataType "WIDESTRING", Length 20, precision and scale 0, a
// source field of its name and the null flag off.
void DefineWideFields(TDataReader& reader, std::span<const QString> names);

}  // namespace kestrava
