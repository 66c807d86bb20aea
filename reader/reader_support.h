// Small routines the data reader needs from the tools and run-time layers.
//
// Threading: stateless; safe from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/kinds.h"
#include "core/reader_connection.h"
#include "core/rows.h"

namespace kestrava::reader_support {

// The kind's name in the log ("Text", "MS Access", ..., "Unknown").
QString KindLogName(TDataSourceType kind);
QString CommonDocumentsDir();
QString ReplaceCommonDocumentsDir(const QString& text);
// One quote removed from the end and one from the start, then the macro.
QString UnquoteFileName(const QString& name);
// The file's modification time and size into SourceFileCreationDate and
// SourceFileSize, for the file kinds, when the file exists.
void UpdateSourceFileInfo(TReaderConnection& c);
QString ComputerName();
QString OSUserName();
// Files of `folder` (ending with "/") whose names match `mask`, in subfolders
// too when `subfolders` is set.
QStringList FindFiles(const QString& folder, const QString& mask, bool subfolders);
// "*" any run, "?" one character, everything else compared exactly.
bool MatchesMask(const QString& name, const QString& mask);

}  // namespace kestrava::reader_support
