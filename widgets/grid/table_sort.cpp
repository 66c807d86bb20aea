/*
 * Orders a table by copying its records out, sorting the copies and appending them again, with one
 * comparison that other code can share.
 */
#include "widgets/grid/table_sort.h"

#include <algorithm>
#include <vector>

#include "widgets/grid/mem_table.h"

namespace kestrava::shell {

namespace {

bool IsNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

}  // namespace

int CompareFieldValues(const QVariant& a, const QVariant& b) {
    // With a null on one side the flags decide: null against 5 gives 0 - 1 = -1, and two nulls
    // give 0.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    if (IsNumber(a) && IsNumber(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
}

void SortTable(TMemTable& table, int field, bool descending) {
    if (table.State() == TDataSetState::dsEdit || table.State() == TDataSetState::dsInsert)
        table.Post();
    std::vector<TRecordValues> rows;
    rows.reserve(static_cast<std::size_t>(table.RecordCount()));
    for (int r = 0; r < table.RecordCount(); ++r)
        rows.push_back(table.Values(r));
    std::stable_sort(rows.begin(), rows.end(), [&](const TRecordValues& x, const TRecordValues& y) {
        const int c = CompareFieldValues(x.at(field), y.at(field));
        // Testing the opposite sign, not reversing the result, keeps equal records in their old
        // order when descending too; nulls then come last.
        return descending ? c > 0 : c < 0;
    });
    // The copies must be complete before the table is emptied.
    table.EmptyTable();
    for (const TRecordValues& row : rows)
        table.AppendRecord(row);
    table.First();
}

}  // namespace kestrava::shell
