// The log texts of the QVX, QVD and Clarion sources.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava::SourceMessages {

// Logged after "Cannot open source file ... " for a file that vanished
// after the file search.
inline const QString kFileNotFound = QStringLiteral("File not found");

// A QVX file with separator bytes whose data stops before its end-of-data
// byte: it was cut short, or is still being written.
inline QString QvxEndByteMissing(const QString& file, std::int64_t records) {
    return QStringLiteral(
               "QVX file %1 ends without its end-of-data byte after %2 record(s): "
               "it may be cut short")
        .arg(file)
        .arg(records);
}

}  // namespace kestrava::SourceMessages
