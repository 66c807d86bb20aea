// The mapping editor's job script: EncodeScript writes the editor's state and
// its field list into the script's lines; DecodeScript reads a script into
// the state (the field blocks stay in the script text, FindFieldBlock reads
// them when the field list is refreshed).
//
// The editor's reader splits lines with the engine's tokenizer and matches
// keys exactly, as the import reader does. Where it differs from that
// reader: it also reads "Description=" (in any section), "QueueName=",
// "Directory=", "ShowSystemTables=", "XMLIgnoreTags=", "ADSource=",
// "ADUseMask=", "ADMask=", "TextMode=" and the blocks' "Notes="; it reads
// the source's connection keys also for event-log sources without
// ParseConnection; it reads every source kind the writer writes; it keeps the
// rejected-records delimiter and quote as its own options; it resets
// CommitData and UseQueryAll but not UseUserDefinedSQL, Tables or
// FileEncoding; it sizes the preview's columns from the SourceFields lines
// instead of keeping their positions; and a field's last block wins.
// A flag, kind or transformation text that is none of its values leaves its
// field as it was.
//
// Threading: plain functions over values.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/kinds.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "core/writer_connection.h"
#include "editor/mapping/fields_list.h"

namespace kestrava::editor {

// The editor's state that the script carries, apart from the field list.
struct TImpEdState {
    TReaderConnection RConnection;
    TWriterConnection WConnection;
    QString Filter;
    bool AbortOnError = false;
    bool WriteRejected = false;
    QString RejectedDelimeter;
    QString RejectedQualifier;
    // Read the connection keys of the script (server, database, logon).
    bool ParseConnection = false;
    // The source fields; their names only, positions come from the widths.
    TFieldMaps SourceFields;
    // Widths in pixels of the preview grid's data columns (column 1 first).
    std::vector<int> ColumnWidths;
    QStringList SqlBefore;
    QStringList SqlAfter;
};

// The source record with the defaults filled in that the editor writes: an
// empty delimiter or quote becomes a single blank, a FirstField, Blocks or
// BlockLength of 0 becomes 1.
TReaderConnection RConnectionWithDefaults(const TReaderConnection& r);

// The source fields with the positions of the preview's columns: one per
// data column, named after the source field of its place (empty past the
// end of the list).
TFieldMaps SourcePositions(const TImpEdState& state);

// Writes the script of `state` with one field block per row of `rows`, in
// their order. Throws EngineError when a secret cannot be protected.
QStringList EncodeScript(const TImpEdState& state, const std::vector<TFieldRow>& rows);

// Reads `lines` into `state`. Throws EngineError naming the line and the key
// when an integer value is not a whole number (of its enumeration's range)
// or a SourceFields line is malformed; `state` is then partly read.
void DecodeScript(const QStringList& lines, TImpEdState& state);

// A field's mapping as its block in the script gives it.
struct TFieldBlockValues {
    TFieldMapingType MappingType = TFieldMapingType::fmtNotMapped;
    QString MappedTo;
    QString Expression;  // still escaped
    QString Format;
    QString Default;
    TIfNull IfNull = TIfNull::inIgnore;
    TOnErrorType IfError = TOnErrorType::oeSetToNull;
    bool Key = false;
    QString Notes;  // unescaped
};

// The block of `fieldName` (names compared upper-cased) in `lines`; each
// line at its place after the "Field=" line counts only when it has that
// place's key. The last block of a field wins; a field without a block gets
// the defaults. The SQL lines hold no blocks.
TFieldBlockValues FindFieldBlock(const QStringList& lines, const QString& fieldName);

}  // namespace kestrava::editor
