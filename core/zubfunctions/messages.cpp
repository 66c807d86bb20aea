/*
 * Turns a system error number into message text: a missing file and denied access get words, any
 * other number is quoted.
 */
#include "core/zubfunctions/messages.h"

#include <cerrno>

namespace kestrava::zub {

QString IoErrorMessage(int error_number) {
    switch (error_number) {
        case ENOENT:
            return QStringLiteral("File not found");
        case EACCES:
        case EPERM:
            return QStringLiteral("File access denied");
        default:
            return QStringLiteral("I/O error %1").arg(error_number);
    }
}

}  // namespace kestrava::zub
