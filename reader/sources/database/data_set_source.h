// The read of one table or select statement through a data-set session of
// the data-access stand-ins (dbclients/dbaccess), shared by the OLE DB and the
// BDE sources: count (when asked), open the select statement, set up the
// columns from the data set's field definitions, hand every row to the
// record step, close the data set; the connection stays open.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <functional>
#include <memory>

#include "dbclients/dbaccess/dbaccess_session.h"
#include "platform/db/session.h"

namespace kestrava {

class TDataReader;

struct TDataSetRead {
    // The command time-out the data set starts with; the count sets it to
    // the connection's TimeOut (when `countSetsTimeOut`), and the select
    // statement runs with what it then holds.
    int commandTimeout = 0;
    bool countSetsTimeOut = false;
    // Added to the records read for StatusInfo.Position.
    std::int64_t positionOffset = 0;
};

// Reads the current table or select statement of `reader` on `session`.
// `cursor` is the data set's cursor while the rows are read; `recordStep`
// runs once per row on its current row (ReadDataSetRecord, or a source's
// own step around it). The cursor is closed at the end.
void ReadDataSetSource(TDataReader& reader, dbaccess::Session& session, TDataSetRead& read,
                       std::unique_ptr<db::Cursor>& cursor,
                       const std::function<void()>& recordStep);

// Converts the cursor's current row into the reader's row and runs the
// record step. Requires a current row of a cursor ReadDataSetSource set up.
void ReadDataSetRecord(TDataReader& reader, const db::Cursor& cursor);

}  // namespace kestrava
