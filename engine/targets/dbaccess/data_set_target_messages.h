// The texts of the OLE DB and BDE target modules.
#pragma once

#include <QString>

namespace kestrava::msg {

inline QString NoFieldsForTable(const QString& table) {
    return QStringLiteral("Cannot get list of fields for table ") + table;
}

}  // namespace kestrava::msg
