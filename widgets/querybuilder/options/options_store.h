// "options.ini", the query builder's stored defaults: where it lives, and
// reading and writing every key of it.
//
// Where: the file belongs in the host program's folder. When that file
// cannot be written there (a system-wide installation), the user's own file
// <configuration folder>/kestrava/options.ini takes its place: it is read
// when it exists (else the program folder's file, else the defaults) and it
// is the one "Save defaults" writes. So what was saved is what the next
// window reads, wherever it went.
//
// Values: Booleans are written as 1 or 0 and read as true for any non-zero
// number; a key that is missing, not a number, or outside the range its
// setting allows reads as the default.
//
// Threading: main thread (the host-folder override is process-wide and not
// guarded).
#pragma once

#include <QString>

#include "widgets/querybuilder/options/query_builder_options.h"

namespace kestrava::shell {

// The folder whose "options.ini" comes first: the host program's folder,
// unless a test pointed it elsewhere.
QString QueryBuilderOptionsHostFolder();
// An empty folder restores the host program's.
void SetQueryBuilderOptionsHostFolder(const QString& folder);

// The file "Save defaults" writes (see above).
QString QueryBuilderOptionsFile();
// The file the options are read from; empty when there is none.
QString QueryBuilderOptionsReadFile();

// The stored options; the defaults for a missing or unreadable file.
TQueryBuilderStoredOptions ReadQueryBuilderOptions();

struct TOptionsSaveResult {
    bool Saved = false;
    QString FileName;
    // The host program's folder could not be written, so the user's file
    // was taken.
    bool ForUser = false;
    QString Error;
    // What to tell the user: where the options went, or why they did not.
    QString Message() const;
};
// Writes every key; the file's other lines stay.
TOptionsSaveResult SaveQueryBuilderOptions(const TQueryBuilderStoredOptions& options);

// What a new query builder window does with the stored options: the
// builder and generator take them (the generator keeps its identifier
// quoting).
void ApplyStoredQueryBuilderOptions(TQueryBuilderOptions& builder, TSQLGeneratorOptions& generator);

}  // namespace kestrava::shell
