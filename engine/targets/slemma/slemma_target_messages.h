// The texts of the Slemma target module.
#pragma once

#include <QString>

namespace kestrava::msg {

inline const QString kSlemmaCannotDelete =
    QStringLiteral("The Slemma target cannot delete records");
inline const QString kSlemmaNotUploaded =
    QStringLiteral("The job did not complete: nothing was uploaded to Slemma");

}  // namespace kestrava::msg
