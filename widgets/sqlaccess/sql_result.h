// Results of TSqlAccess statements in the shape the grids take: the record
// limit of the workbench's "Records to fetch" box and "Load All", a query
// read into a TMemTable, and a table value bound back as a parameter.
//
// Threading: OpenIntoTable runs on the main thread (the table is a model);
// the access belongs to that thread for the call.
#pragma once

#include <QVariant>

#include "widgets/grid/cursor_load.h"
#include "widgets/grid/mem_table.h"
#include "widgets/sqlaccess/sql_access.h"

namespace kestrava::shell {

// How many rows a read takes: at most `Records`, or every row with LoadAll
// (a limit of 0 also reads every row).
struct TRecordLimit {
    qint64 Records = 1000;
    bool LoadAll = false;

    static TRecordLimit All() { return {0, true}; }
    // The most rows to read; 0: no limit.
    qint64 MaxRows() const { return LoadAll || Records <= 0 ? 0 : Records; }
};

// Runs `sql` and reads at most `limit` rows of its result into `table`
// (closed and refilled; see LoadRows). Returns the number of rows read.
// Throws TSqlAccessError, or rtl::ConvertError for a value that does not fit
// its column's type; the table is unchanged then.
qint64 OpenIntoTable(TSqlAccess& access, const QString& sql, TMemTable& table, TRecordLimit limit,
                     const TSqlParams& params = {});

// A value of a field of type `type` (TMemTable's value kinds) as a bound
// parameter: whole numbers as integers, BCD fields as exact decimals, dates
// and times as such, Blobs as bytes, an invalid QVariant as null.
db::Value ParamValueOf(TFieldType type, const QVariant& value);

}  // namespace kestrava::shell
