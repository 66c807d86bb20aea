// The columns pane of the query builder, under the diagram: one row per
// select expression of the active union part with its alias, sort and
// grouping, and an empty row at the end that takes a new expression.
//
// TColumnRow and its two functions are the pane's view of the query;
// TColumnsModel shows the rows and reports each edit as the whole new list
// (Edited, queued), which the window writes into the query and then shows
// anew.
//
// Threading: main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "widgets/querybuilder/query_model.h"

namespace kestrava::shell {

struct TColumnRow {
    QString Expression;
    QString Alias;
    enum class TSort { None, Ascending, Descending } Sort = TSort::None;
    // Place in the ORDER BY from 1; 0 when not sorted.
    int SortOrder = 0;
    bool Grouped = false;
    bool operator==(const TColumnRow&) const = default;
};

// The rows of part `part`: its select list, each with the ORDER BY item and
// the GROUP BY item that name its expression or alias.
std::vector<TColumnRow> ColumnRowsOf(const TQuery& query, int part);

// Writes `rows` into part `part`: the select list (rows without expression
// are left out), the ORDER BY (the sorted rows by sort order, then the items
// no row names) and the part's GROUP BY (the grouped rows, then the items no
// row names).
void ApplyColumnRows(TQuery& query, int part, const std::vector<TColumnRow>& rows);

// The sort texts of the pane: "", "Ascending", "Descending".
QStringList SortTypeNames();

class TColumnsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum TColumn { cExpression, cAlias, cSortType, cSortOrder, cGrouping, cCount };

    explicit TColumnsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetRows(std::vector<TColumnRow> rows);
    const std::vector<TColumnRow>& Rows() const { return fRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  Q_SIGNALS:
    // Queued, so that the window may show the pane anew.
    void Edited(const std::vector<TColumnRow>& rows);

  private:
    std::vector<TColumnRow> fRows;
};

}  // namespace kestrava::shell
