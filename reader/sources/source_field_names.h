// The names a source gives its fields, learned before a job runs, so that a
// check of the job script can tell what the job's start would: the fixed
// layouts of the listeners, mail, file-system, queue, event-log, directory
// and RSS sources without opening anything, and the columns of a table or a
// select (and a dBase file's fields) by opening the source as the job does.
// The other kinds (text, workbooks, XML, ...) bind their fields by position
// and have no names to check.
//
// Threading: plain functions; OpenSourceFieldNames blocks on the source and
// belongs on a worker when a window waits for it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/reader_connection.h"

namespace kestrava {

// The fields of `c`'s fixed layout, in the source's order; none for a kind
// without one. Raises the source's error for a layout it does not know (a
// directory source of an unknown number).
std::optional<QStringList> FixedLayoutFieldNames(const TReaderConnection& c);

// A kind whose reader names its fields from what it opens.
bool OpensToNameFields(TDataSourceType kind);

// Opens `c` as a job's read does, up to the naming of its first table's or
// select's fields, and gives their names without fetching a row. Raises
// ReaderError with the reason when the source does not open or names none.
// The connect and the statement are bounded by c.TimeOut where the kind
// honours it.
QStringList OpenSourceFieldNames(const TReaderConnection& c);

// One line per entry of `listed` that `names` lacks, matched as a job binds
// its SourceFields (SourceFieldKey), in the words the job fails with.
QStringList MissingSourceFields(const QStringList& listed, const QStringList& names);

}  // namespace kestrava
