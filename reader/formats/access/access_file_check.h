// What the mdbtools ODBC driver, through which Access files are read here,
// would read wrongly from a table: its calculated fields (it reads their
// stored form as a plain value), fields of the types it has no values for
// (OLE Object, Attachment and multi-valued, Large Number, Date/Time Extended)
// and text or memo values with characters outside the
// Basic Multilingual Plane (it turns each half of their surrogate pair into
// "?"). The table is read through libmdb, mdbtools' own library, whose text
// decoder is given UTF-16 instead of UCS-2 here, so it sees those characters.
//
// Reentrant; each call opens the file read-only and closes it again.
#pragma once

#include <QString>

namespace kestrava {

// Why the driver cannot read table `table` of Access file `file`, naming the
// field (and for a character the record, counted from 1): empty when it can,
// when the file or table cannot be opened (the driver then says why), or when
// `table` is empty. With `statement` set instead, every table of the file
// whose name the statement holds as a word is checked.
QString AccessDriverRefusal(const QString& file, const QString& table,
                            const QString& statement = {});

}  // namespace kestrava
