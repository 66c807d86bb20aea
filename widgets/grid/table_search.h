// Finding a record of a TMemTable by the text it shows, as the grids' "Find"
// and incremental search do.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <vector>

class QAbstractItemModel;

namespace kestrava::shell {

class TMemTable;

// The first record, from the 0-based `from` on and round the end of the
// table back to it, whose display text of one of `fields` (every visible
// field when empty) contains `text`, ignoring case; -1 when none does or the
// text is empty. `found`, when given, receives the field that holds it.
int FindRecord(const TMemTable& table, const QString& text, int from,
               const std::vector<int>& fields = {}, int* found = nullptr);

// The same search over a model's rows: the display text of its `columns`.
int FindRow(const QAbstractItemModel& model, const QString& text, int from,
            const std::vector<int>& columns, int* found = nullptr);

}  // namespace kestrava::shell
