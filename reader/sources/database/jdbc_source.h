// The JDBC source: any database a JDBC driver reaches, read through the JDBC
// bridge (services/jdbc). ReadData opens no connection for this kind; each
// table or select statement is one call of ReadJDBCSource, which makes a
// fresh bridge with the connection's Server (the JDBC address), UserName and
// Password, counts (when asked), reads every row and frees the bridge. The
// bridge connects for each statement it prepares.
//
// Values arrive as texts: SQL NULL as null, an empty text as an empty,
// non-null value, entries a short row lacks as null. Column names are the
// driver's in upper case and brackets, not made unique and whatever
// KeepFieldNames says; FieldID counts from 1.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include "reader/sources/row_reader.h"

namespace kestrava {

// Registers the JDBC source under TRowReaderId::JDBC.
void RegisterJDBCRowReader(TRowReaderRegistry& registry);

}  // namespace kestrava
