// The HL7 listener's response file, which answers every message: a job
// checks it at its start, before it touches its target.
//
// Threading: pure function, safe from any thread.
#pragma once

#include <QString>

namespace kestrava::listeners {

// Why the file at `path` cannot answer messages: "File not found: " and the
// path when it is missing or not a file (also for an empty path), followed
// by the system's reason when it exists but cannot be read. Empty when it
// can be read.
QString ResponseFileProblem(const QString& path);

}  // namespace kestrava::listeners
