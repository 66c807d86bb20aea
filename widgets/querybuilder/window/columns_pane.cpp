/*
 * Converts one part of a query into editable grid rows and back, and serves those rows to a Qt
 * view as a table model. ColumnRowsOf gathers select items, sorting and grouping into rows, and
 * ApplyColumnRows writes an edited set of rows back over the same query part. Between the two, the
 * model holds the rows given to SetRows. An edit in a cell does not touch them: setData builds a
 * changed copy and sends it out through the Edited signal.
 */
#include "widgets/querybuilder/window/columns_pane.h"

#include <QMetaObject>
#include <algorithm>
#include <climits>

namespace kestrava::shell {

namespace {

// Matches by expression or alias, ignoring case and outer spaces in the text: " cost " names an
// item whose alias is "Cost". Blank text names nothing.
bool Names(const TSelectItem& item, const QString& text) {
    const QString t = text.trimmed();
    return !t.isEmpty() &&
           (t.compare(item.Expression, Qt::CaseInsensitive) == 0 ||
            (!item.Alias.isEmpty() && t.compare(item.Alias, Qt::CaseInsensitive) == 0));
}

bool AnyNames(const std::vector<TSelectItem>& items, const QString& text) {
    return std::any_of(items.begin(), items.end(),
                       [&](const TSelectItem& i) { return Names(i, text); });
}

}  // namespace

// The position of each name is the numeric value of TColumnRow::TSort. data() and setData()
// convert by index, so both orders must change together.
QStringList SortTypeNames() {
    return {QString(), QStringLiteral("Ascending"), QStringLiteral("Descending")};
}

// Sorting is read from the whole query, grouping only from the given part. The part must be a
// valid index.
std::vector<TColumnRow> ColumnRowsOf(const TQuery& query, int part) {
    std::vector<TColumnRow> rows;
    const TUnionPart& p = query.Parts.at(part);
    for (const TSelectItem& item : p.Items) {
        TColumnRow row;
        row.Expression = item.Expression;
        row.Alias = item.Alias;
        for (int k = 0; k < int(query.OrderBy.size()); ++k) {
            if (Names(item, query.OrderBy[k].Expression)) {
                row.Sort = query.OrderBy[k].Descending ? TColumnRow::TSort::Descending
                                                       : TColumnRow::TSort::Ascending;
                // The number is the 1-based place in the query's full ORDER BY. With "x, b" there
                // and only b selected, b gets 2, so numbers may have gaps. The first match wins.
                row.SortOrder = k + 1;
                break;
            }
        }
        row.Grouped = std::any_of(p.GroupBy.begin(), p.GroupBy.end(),
                                  [&](const QString& g) { return Names(item, g); });
        rows.push_back(row);
    }
    return rows;
}

// Rebuilds the items, then ORDER BY, then GROUP BY. Entries that named none of the former items
// have no row to represent them, so they are carried over behind those from the rows.
void ApplyColumnRows(TQuery& query, int part, const std::vector<TColumnRow>& rows) {
    TUnionPart& p = query.Parts.at(part);
    // What the rows stood for before: the items they no longer name go.
    const std::vector<TSelectItem> before = p.Items;
    p.Items.clear();
    // The sorted list below holds pointers into this vector, so it must not grow or shrink once
    // they are taken.
    std::vector<TColumnRow> kept;
    for (const TColumnRow& row : rows) {
        if (row.Expression.trimmed().isEmpty())
            continue;
        kept.push_back(row);
        p.Items.push_back({row.Expression.trimmed(), row.Alias.trimmed()});
    }

    std::vector<const TColumnRow*> sorted;
    for (const TColumnRow& row : kept) {
        if (row.Sort != TColumnRow::TSort::None)
            sorted.push_back(&row);
    }
    // Unnumbered sorts go last, in row order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TColumnRow* a, const TColumnRow* b) {
        // Orders 2, 0, 1 sort as 1, 2, 0. Equal numbers keep row order because the sort is stable.
        const int x = a->SortOrder > 0 ? a->SortOrder : INT_MAX;
        const int y = b->SortOrder > 0 ? b->SortOrder : INT_MAX;
        return x < y;
    });
    std::vector<TOrderItem> order;
    for (const TColumnRow* row : sorted)
        order.push_back({row->Expression.trimmed(), row->Sort == TColumnRow::TSort::Descending});
    for (const TOrderItem& o : query.OrderBy) {
        // An entry that named a former item is dropped here; if its row is still sorted, it has
        // already been added above.
        if (!AnyNames(before, o.Expression))
            order.push_back(o);
    }
    query.OrderBy = std::move(order);

    QStringList group;
    for (const TColumnRow& row : kept) {
        if (row.Grouped)
            group << row.Expression.trimmed();
    }
    for (const QString& g : p.GroupBy) {
        if (!AnyNames(before, g))
            group << g;
    }
    p.GroupBy = group;
}

void TColumnsModel::SetRows(std::vector<TColumnRow> rows) {
    beginResetModel();
    fRows = std::move(rows);
    endResetModel();
}

int TColumnsModel::rowCount(const QModelIndex& parent) const {
    // The last row takes a new expression.
    return parent.isValid() ? 0 : int(fRows.size()) + 1;
}

int TColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cCount;
}

QVariant TColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by section, so the captions must stay in the order of the column constants.
    static const char* const captions[] = {"Expression", "Alias", "Sort Type", "Sort Order",
                                           "Grouping"};
    return QString::fromLatin1(captions[section]);
}

Qt::ItemFlags TColumnsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The new row takes only its expression.
    if (index.row() == int(fRows.size()))
        return index.column() == cExpression ? f | Qt::ItemIsEditable : f;
    if (index.column() == cGrouping)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant TColumnsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(fRows.size()))
        return {};
    const TColumnRow& row = fRows[index.row()];
    // Only the check state is answered, so no text is drawn beside the box.
    if (index.column() == cGrouping)
        return role == Qt::CheckStateRole ? QVariant(row.Grouped ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
        case cExpression:
            return row.Expression;
        case cAlias:
            return row.Alias;
        case cSortType:
            return SortTypeNames().at(int(row.Sort));
        case cSortOrder:
            return row.SortOrder > 0 ? QVariant(row.SortOrder) : QVariant(QString());
        default:
            return {};
    }
}

// Returns true once a changed copy is queued for sending, and false if the input is rejected or
// changes nothing.
bool TColumnsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    std::vector<TColumnRow> rows = fRows;
    if (index.row() == int(rows.size())) {
        if (index.column() != cExpression || value.toString().trimmed().isEmpty())
            return false;
        // The extra last row becomes a real one only when it gets a non-blank expression.
        rows.emplace_back();
    }
    TColumnRow& row = rows[index.row()];
    switch (index.column()) {
        case cExpression:
            row.Expression = value.toString();
            break;
        case cAlias:
            row.Alias = value.toString();
            break;
        case cSortType: {
            // Unknown text gives index -1, which is raised to 0, meaning no sort.
            const int sort = std::max<int>(0, SortTypeNames().indexOf(value.toString()));
            row.Sort = TColumnRow::TSort(sort);
            if (row.Sort == TColumnRow::TSort::None) {
                row.SortOrder = 0;
            } else if (row.SortOrder == 0) {
                // A newly sorted row goes last: with orders 1 and 3 in use it gets 4. Switching
                // direction keeps the existing number.
                int last = 0;
                for (const TColumnRow& r : rows)
                    last = std::max(last, r.SortOrder);
                row.SortOrder = last + 1;
            }
            break;
        }
        case cSortOrder: {
            bool ok = false;
            const int n = value.toString().trimmed().toInt(&ok);
            if (!ok || n < 0)
                return false;
            row.SortOrder = n;
            // Sort type and number are kept in step: a positive number on an unsorted row makes it
            // ascending, and 0 removes the sort.
            if (n > 0 && row.Sort == TColumnRow::TSort::None)
                row.Sort = TColumnRow::TSort::Ascending;
            if (n == 0)
                row.Sort = TColumnRow::TSort::None;
            break;
        }
        case cGrouping:
            if (role != Qt::CheckStateRole)
                return false;
            row.Grouped = value.toInt() == Qt::Checked;
            break;
        default:
            return false;
    }
    if (rows == fRows)
        return false;
    // Queued, so receivers run after setData has returned, and one that calls SetRows does not
    // reset the model in the middle of the view's commit. The lambda owns its copy of the rows.
    QMetaObject::invokeMethod(
        this, [this, rows] { Q_EMIT Edited(rows); }, Qt::QueuedConnection);
    return true;
}

}  // namespace kestrava::shell
