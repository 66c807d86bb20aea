/*
 * Builds the band-0 text of a source field and rewrites source field names in place. The lookup
 * compares names regardless of case, and the naming functions share one numbered form, so an
 * unnamed first field becomes [F1] whichever of them runs.
 */
#include "editor/mapping/source_preview/header_bands.h"

#include <algorithm>

#include "core/tools/text_tools.h"

namespace kestrava::editor {

namespace {

QString NumberedName(int column) {
    return QStringLiteral("[F%1]").arg(column);
}

}  // namespace

QString GetMappedTargets(const TZUBFieldDefs& defs, const TFieldMaps& sourceFields, int index) {
    if (index < 0 || index >= static_cast<int>(sourceFields.size())) {
        return {};
    }
    const QString source = sourceFields[index].FieldName.toUpper();
    QString text;
    for (const TZUBFieldDef& d : defs) {
        // Several targets may map to one source, so the search goes on after a match; targets Id
        // and Key give "ID KEY " with its trailing blank.
        if (d.MappingType == TFieldMapingType::fmtMappedTo && d.MappedTo.toUpper() == source) {
            text += d.FieldName.toUpper() + u' ';
        }
    }
    return text;
}

QString BracketedFieldName(const QString& name, int index) {
    return name.isEmpty() ? NumberedName(index + 1) : AddBrackets(name);
}

void BracketFieldNames(TFieldMaps& fields) {
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        fields[i].FieldName = BracketedFieldName(fields[i].FieldName, i);
    }
}

void NameUnnamedFields(TFieldMaps& fields) {
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        if (fields[i].FieldName.isEmpty())
            fields[i].FieldName = NumberedName(i + 1);
    }
}

bool NameFieldsFromRecord(TFieldMaps& fields, const TTrValuesA& buffer, int line) {
    if (line < 0 || line >= static_cast<int>(buffer.size())) {
        return false;
    }
    const TTrValues& record = buffer[line];
    // The shorter list sets the bound: with 5 fields and a record of 3 values, fields 4 and 5 keep
    // the names they had.
    const int n = static_cast<int>(std::min(fields.size(), record.size()));
    for (int c = 1; c <= n; ++c) {
        const QString value = record[c - 1].StrValue;
        fields[c - 1].FieldName = value.isEmpty() ? NumberedName(c) : AddBrackets(value.toUpper());
    }
    return true;
}

void NumberFieldNames(TFieldMaps& fields) {
    for (int c = 1; c <= static_cast<int>(fields.size()); ++c) {
        fields[c - 1].FieldName = NumberedName(c);
    }
}

}  // namespace kestrava::editor
