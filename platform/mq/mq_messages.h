// The messages of the message-queue layer, in one place.
#pragma once

#include <QString>

namespace kestrava::mq::MqMessages {

inline QString CannotAccess(const QString& formatName) {
    return QStringLiteral("Can't get access to queue:") + formatName;
}
inline QString NotAvailable(const QString& formatName) {
    return CannotAccess(formatName) +
           QStringLiteral(" (message queuing is not available on this platform)");
}

}  // namespace kestrava::mq::MqMessages
