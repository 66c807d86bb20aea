/*
 * Both searches run the same circular walk over row numbers and differ only in how they get a
 * cell's text: each passes a small function that yields what a row and field show. Empty text and
 * a source without rows end in -1 before that function is called.
 */
#include "widgets/grid/table_search.h"

#include <QAbstractItemModel>

#include "widgets/grid/mem_table.h"

namespace kestrava::shell {

namespace {

// Walks `count` rows from `from` round to it again; `shows(row, field)` is
// the text a field of a row shows.
template <typename Shows>
int RoundSearch(int count, const QString& text, int from, const std::vector<int>& fields,
                int* found, Shows shows) {
    if (text.isEmpty() || count == 0)
        return -1;
    // Brings the start into 0..count-1, negative ones included: with 5 rows, -1 gives 4 and 7
    // gives 2. The modulo needs the zero count to have returned already.
    from = ((from % count) + count) % count;
    for (int step = 0; step < count; ++step) {
        const int row = (from + step) % count;
        for (int f : fields) {
            if (shows(row, f).contains(text, Qt::CaseInsensitive)) {
                if (found)
                    *found = f;
                return row;
            }
        }
    }
    return -1;
}

}  // namespace

int FindRecord(const TMemTable& table, const QString& text, int from,
               const std::vector<int>& fields, int* found) {
    // A closed table counts as having no rows, so no value is read from it.
    const int count = table.Active() ? table.RecordCount() : 0;
    std::vector<int> searched = fields;
    if (searched.empty()) {
        for (int f = 0; f < table.FieldCount(); ++f) {
            if (table.Field(f).Visible)
                searched.push_back(f);
        }
    }
    return RoundSearch(count, text, from, searched, found,
                       [&](int row, int f) { return table.DisplayText(f, table.Value(row, f)); });
}

int FindRow(const QAbstractItemModel& model, const QString& text, int from,
            const std::vector<int>& columns, int* found) {
    return RoundSearch(model.rowCount(), text, from, columns, found, [&](int row, int column) {
        return model.index(row, column).data(Qt::DisplayRole).toString();
    });
}

}  // namespace kestrava::shell
