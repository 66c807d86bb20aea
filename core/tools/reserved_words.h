// The SQL reserved-word list behind IsReservedWord: one word per line of
// "sql_reserved_words.txt" in the folder of the running program (HostProgramDir,
// which needs no Qt application object), read on first use; empty when that
// file is missing. The build puts the list (the words the SQL standard
// reserves) beside every program it makes. Words compare without case.
//
// Thread-safe: the list is guarded; replacing it while other threads test
// words is allowed.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrava {

// Replaces the list by the lines of a file (trimmed, empty lines skipped); a
// missing or unreadable file gives an empty list.
void LoadReservedWords(const QString& filePath);

// Replaces the list; returns the words it replaces (upper case), read from
// the file first when the list was not read yet.
QStringList SetReservedWords(const QStringList& words);

// Whether the word, without regard to case, is in the list.
bool IsReservedWord(const QString& word);

}  // namespace kestrava
