// The log lines and error messages of the system sources (event log, RSS,
// message queue, directory), in one place.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava::SystemMessages {

inline QString SourceEventLog(const QString& source) {
    return QStringLiteral("Source Event Log is: ") + source;
}
inline QString SourceRSS(const QString& url) {
    return QStringLiteral("Source RSS is: ") + url;
}
inline QString NotAnRSSFeed(const QString& url, const QString& root) {
    return QStringLiteral("The feed %1 is not RSS: its root element is <%2>, so no item is read")
        .arg(url, root);
}
inline QString FeedNotWellFormed(const QString& url, const QString& message) {
    return QStringLiteral("The RSS feed %1 is not well-formed XML: %2").arg(url, message);
}

// Said when a queue read fails after taking messages off the queue.
inline QString MessagesTaken(std::int64_t n) {
    return QStringLiteral("Messages taken from the queue: %1").arg(n);
}

// The line that opens a directory read, by ADSource.
inline QString ReadingDirectory(int source) {
    static const QString kLines[] = {
        QStringLiteral("Reading List of Users"),
        QStringLiteral("Reading List of Groups"),
        QStringLiteral("Reading List of Computers"),
        QStringLiteral("Reading List of Groups user belongs to"),
        QStringLiteral("Reading List of Group(s) Members"),
    };
    return source >= 0 && source < 5 ? kLines[source] : QString();
}
inline QString UnknownDirectorySource(int source) {
    return QStringLiteral("Directory source %1 is none of 0 (users), 1 (groups), 2 (computers), "
                          "3 (groups of each user) and 4 (members of each group)")
        .arg(source);
}

}  // namespace kestrava::SystemMessages
