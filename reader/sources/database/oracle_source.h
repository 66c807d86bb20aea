// The Oracle source: Oracle tables and select statements, read through a
// TOracleSession (dbclients/oracle).
//
// The row reader creates its session on first use and keeps it for the
// data reader's life. ReadData logs it on once per read; each table then
// counts (when asked), describes its select statement, executes it and
// hands every row to the record step. Nothing is closed at a table's end:
// the session stays logged on until the read's end (or longer with
// KeepConnectionOpen). A failing select passes to the caller of ReadData as
// it is, with no log line of its own.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QString>

#include "reader/sources/row_reader.h"

namespace kestrava {

// The type name of a column of Oracle type `Code` ("NCLOB" for a CLOB of
// the national character set); empty for a code without a name.
QString OracleTypeName(int Code, bool National);

// Registers the Oracle source under TRowReaderId::Oracle.
void RegisterOracleRowReader(TRowReaderRegistry& registry);

}  // namespace kestrava
