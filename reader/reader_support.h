// Small routines the data reader needs from the tools and run-time layers.
//
// Threading: stateless; safe from any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/kinds.h"
#include "core/reader_connection.h"
#include "core/rows.h"

namespace kestrava::reader_support {

// "#,##0": rounded to a whole number, with the system's thousands separator.
QString FormatThousands(double value);
// "hh:nn:ss" of the time of day of `days`.
QString FormatHms(double days);
// "dd/mm/yyyy hh:nn:ss".
QString FormatStarted(const QDateTime& t);
// "YYYYMMDDHHNNSS".
QString FormatStamp(const QDateTime& t);
// Rounds half to the even neighbour.
std::int64_t RoundHalfEven(double value);

// The kind's name in the log ("Text", "MS Access", ..., "Unknown").
QString KindLogName(TDataSourceType kind);
// The delimiter characters for a delimiter setting ("SPACE", "TAB", "CR+LF",
// "CR", "LF" decoded; empty gives a space).
QString DecodeDelimiter(const QString& name);
// `name` with "_" + (n + 1) appended (before a final "]") when one of the first
// n fields already holds it.
QString GetUniqueFieldName(const TFieldMaps& fields, int n, const QString& name);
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
