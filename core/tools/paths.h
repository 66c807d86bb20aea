// Folders, the "<CommonDocumentsDir>" path macro and file names as users and
// stored job scripts write them: in double quotes, with the macro, with
// Windows backslashes.
//
// Threading: the common documents folder is process-wide; set it at start-up
// (or in a test) before other threads read it. Everything else is reentrant.
#ifndef KESTRAVA_CORE_TOOLS_PATHS_H_
#define KESTRAVA_CORE_TOOLS_PATHS_H_

#include <QString>

namespace kestrava {

// The folder that "<CommonDocumentsDir>" stands for, without a trailing
// slash: the folder set by SetCommonDocumentsDir, else the user's documents
// folder.
QString CommonDocumentsDir();

// Makes `dir` the common documents folder; an empty text restores the
// default. A trailing slash is dropped.
void SetCommonDocumentsDir(const QString& dir);

// Where rejected records go when no file is set: CommonDocumentsDir()
// followed by "/Kornu/Mirelta/Logs/Rejected.tab".
QString DefaultRejectedFile();

// Every "<CommonDocumentsDir>" (exact letter case) replaced by
// CommonDocumentsDir().
QString ReplaceCommonDocumentsDir(const QString& text);

// A path from a stored script made usable here: backslashes become slashes.
QString LocalPath(const QString& path);

// One double quote removed from the end and one from the start when present,
// then ReplaceCommonDocumentsDir and LocalPath.
QString UnquoteFileName(const QString& fileName);

// The folder of the running program (the host, not this library), without a
// trailing slash. Files such as "sql_reserved_words.txt" are read from it.
QString HostProgramDir();

}  // namespace kestrava

#endif  // KESTRAVA_CORE_TOOLS_PATHS_H_
