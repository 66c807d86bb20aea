// Escaping of the values that a log line shows.
//
// Threading: a pure function.
#pragma once

#include <QString>

namespace kestrava {

// A value placed into a log message, with its control characters written as
// escapes (\r, \n, \t, \xHH), so that it cannot break or forge log lines.
QString LogValue(const QString& value);

// LogValue of at most the first kLogExcerptLength characters of an
// expression or a value that a log line quotes, followed by "..." and the
// full length when it is longer, so one bad row cannot write megabytes into
// the log.
inline constexpr qsizetype kLogExcerptLength = 200;
QString LogExcerpt(const QString& value);

}  // namespace kestrava
