// The two general dynamic arrays: StringArray, the result of the split
// routines, and TCArray, raw bytes. Both are implicitly shared Qt values:
// copies are independent once either side changes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrava {

using StringArray = QStringList;
using TCArray = QByteArray;

}  // namespace kestrava
