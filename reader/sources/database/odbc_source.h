// The ODBC source: the row reader of every kind without a reader of its own
// (ODBC, Access, dBase, SQL Server and the rest). For each table or query of
// a read it optionally counts the records, runs the select through a
// TODBCReader, names the source fields and hands every row to the record
// step.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include "reader/sources/row_reader.h"

namespace kestrava {

// Reads the reader's current table or select statement (Connection().Table
// set by the read's table loop): the count when CountNumberOfRecords is set,
// then every row through the record step, up to the table's record limit or
// AbortExecution. Throws ReaderError when the select cannot be run.
void ReadODBCSource(TDataReader& reader);

// Registers the ODBC source under TRowReaderId::ODBC.
void RegisterODBCRowReader(TRowReaderRegistry& registry);

}  // namespace kestrava
