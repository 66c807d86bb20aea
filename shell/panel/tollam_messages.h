// The control panel's messages.
#pragma once

#include <QString>

namespace kestrava::shell::tollam_messages {

// WizardImage names a file that exists but holds no picture Qt can read.
inline QString NotAPicture(const QString& file) {
    return QStringLiteral("\"%1\" is not a picture file").arg(file);
}

}  // namespace kestrava::shell::tollam_messages
