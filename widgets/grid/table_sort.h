// Sorting a TMemTable by one field, as a click on a grid's column title
// does: stable, nulls first, whole numbers and floats by value, every other
// value by its text with letter case (so "B" sorts before "a").
//
// Threading: main thread only.
#pragma once

#include <QVariant>

namespace kestrava::shell {

class TMemTable;

// The order of two values of one field, as the sort and the grid's grouping
// see it: <0, 0 or >0.
int CompareFieldValues(const QVariant& a, const QVariant& b);

// Posts a pending edit, reorders the records of the active `table` by
// `field` and makes the first record current.
void SortTable(TMemTable& table, int field, bool descending);

}  // namespace kestrava::shell
