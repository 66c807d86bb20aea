// The QVX, QVD, Clarion and dBase sources of the data reader. Each reads one
// file (QVX, QVD: the connection's SourceFile, walked by ReadData's file
// loop) or one table (Clarion, dBase: Directory + "/" + Table, walked by the
// table loop) per
// call through its file class (reader/formats) and hands every record on
// through the record step. A file that vanished after the file search is
// logged as a source open error and gives no row; the next file is read.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QString>
#include <cstdint>

#include "reader/sources/row_reader.h"

namespace kestrava {

class TDataReader;
class TQVXFile;
class TQvdFile;
class TClarionDataSet;
class TDbfTable;

// Register the row readers under TRowReaderId::QVX, QVD and Clarion.
void RegisterQVXRowReader(TRowReaderRegistry& registry);
void RegisterQVDRowReader(TRowReaderRegistry& registry);
void RegisterClarionRowReader(TRowReaderRegistry& registry);
// Registers the row reader under TRowReaderId::Dbf.
void RegisterDbfRowReader(TRowReaderRegistry& registry);

// The QVX source: reads reader.Connection().SourceFile with `qvx`.
void ReadQVXFile(TDataReader& reader, TQVXFile& qvx);
// The QVD source; the connection's ReduceMemory chooses the memory mode.
void ReadQVDFile(TDataReader& reader, TQvdFile& qvd);
// The Clarion source: the table Directory + "/" + Table. A table that does
// not open is logged as an Error, sets AbortExecution and passes its failure
// on. Records marked deleted are left out.
void ReadClarionTable(TDataReader& reader, TClarionDataSet& ds);
// The current record into the row (empty texts are nulls) and the record
// step.
void ReadClarionRecord(TDataReader& reader, const TClarionDataSet& ds);
// The dBase source: the .dbf file Table of Directory (".dbf" added when the
// name has no extension), or the table of a "select * from TABLE"
// statement. Deleted records are left out; a table that holds fewer records
// than its header says is read and warned of. A table that does not open is
// logged as an Error and passes its failure on.
void ReadDbfTable(TDataReader& reader, TDbfTable& table);

namespace formats_source {

// Field i of a QVX or QVD file: the header's name (in brackets and made
// unique unless KeepFieldNames), the type text as DataType, Length 20.
void SetUpFileField(TDataReader& reader, int i, const QString& name, const QString& typeName);
// True when `file` is a file; else logs the source open error (the file
// vanished after the file search).
bool SourceFileIsThere(TDataReader& reader, const QString& file);
// After a record: true when the stop flag is set or the record limit is
// reached (which is logged).
bool EndsAfterRecord(TDataReader& reader);

}  // namespace formats_source

}  // namespace kestrava
