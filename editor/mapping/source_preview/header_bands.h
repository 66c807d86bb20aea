// The source preview's header bands as values: band 0 (the target fields
// mapped to a source field), the source field names in their bracketed form,
// and the naming commands over the buffered records.
//
// Threading: plain functions over values.
#pragma once

#include <QString>

#include "core/field_defs.h"
#include "core/rows.h"

namespace kestrava::editor {

// The upper-cased FieldName of every definition mapped ("Mapped To") to
// source field `index` (from 0; names compared upper-cased), each followed by
// a blank; empty for an index outside `sourceFields`.
QString GetMappedTargets(const TZUBFieldDefs& defs, const TFieldMaps& sourceFields, int index);

// `name` enclosed in "[" and "]" unless it has them; an empty name becomes
// "[F" + (index + 1) + "]".
QString BracketedFieldName(const QString& name, int index);
void BracketFieldNames(TFieldMaps& fields);
// Only the empty names become "[F" + (index + 1) + "]": the names a script or
// the user gave stay as written, since the mappings and expressions name the
// fields so.
void NameUnnamedFields(TFieldMaps& fields);

// Names fields 1.. from buffered record `line` (from 0) as long as the record
// has a value for them: the value upper-cased in brackets, "[F<c>]" for an
// empty one. False (nothing changed) when `line` is not a buffered record.
bool NameFieldsFromRecord(TFieldMaps& fields, const TTrValuesA& buffer, int line);

// "[F1]", "[F2]", ... for every field.
void NumberFieldNames(TFieldMaps& fields);

}  // namespace kestrava::editor
