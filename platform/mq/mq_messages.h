// The messages of the message-queue layer, in one place.
#pragma once

#include <QString>

namespace kestrava::mq::MqMessages {

inline QString CannotAccess(const QString& formatName) {
    return QStringLiteral("Can't get access to queue:") + formatName;
}
// With the system's reason, such as "No such file or directory".
inline QString CannotAccess(const QString& formatName, const QString& reason) {
    return CannotAccess(formatName) + QStringLiteral(" (") + reason + QStringLiteral(")");
}
inline QString CannotReceive(const QString& formatName, const QString& reason) {
    return QStringLiteral("Can't receive from queue:%1 (%2)").arg(formatName, reason);
}

}  // namespace kestrava::mq::MqMessages
