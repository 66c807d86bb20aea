// Reading of the import job script: the Datasource, SourceFields, DataTarget,
// SqlBefore and SqlAfter sections and, later at the job's start, the field
// blocks of the target fields.
//
// A key line is matched by its key alone: the text before the line's first
// "=", after the line's leading blanks, compared without regard to case.
// A value is the whole text after that "="; nothing is cut. Keys the reader
// does not know are ignored.
//
// Threading: plain functions over values; no shared state.
#pragma once

#include <QString>
#include <QStringList>

#include "core/field_defs.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "core/writer_connection.h"

namespace kestrava {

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
    QStringList SqlBefore;
    QStringList SqlAfter;
    // The script as decoded; the field blocks are read from it.
    QStringList Script;
};

// Decodes `script` into `job`. With `parseConnection` the connection lines
// (server, database, credentials, client options) are read too and both
// connection kinds start at none; without it only the job's own settings and
// the kinds are read.
//
// Throws rtl::ConvertError when an integer value is not a whole number in
// the range of its field (or of its enumeration), and EngineError when a
// source field line is malformed; `job` is then partly updated and must not
// be used for a run.
void DecodeJobScript(const QStringList& script, bool parseConnection, TJobScript& job);

// Reads the block of the target field `field.FieldName` from `script`: the
// first line that reads "Field=" + the name (without regard to case and
// surrounding blanks) and the eight lines after it, each at its fixed place
// (Mapping, MappedTo, Calculated, Format, Default, IfNull, IfError, Key). A
// line that does not carry its key, or lies beyond the end of a block cut
// short, leaves that attribute as it was. Returns false when the field has
// no block.
bool DecodeFieldBlock(const QStringList& script, TZUBFieldDef& field);

}  // namespace kestrava
