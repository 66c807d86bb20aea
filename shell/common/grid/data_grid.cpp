/*
 * Keeps a table view and a TMemTable on the same record and turns the view's selection into record
 * operations. Moves go both ways: the table's CurrentChanged reaches FollowTable, and the user's
 * moves reach currentChanged, which sets the table's record; `following_` keeps one from setting
 * off the other. View rows count from 0 and RecNo from 1, so the code converts between them.
 * DeleteSelection asks SelectionKind whether to delete records or clear cells.
 */
#include "shell/common/grid/data_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <map>
#include <set>

#include "shell/common/grid/grid_messages.h"
#include "shell/common/grid/mem_table.h"
#include "shell/common/support/prompter.h"
#include "shell/common/support/slot_guard.h"

namespace kestrava::shell {

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setWordWrap(false);
}

void TDataGrid::SetDataSet(TMemTable* table) {
    // Without this the former table would still move this grid.
    if (table_)
        disconnect(table_, nullptr, this, nullptr);
    table_ = table;
    setModel(table);
    if (!table)
        return;
    connect(table, &TMemTable::CurrentChanged, this, &TDataGrid::FollowTable);
    // A reset can change the fields, so the hidden columns are set again from their Visible flags.
    connect(table, &QAbstractItemModel::modelReset, this, &TDataGrid::ApplyHiddenColumns);
    connect(table, &QAbstractItemModel::headerDataChanged, this, &TDataGrid::ApplyHiddenColumns);
    ApplyHiddenColumns();
    // A RecNo of 0 gives row -1, which FollowTable ignores.
    FollowTable(table->RecNo() - 1);
}

void TDataGrid::ApplyHiddenColumns() {
    for (int f = 0; f < table_->FieldCount(); ++f)
        setColumnHidden(f, !table_->Field(f).Visible);
}

void TDataGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
}

void TDataGrid::SetTitleColor(const QColor& color, const QColor& text) {
    titleColor_ = color;
    titleText_ = text;
    // The inner arg fills in the text colour first; without a valid one "%3" becomes empty and no
    // colour rule is written.
    const QString css = QStringLiteral("QHeaderView::section { background-color: %1; padding: 2px; "
                                       "border: 0px; border-right: 1px solid %2; "
                                       "border-bottom: 1px solid %2; %3}")
                            .arg(color.name(), color.darker(130).name(),
                                 text.isValid() ? QStringLiteral("color: %1; ").arg(text.name())
                                                : QString());
    horizontalHeader()->setStyleSheet(css);
    verticalHeader()->setStyleSheet(css);
}

void TDataGrid::SetRowHeight(int height) {
    if (height > 0) {
        // A height above 0 also lets the user drag row borders; 0 locks the rows again at the
        // font's height plus 6.
        verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        verticalHeader()->setDefaultSectionSize(height);
    } else {
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    }
}

void TDataGrid::SetFontSize(int points) {
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    horizontalHeader()->setFont(f);
    // Overwrites a height set by SetRowHeight, so that call has to come after this one to last.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
}

void TDataGrid::FollowTable(int row) {
    if (following_ || row < 0)
        return;
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex target = model()->index(row, column);
    // NoUpdate moves the current cell and leaves the selection as it is.
    if (target.isValid() && target.row() != currentIndex().row())
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    following_ = false;
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // A move sideways stays in the record, so it posts nothing.
    if (following_ || !table_ || !current.isValid() || current.row() == table_->RecNo() - 1)
        return;
    following_ = true;
    // Leaving a record posts its edit; a refused post is shown and the grid
    // returns to the record.
    const bool moved = Guarded([&] { table_->SetRecNo(current.row() + 1); });
    // Cleared before FollowTable, which returns at once while the flag is set.
    following_ = false;
    if (!moved)
        FollowTable(table_->RecNo() - 1);
}

TGridSelection TDataGrid::SelectionKind() const {
    if (!table_ || !selectionModel())
        return TGridSelection::None;
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.size() <= 1)
        return TGridSelection::None;
    const int rows = table_->RecordCount();
    const QModelIndexList fullRows = selectionModel()->selectedRows();
    const QModelIndexList fullColumns = selectionModel()->selectedColumns();
    // With 3 records, 3 full rows are All and 2 are Rows.
    if (rows > 0 && fullRows.size() == rows)
        return TGridSelection::All;
    // One full row is enough for Rows, even with loose cells selected elsewhere; DeleteSelection
    // then takes the full rows and leaves those cells.
    if (!fullRows.isEmpty())
        return TGridSelection::Rows;
    if (!fullColumns.isEmpty())
        return TGridSelection::Columns;
    return TGridSelection::Rectangle;
}

std::vector<int> TDataGrid::SelectedRecords() const {
    // The set sorts the rows, and DeleteSelection relies on that order.
    std::set<int> rows;
    if (selectionModel()) {
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows.insert(i.row());
    }
    return {rows.begin(), rows.end()};
}

void TDataGrid::DeleteSelection() {
    if (!table_ || !table_->Active())
        return;
    const TGridSelection kind = SelectionKind();
    if (kind == TGridSelection::None)
        return;
    if (kind == TGridSelection::Rows || kind == TGridSelection::All) {
        // Deleting records asks first unless confirmation is off; clearing cells further down does
        // not ask.
        if (confirmDelete_ && Confirm(QString::fromUtf8(messages::kDeleteSelected),
                                      ConfirmButtons::OkCancel) != ConfirmAnswer::Ok)
            return;
        // Read before clearSelection, which would leave nothing to read.
        const std::vector<int> rows = SelectedRecords();
        clearSelection();
        // From the last row up: with rows 1 and 3 selected, deleting 1 first would turn 3 into 2.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            table_->SetRecNo(*it + 1);
            table_->Delete();
        }
        return;
    }
    // Cleared cells, record by record.
    std::map<int, std::vector<int>> cells;
    // Grouped by row, so a record with three selected cells gets one Edit and one Post.
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        cells[i.row()].push_back(i.column());
    for (const auto& [row, columns] : cells) {
        table_->SetRecNo(row + 1);
        table_->Edit();
        for (int c : columns) {
            // Calculated and auto-increment fields keep their values.
            const TFieldDef& f = table_->Field(c);
            if (!f.Calculate && f.DataType != TFieldType::ftAutoInc)
                table_->SetFieldNull(c);
        }
        table_->Post();
    }
}

void TDataGrid::FitColumnsToContents() {
    resizeColumnsToContents();
}

}  // namespace kestrava::shell
