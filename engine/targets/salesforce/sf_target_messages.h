// The texts of the Salesforce target module's log lines.
#pragma once

#include <QString>

#include "engine/log/log_value.h"

namespace kestrava::msg {

inline const QString kMoreThanOneUpdateKey =
    QStringLiteral("More than one Update Key Field Was specified");
inline const QString kOnlyKeyToUpdate =
    QStringLiteral("Nothing was sent: the row holds no field to update besides its key");
// The text goes through LogValue before the label is put in front, so a caller passes the JSON as
// it got it and adds no label of its own.
inline QString JsonDetail(const QString& json) {
    return QStringLiteral("JSON: ") + LogValue(json);
}
inline QString IdDetail(const QString& id) {
    return QStringLiteral("ID: ") + LogValue(id);
}

}  // namespace kestrava::msg
