/*
 * Shows a memory table in a grid, directly or through a grouping model, with an optional filter
 * model on top of either. Three row numbers are in play: the view's row, the source row beneath
 * the filter, and the 0-based record, which is the table's RecNo minus 1; RecordOfRow and
 * RowOfRecord translate between the ends. The grid's current cell and the table's current record
 * follow each other through currentChanged and FollowTable, and `following_` keeps one from
 * setting off the other again. After a change of model, grouping or filter, GroupingReset rebuilds
 * the spans of the group rows and finds the current record again.
 */
#include "widgets/grid/data_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <map>
#include <set>

#include "widgets/grid/filter_row.h"
#include "widgets/grid/grid_messages.h"
#include "widgets/grid/group_panel.h"
#include "widgets/grid/grouping_model.h"
#include "widgets/grid/mem_table.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::shell {

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent) {
    filterHeader_ = new TFilterHeader(this);
    // Comes before the header settings below, since they apply to whichever header is installed at
    // that moment.
    setHorizontalHeader(filterHeader_);
    connect(filterHeader_, &TFilterHeader::FilterChanged, this, &TDataGrid::FilterChanged);
    connect(filterHeader_, &TFilterHeader::LeaveFilterRow, this, [this](int field) {
        setFocus();
        if (model() && model()->rowCount() > 0)
            setCurrentIndex(model()->index(0, field));
    });
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setWordWrap(false);
    grouping_ = new TGroupingModel(this);
    // Behind the filter, the grid follows the filter's reset, which comes later.
    connect(grouping_, &QAbstractItemModel::modelReset, this, [this] {
        if (!filter_)
            GroupingReset();
    });
    // The header is a scroll area, so its mouse events arrive at its viewport; watching the header
    // itself would miss them.
    horizontalHeader()->viewport()->installEventFilter(this);
}

void TDataGrid::SetDataSet(TMemTable* table) {
    if (table_)
        disconnect(table_, nullptr, this, nullptr);
    table_ = table;
    grouping_->SetTable(grouped_ ? table : nullptr);
    UseModel(grouped_ && table ? static_cast<QAbstractItemModel*>(grouping_) : table);
    if (!table)
        return;
    // A record made current is shown, even inside a collapsed group.
    connect(table, &TMemTable::CurrentChanged, this,
            [this](int record) { FollowTable(record, true); });
    // A filter belongs to the data that was open: closing the table empties both the boxes and the
    // model's filters, so the next result starts unfiltered.
    connect(table, &TMemTable::StateChanged, this, [this](TDataSetState state) {
        if (state != TDataSetState::dsInactive || !filter_)
            return;
        filterHeader_->ClearFilterTexts();
        filter_->ClearFilters();
    });
    connect(table, &QAbstractItemModel::modelReset, this, &TDataGrid::ApplyHiddenColumns);
    connect(table, &QAbstractItemModel::headerDataChanged, this, &TDataGrid::ApplyHiddenColumns);
    ApplyHiddenColumns();
    // RecNo counts from 1; with no current record it is 0, and FollowTable ignores the resulting
    // -1.
    FollowTable(table->RecNo() - 1);
}

// Puts `model` under the view. With the filter row on, it becomes the filter's source and the view
// keeps showing the filter, so callers pass the table or the grouping model and never the filter
// itself.
void TDataGrid::UseModel(QAbstractItemModel* model) {
    if (filter_) {
        if (filter_->sourceModel() != model)
            filter_->setSourceModel(model);
        model = filter_;
    }
    // The view already shows this model, so its selection model is kept and just the spans and the
    // current row are renewed.
    if (this->model() == model) {
        GroupingReset();
        return;
    }
    // Qt's setModel creates a new selection model and leaves the old one to the caller. It is
    // deleted after the switch, when the view no longer uses it; on the first call it may be null.
    QItemSelectionModel* old = selectionModel();
    setModel(model);
    delete old;
    GroupingReset();
}

void TDataGrid::ApplyHiddenColumns() {
    if (!table_)
        return;
    // View columns and table fields share their numbers, in grouped mode too. This runs again
    // after a table reset or a header change, so a field's Visible flag takes effect then.
    for (int f = 0; f < table_->FieldCount(); ++f)
        setColumnHidden(f, !table_->Field(f).Visible);
}

void TDataGrid::ShowGroupPanel(bool show) {
    groupPanel_->setVisible(show);
    if (show == grouped_)
        return;
    // Set before SetTable, so that a reset raised by it is already handled in the new mode.
    grouped_ = show;
    // A hidden panel groups nothing, and keeps no levels.
    grouping_->SetTable(show ? table_ : nullptr);
    if (table_)
        UseModel(show ? static_cast<QAbstractItemModel*>(grouping_) : table_);
}

void TDataGrid::ShowFilterRow(bool show) {
    if (show == FilterRowShown())
        return;
    // Read before `filter_` changes. Later it would be wrong either way: a new filter has no
    // source yet, and once `filter_` is null the view still shows the old filter model.
    QAbstractItemModel* source = SourceModel();
    if (show) {
        filter_ = new TGridFilterModel(this);
        connect(filter_, &QAbstractItemModel::modelReset, this, &TDataGrid::GroupingReset);
        // Group rows stay, and so does a record being inserted.
        filter_->SetKeptRows([this](int sourceRow) {
            if (grouped_ && grouping_->IsGroupRow(sourceRow))
                return true;
            const int record = grouped_ ? grouping_->RecordOfRow(sourceRow) : sourceRow;
            return table_ && table_->State() == TDataSetState::dsInsert &&
                   record == table_->RecNo() - 1;
        });
    } else {
        filterHeader_->ClearFilterTexts();
    }
    // When hiding, `filter_` is cleared first so that UseModel puts the source straight under the
    // view; the old filter is deleted at the end, after the view has let go of it.
    TGridFilterModel* old = filter_;
    if (!show)
        filter_ = nullptr;
    filterHeader_->SetFilterRowVisible(show);
    if (source)
        UseModel(source);
    if (!show)
        delete old;
}

bool TDataGrid::FilterRowShown() const {
    return filter_ != nullptr;
}

QAbstractItemModel* TDataGrid::SourceModel() const {
    return filter_ ? filter_->sourceModel() : model();
}

// With a filter that shows source rows 2, 5 and 7, view row 1 gives 5. Without a filter the row
// comes back unchanged, and a row past the end gives -1.
int TDataGrid::SourceRow(int row) const {
    if (!filter_ || row < 0)
        return row;
    const QModelIndex at = filter_->index(row, 0);
    return at.isValid() ? filter_->mapToSource(at).row() : -1;
}

// The reverse of SourceRow: in the same example source row 5 gives 1, and the hidden row 3 gives
// -1, because mapFromSource returns an invalid index for it.
int TDataGrid::ViewRow(int sourceRow) const {
    if (!filter_ || sourceRow < 0 || !filter_->sourceModel())
        return sourceRow;
    return filter_->mapFromSource(filter_->sourceModel()->index(sourceRow, 0)).row();
}

void TDataGrid::FilterChanged(int field, const QString& text) {
    if (!filter_)
        return;
    filter_->SetColumnFilter(field, text);
    // Filtering shifts the rows, so spans set for the old positions would cover the wrong ones.
    GroupingReset();
    // A current record the filter hides gives way to the first row shown.
    if (table_ && table_->Active() && RowOfRecord(table_->RecNo() - 1) < 0 &&
        model()->rowCount() > 0) {
        // The column is kept, or the filtered one is used if no cell is current. Making the cell
        // current moves the table along through currentChanged when the row stands for a record.
        const int column = currentIndex().isValid() ? currentIndex().column() : field;
        setCurrentIndex(model()->index(0, column));
    }
}

int TDataGrid::RecordOfRow(int row) const {
    const int source = SourceRow(row);
    if (source < 0)
        return -1;
    return grouped_ ? grouping_->RecordOfRow(source) : source;
}

int TDataGrid::RowOfRecord(int record) const {
    return ViewRow(grouped_ ? grouping_->RowOfRecord(record) : record);
}

// Safe to call in either mode: old spans always go, and without the grouping model as source
// nothing more is done.
void TDataGrid::GroupingReset() {
    clearSpans();
    if (!table_ || SourceModel() != grouping_)
        return;
    ApplyHiddenColumns();
    if (grouped_) {
        // The group text sits in the first column the grid shows.
        int first = 0;
        while (first < table_->FieldCount() && isColumnHidden(first))
            ++first;
        grouping_->SetTextColumn(first);
        // With five fields and field 0 hidden, `first` is 1 and the group text spans 4 columns. A
        // span of one cell is not set, and with every column hidden the span is 0, so the loop
        // does not run.
        const int span = table_->FieldCount() - first;
        for (int row = 0; span > 1 && row < model()->rowCount(); ++row) {
            if (grouping_->IsGroupRow(SourceRow(row)))
                setSpan(row, first, 1, span);
        }
    }
    FollowTable(table_->RecNo() - 1);
}

// Negative `expand` toggles, 0 collapses and a positive value expands. Returns false when the row
// is not a group row, which tells the mouse handler to go on with its normal work.
bool TDataGrid::ToggleGroup(int row, int expand) {
    const int source = SourceRow(row);
    if (!grouped_ || !grouping_->IsGroupRow(source))
        return false;
    grouping_->SetExpanded(source, expand < 0 ? !grouping_->IsExpanded(source) : expand > 0);
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // The group row becomes current without moving the table's record. Its view row is computed
    // anew after the change, on the basis that rows appear and vanish below a group row and its
    // own source row stays.
    following_ = true;
    setCurrentIndex(model()->index(ViewRow(source), column));
    following_ = false;
    return true;
}

void TDataGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && at.isValid() && ToggleGroup(at.row(), -1))
        return;
    QTableView::mousePressEvent(event);
}

void TDataGrid::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().row();
    // `row` is -1 when no cell is current, so Up reaches the filter box from an empty grid as well
    // as from the first row.
    if (filter_ && row <= 0 && event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        const int field = currentIndex().isValid() ? currentIndex().column() : 0;
        if (QLineEdit* box = filterHeader_->FilterEditor(field); box && box->isVisible()) {
            box->setFocus(Qt::ShortcutFocusReason);
            box->selectAll();
            return;
        }
    }
    // The key is used up even if the group is already in the wanted state, so Left and Right do
    // not move sideways inside a group row.
    if (grouped_ && grouping_->IsGroupRow(SourceRow(row)) && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Minus:
                ToggleGroup(row, 0);
                return;
            case Qt::Key_Right:
            case Qt::Key_Plus:
                ToggleGroup(row, 1);
                return;
            case Qt::Key_Space:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                ToggleGroup(row, -1);
                return;
            default:
                break;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDataGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!grouped_ || !table_ || !table_->Active()) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // A menu opened by keyboard has no useful mouse position, so it refers to the current cell and
    // opens at its centre.
    const QModelIndex at =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    const int field = at.isValid() ? at.column() : -1;
    if (field < 0)
        return;
    const std::vector<int>& groups = grouping_->GroupFields();
    const bool grouped = std::find(groups.begin(), groups.end(), field) != groups.end();
    QMenu menu(this);
    const QString name = table_->DisplayName(field);
    QAction* a = menu.addAction(
        QString::fromUtf8(grouped ? messages::kUngroupColumn : messages::kGroupByColumn).arg(name));
    const QPoint where = event->reason() == QContextMenuEvent::Mouse
                             ? event->globalPos()
                             : viewport()->mapToGlobal(visualRect(at).center());
    // A menu closed without a choice returns null, which also ends here.
    if (menu.exec(where) != a)
        return;
    grouped ? grouping_->RemoveGroupField(field) : grouping_->AddGroupField(field);
}

bool TDataGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                if (HeaderMouse(static_cast<QMouseEvent*>(event)))
                    return true;
                break;
            default:
                break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// Tracks a column title dragged to the group panel across press, move and release. Returns true
// for events the header must not see; a plain click or a resize returns false throughout and
// reaches the header as usual.
bool TDataGrid::HeaderMouse(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            dragging_ = false;
            // -1 means no drag can start: grouping is off, another button was pressed, or the
            // press missed every column.
            dragField_ = grouped_ && event->button() == Qt::LeftButton
                             ? horizontalHeader()->logicalIndexAt(pos)
                             : -1;
            dragStart_ = pos;
            return false;
        // Both tests must hold for a drag to begin. With a drag distance of 10, a press at (40, 5)
        // moved to (44, -8) has left the header and travelled 4 + 13 = 17, so it starts.
        case QEvent::MouseMove:
            if (dragField_ < 0 || !(event->buttons() & Qt::LeftButton))
                return false;
            // A title pulled out of the header, not along it (that resizes).
            if (!dragging_ && !horizontalHeader()->rect().contains(pos) &&
                (pos - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
                dragging_ = true;
                horizontalHeader()->viewport()->setCursor(Qt::ClosedHandCursor);
            }
            return dragging_;
        case QEvent::MouseButtonRelease: {
            // Copied because the drag state is reset before DropField runs, which leaves nothing
            // half finished for events that arrive meanwhile.
            const bool dropped = dragging_;
            const int field = dragField_;
            dragging_ = false;
            dragField_ = -1;
            if (!dropped)
                return false;
            horizontalHeader()->viewport()->unsetCursor();
            if (groupPanel_)
                groupPanel_->DropField(field, horizontalHeader()->viewport()->mapToGlobal(pos));
            return true;
        }
        default:
            return false;
    }
}

void TDataGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // Turning read-only off restores the triggers set in the constructor, so a change to one list
    // belongs in the other too.
    setEditTriggers(readOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void TDataGrid::SetTitleColor(const QColor& color, const QColor& text) {
    titleColor_ = color;
    titleText_ = text;
    // An invalid `text` colour leaves %3 empty, and the titles keep the style's own text colour.
    const QString css =
        QStringLiteral(
            "QHeaderView::section { background-color: %1; padding: 2px; "
            "border: 0px; border-right: 1px solid %2; "
            "border-bottom: 1px solid %2; %3}")
            .arg(color.name(), color.darker(130).name(),
                 text.isValid() ? QStringLiteral("color: %1; ").arg(text.name()) : QString());
    horizontalHeader()->setStyleSheet(css);
    verticalHeader()->setStyleSheet(css);
}

// Makes the row of `record` current, keeping the column. Without `reveal`, a record inside a
// collapsed group or hidden by the filter has no row, and the current cell stays where it is.
void TDataGrid::FollowTable(int record, bool reveal) {
    if (following_ || record < 0 || !model())
        return;
    following_ = true;
    if (reveal && grouped_ && grouping_->RowOfRecord(record) < 0)
        grouping_->Reveal(record);
    const int row = RowOfRecord(record);
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex target = model()->index(row, column);
    // NoUpdate moves the current cell and leaves the selection alone, so a table that changes its
    // record does not undo what the user selected.
    if (target.isValid() && target.row() != currentIndex().row())
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    following_ = false;
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    const int record = current.isValid() ? RecordOfRow(current.row()) : -1;
    // Group rows and moves within the same record leave the table alone, so walking along a
    // record's cells does not post its edit.
    if (following_ || !table_ || record < 0 || record == table_->RecNo() - 1)
        return;
    following_ = true;
    // Leaving a record posts its edit; a refused post is shown and the grid
    // returns to the record.
    const bool moved = Guarded([&] { table_->SetRecNo(record + 1); });
    // Cleared before FollowTable, which does nothing while it is set and so could not take the
    // grid back to the refused record.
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
    // Counts records and not view rows: with 10 records of which the filter shows 4, selecting
    // everything visible gives Rows, not All. All is tested first because it would also pass as
    // Rows.
    const size_t rows = size_t(table_->RecordCount());
    const size_t fullRows = SelectedRecords().size();
    const QModelIndexList fullColumns = selectionModel()->selectedColumns();
    if (rows > 0 && fullRows == rows)
        return TGridSelection::All;
    if (fullRows > 0)
        return TGridSelection::Rows;
    if (!fullColumns.isEmpty())
        return TGridSelection::Columns;
    return TGridSelection::Rectangle;
}

// The set yields ascending records without duplicates, an order DeleteSelection relies on. Rows
// that stand for no record, such as group rows, are left out.
std::vector<int> TDataGrid::SelectedRecords() const {
    std::set<int> rows;
    if (selectionModel()) {
        for (const QModelIndex& i : selectionModel()->selectedRows()) {
            if (const int record = RecordOfRow(i.row()); record >= 0)
                rows.insert(record);
        }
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
        if (confirmDelete_ && Confirm(QString::fromUtf8(messages::kDeleteSelected),
                                      ConfirmButtons::OkCancel) != ConfirmAnswer::Ok)
            return;
        // Read before clearSelection, after which there would be nothing left to read.
        const std::vector<int> rows = SelectedRecords();
        clearSelection();
        // Deletes from the highest record down. With records 2 and 5 selected, removing 2 first
        // would turn 5 into 4 and the second step would hit the wrong record.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            table_->SetRecNo(*it + 1);
            table_->Delete();
        }
        return;
    }
    // Cleared cells, record by record.
    std::map<int, std::vector<int>> cells;
    // All cells are collected before the first edit and kept by record number, so rows that shift
    // in the view during a post do not matter. Each record then gets one Edit and one Post,
    // however many of its cells are cleared.
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) {
        if (const int record = RecordOfRow(i.row()); record >= 0)
            cells[record].push_back(i.column());
    }
    for (const auto& [row, columns] : cells) {
        table_->SetRecNo(row + 1);
        table_->Edit();
        for (int c : columns) {
            // Calculated and auto-increment fields keep their values even when selected.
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
