// Escaping of the values that a log line shows.
//
// Threading: a pure function.
#pragma once

#include <QString>

namespace kestrava {

// A value placed into a log message, with its control characters written as
// escapes (\r, \n, \t, \xHH), so that it cannot break or forge log lines.
QString LogValue(const QString& value);

}  // namespace kestrava
