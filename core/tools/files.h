// File sizes, the in-use test, appending one file to another and unique
// temporary file names.
//
// Threading: every routine is reentrant and works on the caller's thread.
#ifndef KESTRAVA_CORE_TOOLS_FILES_H_
#define KESTRAVA_CORE_TOOLS_FILES_H_

#include <QString>
#include <QtGlobal>

#include "platform/rtl/exception.h"

namespace kestrava {

struct TReaderConnection;

// A file that exists could not be opened, read or written.
using InOutError = rtl::InOutError;

// Size in bytes of an existing file, opened for reading; 0 when the file does
// not exist. Throws InOutError when it exists but cannot be opened.
qint64 FileSizeByName(const QString& fileName);

// Size in bytes of a file. Throws InOutError when it cannot be opened,
// missing files included.
qint64 GetFileLength(const QString& fileName);

// False when the file does not exist; otherwise true when it cannot be opened
// for reading and writing or another open file holds an exclusive lock
// (flock) on it. Writers that need the file to themselves take that lock.
bool IsFileInUse(const QString& fileName);

// Appends the whole content of `source` to the end of `target`; both names
// pass UnquoteFileName. The target is created when missing (so it exists
// afterwards) and is locked exclusively while it is written; a missing source
// appends nothing. Throws InOutError when the target cannot be opened or
// locked, or a file cannot be read or written.
void AppendFile(const QString& source, const QString& target);

// A new, empty file in the temporary folder named "~~", eight random
// characters and `extension` (given with its dot, for example ".tab"). The
// file is created exclusively, so no other caller can obtain the same name;
// the caller owns it and removes it. Throws InOutError when no file can be
// created there.
QString GetTempFileNameExt(const QString& extension);

// For the file kinds (text, Access, Excel, InterBase, insert, file system,
// SQLite, XML, SQL Server Compact), when the file named by SourceFile (after
// UnquoteFileName) exists: SourceFileCreationDate becomes its last
// modification in local time as "yyyy-MM-dd hh:mm:ss.zzz" (the field keeps
// its old name) and SourceFileSize its size, at most 2^31 - 1, both from the
// directory entry, so a file that cannot be opened is no failure here. Other
// kinds and missing files leave both fields alone.
void UpdateSourceFileInfo(TReaderConnection& connection);

}  // namespace kestrava

#endif  // KESTRAVA_CORE_TOOLS_FILES_H_
