// Reading of the import job script: the Datasource, SourceFields, DataTarget,
// SqlBefore and SqlAfter sections and, later at the job's start, the field
// blocks of the target fields.
//
// A key line is matched by its key alone: the text before the line's first
// "=", after the line's leading blanks, compared without regard to case.
// A value is the whole text after that "="; nothing is cut. A script must
// mean what it says: an enumeration, kind or Boolean text that is not one of
// its values, or a number that is not a whole number of its range, refuses
// the script; a key or section the reader does not know, a second block for
// one field and a block line out of its place are read past with a warning.
//
// Threading: plain functions over values; no shared state.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/field_defs.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "core/writer_connection.h"

namespace kestrava {

// One field block: the target field it names and what its lines set. An
// attribute whose line is missing or out of its place is not set.
struct TFieldBlock {
    QString FieldName;   // as written
    qsizetype Line = 0;  // of its "Field=" line, counted from 1
    std::optional<TFieldMapingType> MappingType;
    std::optional<QString> MappedTo;
    std::optional<QString> Expression;
    std::optional<QString> Format;
    std::optional<QString> Default;
    std::optional<TIfNull> IfNull;
    std::optional<TOnErrorType> IfError;
    std::optional<bool> Key;
};

// What a job script sets. The connection records are read and written in
// place: fields that no line sets keep the values they had, apart from the
// defaults that DecodeJobScript resets.
struct TJobScript {
    TReaderConnection RConnection;
    TWriterConnection WConnection;
    TFieldMaps SourceFields;
    QString Filter;
    bool WriteRejected = false;
    bool AbortOnError = false;
    // The SQL texts' lines, blank lines inside kept: with an empty
    // SQL_SEPARATOR a blank line ends a statement.
    QStringList SqlBefore;
    QStringList SqlAfter;
    // The first block of each field, in the order of the script.
    std::vector<TFieldBlock> FieldBlocks;
    // What the reader read past, each naming its line.
    QStringList Warnings;
};

// Decodes `script` into `job`. With `parseConnection` the connection lines
// (server, database, credentials, client options) are read too and both
// connection kinds start at none; without it only the job's own settings and
// the kinds are read.
//
// A field block in the DataTarget section is a "Field=" line and the lines
// after it, each at its fixed place (Mapping, MappedTo, Calculated, Format,
// Default, IfNull, IfError, Key, Notes); an empty line, a section line, the
// next "Field=" line or a target setting ends a block written short.
//
// Throws EngineError "Job script line N: ..." naming the key and the value
// when an integer value is not a whole number in the range of its field (or
// of its enumeration), an enumeration, kind or Boolean text is not one of its
// values, a source field line is malformed, or the script ends inside a field
// block; `job` is then partly updated and must not be used for a run.
void DecodeJobScript(const QStringList& script, bool parseConnection, TJobScript& job);

// The block of `name` (without regard to case); null when it has none.
const TFieldBlock* FindFieldBlock(const TJobScript& job, const QString& name);

// Gives `field` what the block of `field.FieldName` sets; the attributes the
// block does not set keep their values. Returns false when the field has no
// block.
bool DecodeFieldBlock(const TJobScript& job, TZUBFieldDef& field);

}  // namespace kestrava
