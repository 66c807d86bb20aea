// Where the mapping editor's run files go when the user named none, and how
// their names are read.
//
// Threading: reentrant.
#pragma once

#include <QString>

namespace kestrava::editor {

// `fileName` in the host program's folder when the editor may write there,
// else in the user's state folder ($XDG_STATE_HOME, else ~/.local/state).
QString DefaultRunFile(const QString& fileName);

// A name from the log or rejected box made usable: one pair of enclosing
// double quotes dropped, "<CommonDocumentsDir>" expanded.
QString RunFilePath(const QString& boxText);

// Writes the empty text as UTF-8 to `path`: the file then holds only the
// byte-order mark. False when it cannot be written.
bool ClearRunFile(const QString& path);

}  // namespace kestrava::editor
