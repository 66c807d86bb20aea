// EditSqlWithQueryBuilder: lets the user edit a SELECT statement of a source
// connection in the query builder window and returns the text.
//
// The metadata provider and the dialect follow the connection's kind; an
// Excel connection quotes every identifier. A provider that cannot connect
// raises its reason before the window shows (the caller shows it). The Data
// page runs the query on an access of its own. OK returns the editor's
// text; Cancel (or closing) returns `SQL` unchanged, even after edits.
//
// Precondition: a QApplication and dmTools exist. Threading: main thread
// only; blocks in the modal window.
#pragma once

#include <QString>

#include "core/reader_connection.h"

namespace kestrava::shell {

QString EditSqlWithQueryBuilder(const TReaderConnection& Connection, const QString& SQL);

}  // namespace kestrava::shell
