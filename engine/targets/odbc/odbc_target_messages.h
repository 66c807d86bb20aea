// The texts of the ODBC target module.
#pragma once

#include <QString>

#include "engine/engine_messages.h"

namespace kestrava::msg {

inline const QString kRolledBack = QStringLiteral("Transformation was rolled back");

inline QString CannotGetFields(const QString& table, const QString& error) {
    return QStringLiteral("Cannot get list of fields for table ") + table +
           QStringLiteral(" Error: ") + error;
}

}  // namespace kestrava::msg
