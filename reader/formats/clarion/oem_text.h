// OEM text of Clarion tables: bytes of an OEM code page as characters.
// Code page 437 is the one available.
//
// Thread-safe: pure functions.
#pragma once

#include <QByteArrayView>
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kestrava {

bool IsOemCodePageAvailable(int codePage);
// Precondition: IsOemCodePageAvailable(codePage).
QString OemToString(QByteArrayView bytes, int codePage);
// The bytes of `text` in the code page; a character it lacks becomes "?".
// Precondition: IsOemCodePageAvailable(codePage).
QByteArray StringToOem(QStringView text, int codePage);

}  // namespace kestrava
