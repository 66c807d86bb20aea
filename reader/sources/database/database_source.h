// What the database sources share besides the count and select statements
// of TDataReader (GetCountStatement, GetSelectStatement): the naming of a
// result's columns.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QString>

namespace kestrava {

class TDataReader;

// Names column `i` (from 0) of the row and of the source fields: `name` as
// given when KeepFieldNames is set, else upper case in brackets and made
// unique among the columns before it. Requires i < the reader's field count.
void NameSourceColumn(TDataReader& reader, int i, const QString& name);

}  // namespace kestrava
