// Rewriting of source-field names in a job's filter and calculated fields:
// a name in double quotes becomes GetSFS(j), which yields the value in double
// quotes, and a bare name becomes GetSFF(j), which yields the value itself
// (j is the name's position in the source fields, from 0).
//
// The text is scanned once from left to right. Pascal string literals and
// comments are copied as they are; a name matches, ignoring case, only where
// it is not part of a longer identifier; the longest matching name wins, and
// the first of equal names; inserted text is never scanned again. So over a
// field ID, ORDERID stays as it is.
//
// A bare name is replaced only where it stands for a value: not where a
// call follows (MONTH in `Month(DT, 'DD/MM/YYYY')`), not after a dot, not
// where it is a word of the language or a name the script declares itself
// (its variables, constants, routines, parameters and exception variables,
// wherever they appear), and not `Result` in a program.
//
// Threading: pure function.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrava {

QString RewriteSourceNames(const QString& Text, const QStringList& SourceNames);

}  // namespace kestrava
