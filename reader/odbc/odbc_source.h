// The ODBC source: the row reader of every kind without a reader of its own
// (ODBC, Access, dBase, SQL Server and the rest). For each table or query of
// a read it optionally counts the records, runs the select through a
// TODBCReader, names the source fields and hands every row to the record
// step.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QString>

#include "core/reader_connection.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

// Registers the ODBC source under TRowReaderId::ODBC.
void RegisterODBCRowReader(TRowReaderRegistry& registry);

// "select count(*) as rec_count from " + Table for a table, else the select
// statement wrapped as a derived table "a". The table name is used as stored.
QString ODBCCountStatement(const TReaderConnection& connection);
// "select * from " + Table for a table, else SelectStatement.
QString ODBCSelectStatement(const TReaderConnection& connection);
// The progress label: the server (ODBC, SQL Server), folder (dBase) or file
// (other kinds), ":" and the table or select statement.
QString ODBCSourceLabel(const TReaderConnection& connection);

}  // namespace kestrava
