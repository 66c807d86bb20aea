// Secrets taken out of connection texts before they are logged or shown.
//
// Threading: pure functions.
#pragma once

#include <QString>

namespace kestrava::dbaccess {

inline constexpr char kMask[] = "****";

// `text` with the value of every PASSWORD, Password or PWD entry (any case,
// of a ";"-separated connection string or of a BDE parameter list, quoted,
// braced or plain) replaced by kMask.
QString MaskPasswords(const QString& text);

}  // namespace kestrava::dbaccess
