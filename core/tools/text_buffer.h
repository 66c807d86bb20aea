// Copying values into strings that are written again for every row.
//
// Threading: pure functions of their arguments.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace kestrava {

// Copies n UTF-16 units; the ranges must not overlap.
void CopyChars(QChar* to, const QChar* from, qsizetype n);

// Makes `to` hold the characters of `from` in a buffer of its own. The buffer
// `to` already has is reused when nobody shares it and it is large enough, so
// a value copied row after row allocates only when it grows, and the source's
// buffer is never shared (which would make its next write allocate). `from`
// must not point into `to`.
void CopyText(QString& to, QStringView from);

// CopyText of QString::number(n).
void CopyNumber(QString& to, std::int64_t n);

}  // namespace kestrava
