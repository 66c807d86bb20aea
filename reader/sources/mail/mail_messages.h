// The log texts and error messages of the mail sources, in one place.
#pragma once

#include <QString>

namespace kestrava::MailMessages {

// `message` is the text of the caught exception, appended as it is.
inline QString CouldNotConnect(const QString& message) {
    return QStringLiteral("Could not connect to the Server: ") + message;
}
inline QString CouldNotSelect(const QString& mailbox) {
    return QStringLiteral("Could not select mailbox:") + mailbox;
}
// Used as the name of what was not found when the mailbox reports no messages.
inline const QString kMessages = QStringLiteral(" Messages");
inline QString OnTheServer(qint64 count) {
    return QStringLiteral("There are : %1 Message(s) on the server").arg(count);
}
inline const QString kReadingAll = QStringLiteral("Reading all messages");
// Takes the number as text because the caller has already put in the thousands separators.
inline QString ReadingFirst(const QString& n) {
    return QStringLiteral("Reading first ") + n + QStringLiteral(" message(s)");
}
// The 10 is plain text and does not follow kAttachmentSlots; whoever changes the one must change
// the other.
inline const QString kTooManyAttachments =
    QStringLiteral("The number of attachmensts is more than 10, skipping the rest");
// Fills an attachment's content column when the reader is set not to read files.
inline const QString kBinaryData = QStringLiteral("Binary data...");
// Logged after the login, when mtExplicitTLS was chosen but no TLS was seen.
inline const QString kNoTLS = QStringLiteral(
    "The server does not offer TLS: the login and the messages travelled unencrypted");

// Logged before connecting, and only when a password is set.
inline QString PasswordUnencrypted(const QString& server) {
    return QStringLiteral("TLS is off: the password goes to %1 unencrypted").arg(server);
}

// Failures of the clients.
inline const QString kServerClosed =
    QStringLiteral("The server closed the connection before its answer was complete");
// Thrown when the socket stays silent for kAnswerTimeoutSeconds after the login.
inline const QString kTimedOut = QStringLiteral("The server did not answer in time");
inline QString ServerRefused(const QString& answer) {
    return QStringLiteral("The server refused the command: ") + answer;
}
inline QString BadAnswer(const QString& answer) {
    return QStringLiteral("The server's answer could not be understood: ") + answer;
}
inline const QString kNotConnected = QStringLiteral("The mail client is not connected");
inline const QString kUnreadableMessage = QStringLiteral("The message could not be decoded");
inline QString ProtocolLogOpen(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot open the protocol log ") + file + QStringLiteral(": ") + cause;
}

}  // namespace kestrava::MailMessages
