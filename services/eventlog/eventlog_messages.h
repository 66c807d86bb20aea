// The messages of the event-log reader, in one place.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava::EventLogMessages {

inline const QString kLocalJournal = QStringLiteral("the local journal");
// Both values go into one arg call, which fills the places in a single pass. With chained calls, a
// folder named "a%2" would have its "%2" replaced by the reason.
inline QString CannotOpen(const QString& where, const QString& reason) {
    return QStringLiteral("Cannot open %1: %2").arg(where, reason);
}
// Made to be the `where` of CannotOpen: for "/x" the error begins "Cannot open the journal files
// of /x: ".
inline QString JournalFolder(const QString& folder) {
    return QStringLiteral("the journal files of ") + folder;
}
inline QString BadMatch(const QString& match, const QString& reason) {
    return QStringLiteral("Invalid journal match \"%1\": %2").arg(match, reason);
}
// The number appears in plain decimal digits without group separators, as in "record 4".
inline QString NoRecord(std::uint64_t n) {
    return QStringLiteral("The log holds no record %1").arg(n);
}
inline QString CannotRead(const QString& reason) {
    return QStringLiteral("Cannot read the journal: ") + reason;
}

// Types and severities share "Error" and "Warning" but differ in "Information" and
// "Informational"; the tests compare the exact texts.
inline const QString kError = QStringLiteral("Error");
inline const QString kWarning = QStringLiteral("Warning");
inline const QString kInformation = QStringLiteral("Information");
inline const QString kAuditSuccess = QStringLiteral("Audit Success");
inline const QString kAuditFailure = QStringLiteral("Audit Failure");
inline const QString kSuccess = QStringLiteral("Success");
inline const QString kInformational = QStringLiteral("Informational");
inline const QString kNoUser = QStringLiteral("-");
inline const QString kUnresolvedUser = QStringLiteral("n/a");
inline const QString kUserPrefix = QStringLiteral("User : ");

}  // namespace kestrava::EventLogMessages
