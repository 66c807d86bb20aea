// The log texts of the QVX, QVD and Clarion sources.
#pragma once

#include <QString>

namespace kestrava::SourceMessages {

// Logged after "Cannot open source file ... " for a file that vanished
// after the file search.
inline const QString kFileNotFound = QStringLiteral("File not found");

}  // namespace kestrava::SourceMessages
