// The UniDAC source: MySQL, PostgreSQL, InterBase/Firebird and SQLite tables
// and select statements, read through the database layer (platform/db).
//
// The row reader holds one connection for the data reader's life. ReadData
// prepares and connects it once per read; each table then counts (when
// asked), opens a forward-only cursor, hands every row to the record step
// and disconnects at its end, and the next table connects again with the
// settings it still holds. A table name that came from the source's
// catalogue (a tables mask) is quoted before it enters a statement; a name
// the user typed is used as written. SQL Server Compact has no engine here:
// its connect fails with "SQL Server Compact is not available on this
// platform".
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include "reader/sources/row_reader.h"

namespace kestrava {

// Registers the UniDAC source under TRowReaderId::UniDAC.
void RegisterUniDACRowReader(TRowReaderRegistry& registry);

}  // namespace kestrava
