// The log lines and error messages of the system sources (event log, RSS,
// message queue, directory), in one place.
#pragma once

#include <QString>

namespace kestrava::SystemMessages {

inline QString SourceEventLog(const QString& source) {
    return QStringLiteral("Source Event Log is: ") + source;
}
inline QString SourceRSS(const QString& url) {
    return QStringLiteral("Source RSS is: ") + url;
}
inline QString FeedNotWellFormed(const QString& url, const QString& message) {
    return QStringLiteral("The RSS feed %1 is not well-formed XML: %2").arg(url, message);
}

}  // namespace kestrava::SystemMessages
