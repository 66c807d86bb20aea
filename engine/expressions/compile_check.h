// Whether a job's filter or calculation parses, asked before the job reads
// its first row: a text that does not parse can give no row a value, so it is
// a fault of the job, said once at its start, not of each row.
//
// Threading: the thread that owns the program.
#pragma once

#include <QString>

#include "platform/script/program.h"

namespace kestrava {

// Parses `Rewritten`, the text as the job runs it (source names rewritten),
// with `Program`, whose cache keeps the parse for the run. Returns the empty
// text when it parses. Else returns the parser's reason with its place; when
// `AsWritten`, the text as the script writes it, fails for the same reason,
// the place is that text's, so the line and column point into what the user
// wrote.
QString CompileError(script::Program& Program, const QString& Rewritten, const QString& AsWritten);

}  // namespace kestrava
