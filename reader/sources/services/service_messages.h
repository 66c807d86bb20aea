// The log texts of the web service sources.
#pragma once

#include <QString>

namespace kestrava::services_source::messages {

inline const QString kNoData = QStringLiteral("No data was returned");

}  // namespace kestrava::services_source::messages
