// The file-system source: one row per file of a folder and mask, with ten
// fields (folder, name, size, created, read-only, hidden, archive, data,
// modified, accessed). ReadData lists the files; this row reader lays out the
// fields once per read (Connect) and describes one file per Read.
//
// On this system the attributes are: read-only when the owner may not write
// the file, hidden when its name starts with ".", archive for an ordinary
// file. Times are the file system's stamps in UTC, "yyyy-mm-dd hh:nn:ss.zzz".
//
// Threading: runs on the thread of the reader's read.
#pragma once

#include "reader/sources/row_reader.h"

namespace kestrava {

// Sizes the row, the source fields and the field descriptions to the ten
// fields and names them (unique among the fields before them).
void SetFileSystemFields(TDataReader& reader);

// Fills the ten values for reader.Connection().SourceFile and runs the record
// step, unless AbortExecution is set. A file that no longer exists still gives
// its row (size "0", no times, no data) and a Warning line. With
// ReadFileContent, only regular files are read; one that cannot be opened, and
// a pipe, socket or device, give their row without data and a Warning line,
// and a failure while the bytes are read raises ReaderError.
void ReadFileRecord(TDataReader& reader);

class TFileSystemRowReader : public TRowReader {
  public:
    void Connect(TDataReader& reader) override { SetFileSystemFields(reader); }
    void Read(TDataReader& reader) override { ReadFileRecord(reader); }
};

}  // namespace kestrava
