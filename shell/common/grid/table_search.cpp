/*
 * Searches the displayed text of a table's records, ignoring case, from a given row on and round
 * past the end. It returns the row of the first hit, or -1 when nothing matches, the text is empty
 * or there are no records.
 */
#include "shell/common/grid/table_search.h"

#include "shell/common/grid/mem_table.h"

namespace kestrava::shell {

int FindRecord(const TMemTable& table, const QString& text, int from, const std::vector<int>& fields,
               int* found) {
    const int count = table.Active() ? table.RecordCount() : 0;
    if (text.isEmpty() || count == 0)
        return -1;
    std::vector<int> searched = fields;
    // An empty field list means the visible fields.
    if (searched.empty()) {
        for (int f = 0; f < table.FieldCount(); ++f) {
            if (table.Field(f).Visible)
                searched.push_back(f);
        }
    }
    // Brings the start into range: with 5 records, 7 becomes 2 and -1 becomes 4.
    from = ((from % count) + count) % count;
    for (int step = 0; step < count; ++step) {
        const int row = (from + step) % count;
        for (int f : searched) {
            if (table.DisplayText(f, table.Value(row, f)).contains(text, Qt::CaseInsensitive)) {
                if (found)
                    *found = f;
                return row;
            }
        }
    }
    return -1;
}

}  // namespace kestrava::shell
