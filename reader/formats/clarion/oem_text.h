// OEM text of Clarion tables: bytes of an OEM code page as characters.
// Code page 437 is the one available.
//
// Thread-safe: pure functions.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace kestrava {

bool IsOemCodePageAvailable(int codePage);
// Precondition: IsOemCodePageAvailable(codePage).
QString OemToString(QByteArrayView bytes, int codePage);

}  // namespace kestrava
