// What the database sources share besides the count and select statements
// of TDataReader (GetCountStatement, GetSelectStatement): the naming of a
// result's columns, the record count, the failed select and the record step of
// their row loops.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/db/session.h"

namespace kestrava {

class TDataReader;

// Names column `i` (from 0) of the row and of the source fields: `name` as
// given when KeepFieldNames is set, else upper case in brackets and made
// unique among the columns before it. Requires i < the reader's field count.
void NameSourceColumn(TDataReader& reader, int i, const QString& name);

// Runs the count statement `sql` through `open` (which prepares and opens
// it) into StatusInfo.Max with the "Data Source has" line. A count that
// fails (db::Error) only warns, with the statement and the message, and
// leaves Max 0.
void CountSourceRecords(TDataReader& reader, const QString& sql,
                        const std::function<std::unique_ptr<db::Cursor>()>& open);

// The two outcomes of a count: `count` into StatusInfo.Max with the "Data
// Source has" line, or the Warning with the statement and the Error with
// `message`, leaving Max 0.
void SetSourceRecordCount(TDataReader& reader, std::int64_t count);
void WarnNoRecordCount(TDataReader& reader, const QString& sql, const QString& message);

// A select statement that could not be opened: the statement as a Warning,
// the message as an Error, the arrays reset and the read aborted; throws
// ReaderError "Not able to read the data".
[[noreturn]] void FailSourceSelect(TDataReader& reader, const QString& select,
                                   const QString& message);

// The record step for the row in reader.Row(): hands it on and sets
// StatusInfo.Position. True when the table's read ends with it: the abort
// flag is set, or the record limit is reached (after its "Read first" line).
bool ProcessTableRecord(TDataReader& reader);

}  // namespace kestrava
