// What the database sources share: the count and select statements of the
// current table or select statement, the progress label, the source log line
// and the naming of the result's columns.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QString>

#include "core/reader_connection.h"

namespace kestrava {

class TDataReader;

// "select count(*) as rec_count from " + `table` for a table, else the select
// statement wrapped as a derived table "a". `table` is the text that names
// the current table in SQL: Table as stored, or its quoted form.
QString CountStatement(const TReaderConnection& c, const QString& table);
// "select * from " + `table` for a table, else SelectStatement unchanged.
QString SelectStatement(const TReaderConnection& c, const QString& table);
// The progress label: the server (server kinds), the folder (dBase) or the
// file (the other kinds), ":" and Table or SelectStatement.
QString SourceLabel(const TReaderConnection& c);
// Information "Source Table: " + Table, or "Source Select Statement: " +
// SelectStatement. Written once per table or statement.
void LogSourceStatement(TDataReader& reader);
// Names column `i` (from 0) of the row and of the source fields: `name` as
// given when KeepFieldNames is set, else upper case in brackets and made
// unique among the columns before it. Requires i < the reader's field count.
void NameSourceColumn(TDataReader& reader, int i, const QString& name);

}  // namespace kestrava
