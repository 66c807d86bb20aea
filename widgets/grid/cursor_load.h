// Fills a TMemTable with the result of a database cursor: one field per
// column (type from the column's class, size from its declared length), one
// record per row, nulls kept. The grids of the workbench and the query
// builder show their results this way.
//
// Threading: ReadCursorRows touches only its arguments, so it may run on a
// worker thread; the table functions are main thread only (the table is a
// model of a view).
#pragma once

#include <QtGlobal>
#include <atomic>
#include <vector>

#include "platform/db/session.h"
#include "widgets/grid/mem_table.h"

namespace kestrava::shell {

// The rows of a cursor as the table's values, read before the table sees them.
struct TCursorRows {
    std::vector<TFieldDef> Fields;
    std::vector<TRecordValues> Rows;
};

// Reads the cursor's rows until it ends, `maxRows` rows are read (0: no
// limit) or `stop` turns true (checked before each row). A value whose text
// does not fit its column's type raises.
TCursorRows ReadCursorRows(db::Cursor& cursor, qint64 maxRows = 0,
                           const std::atomic_bool* stop = nullptr);

// Closes `table`, replaces its fields by those of `rows`, opens it and
// appends the rows; the table is at its first record.
void LoadRows(TMemTable& table, TCursorRows rows);

// Closes `table`, replaces its fields by the cursor's columns, opens it and
// appends the rows until the cursor ends or `maxRows` rows are read (0: no
// limit). Returns the number of rows read; the table is at its first record.
// A value whose text does not fit its column's type raises.
qint64 LoadCursor(TMemTable& table, db::Cursor& cursor, qint64 maxRows = 0);

}  // namespace kestrava::shell
