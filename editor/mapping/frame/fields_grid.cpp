/*
 * Shows the fields list in a table view, with pick lists or an ellipsis editor for some columns,
 * title-click sorting, text search and dragging a field out. The list owns the current row, and
 * the grid keeps its own current cell in step both ways: a move in the grid calls SetCurrent, and
 * a move in the list comes back through FollowList, with following_ breaking the loop. Sorting and
 * searching first post an open cell edit, so they work on what the user has typed.
 */
#include "editor/mapping/frame/fields_grid.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

#include "editor/mapping/frame/imp_ed_messages.h"
#include "editor/mapping/mapping_messages.h"
#include "editor/mapping/source_preview/source_grid.h"
#include "widgets/grid/pick_list_delegate.h"
#include "widgets/grid/table_search.h"
#include "widgets/support/prompter.h"

namespace kestrava::editor {

namespace {

using Col = TFieldsList::Column;

// The ellipsis editor's parts.
class TEllipsisEditor : public QWidget {
  public:
    explicit TEllipsisEditor(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        edit = new QLineEdit(this);
        edit->setFrame(false);
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        button->setToolTip(msg::kCalculated);
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        // Focus given to the editor widget lands in the text field, so typing works as soon as the
        // cell opens.
        setFocusProxy(edit);
    }
    QLineEdit* edit;
    QToolButton* button;
};

}  // namespace

QWidget* TEllipsisDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    auto* editor = new TEllipsisEditor(parent);
    // A persistent index follows its record if the rows are reordered while the editor is open,
    // and turns invalid if the row goes away.
    const QPersistentModelIndex at(index);
    connect(editor->button, &QToolButton::clicked, this,
            [this, at] { emit EllipsisClicked(at); });
    return editor;
}

void TEllipsisDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The cast relies on createEditor making no other kind of editor; setModelData depends on the
    // same.
    static_cast<TEllipsisEditor*>(editor)->edit->setText(index.data(Qt::EditRole).toString());
}

void TEllipsisDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    model->setData(index, static_cast<TEllipsisEditor*>(editor)->edit->text(), Qt::EditRole);
}

TFieldsGrid::TFieldsGrid(TFieldsList& list, QWidget* parent) : QTableView(parent), list_(list) {
    setObjectName(QStringLiteral("gFieldsList"));
    // Must come before the header and selection code below: the sections come from the model, and
    // setModel creates the selection model connected further down.
    setModel(&list_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    // The view's own drag stays off because mouseMoveEvent starts one that carries a single field
    // name.
    setDragEnabled(false);
    setAlternatingRowColors(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();

    // The columns in the grid's order; Notes belongs to the panel.
    QHeaderView* header = horizontalHeader();
    const std::vector<Col>& order = TFieldsList::GridColumns();
    for (int visual = 0; visual < static_cast<int>(order.size()); ++visual) {
        // Places are filled from the left, so a column still to be placed is at or right of its
        // target and finished places never shift. Data Type, logical column 5, moves to place 2
        // and pushes Size/Precision to 3, where it belongs.
        header->moveSection(header->visualIndex(order[visual]), visual);
    }
    setColumnHidden(TFieldsList::cNotes, true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, this, [this](int s) { TitleClicked(s); });

    auto pickList = [this](Col column, const QStringList& items) {
        auto* d = new shell::TPickListDelegate(this);
        d->SetPickList(items);
        setItemDelegateForColumn(column, d);
        return d;
    };
    pickList(Col::cMappingType, msg::kGridMappingTypes);
    pickList(Col::cDateFormat, msg::kGridDateFormats);
    pickList(Col::cIfNull, msg::kIfNullItems);
    pickList(Col::cIfError, msg::kIfErrorItems);
    // Starts empty and is kept in a member, since the source field names arrive later through
    // SetSourceFields.
    mappedToPicks_ = pickList(Col::cMappedTo, {});
    auto* ellipsis = new TEllipsisDelegate(this);
    setItemDelegateForColumn(Col::cExpression, ellipsis);
    connect(ellipsis, &TEllipsisDelegate::EllipsisClicked, this, [this](const QModelIndex& at) {
        // The clicked row is made current before the request goes out, so a receiver that reads
        // the current row gets the right one. With an invalid index the request is still sent, for
        // the row that is current.
        if (at.isValid()) {
            list_.SetCurrent(at.row());
        }
        emit ExpressionEditRequested();
    });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!following_ && current.isValid() && current.row() != list_.Current()) {
                    list_.SetCurrent(current.row());
                }
            });
    connect(&list_, &TFieldsList::CurrentChanged, this, [this](int row) { FollowList(row); });
    connect(&list_, &QAbstractItemModel::modelReset, this,
            [this] { FollowList(list_.Current()); });
    // Sort changes the current row without CurrentChanged, so the grid reads it again once the new
    // layout is announced.
    connect(&list_, &QAbstractItemModel::layoutChanged, this,
            [this] { FollowList(list_.Current()); });

    actFind = new QAction(msg::kFind, this);
    actFind->setShortcut(QKeySequence::Find);
    // The shortcut also works while a cell editor inside the grid has the focus.
    actFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actFind);
    connect(actFind, &QAction::triggered, this, [this] { Find(); });

    // Appending many rows restarts the same zero-length timer, so the columns are measured once,
    // when control returns to the event loop, and not for every row.
    fit_.setSingleShot(true);
    fit_.setInterval(0);
    connect(&fit_, &QTimer::timeout, this, [this] { FitColumns(); });
    connect(&list_, &QAbstractItemModel::modelReset, &fit_, qOverload<>(&QTimer::start));
    connect(&list_, &QAbstractItemModel::rowsInserted, &fit_, qOverload<>(&QTimer::start));
}

void TFieldsGrid::FitColumns() {
    constexpr int kWidest = 240;
    resizeColumnsToContents();
    for (int c = 0; c < TFieldsList::kColumnCount; ++c) {
        // Caps only the wide columns: one that needs 500 pixels gets 240, one that needs 120 keeps
        // it.
        if (columnWidth(c) > kWidest) {
            setColumnWidth(c, kWidest);
        }
    }
}

void TFieldsGrid::SetSourceFields(const QStringList& names) {
    mappedToPicks_->SetPickList(names);
}

void TFieldsGrid::PostPendingEdit() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    if (QWidget* editor = indexWidget(currentIndex())) {
        // Committing has to come first, because closing the editor discards its text. NoHint keeps
        // the view from opening a neighbouring cell.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// The field name travels as UTF-8 under the target-field type. The object has no parent;
// mouseMoveEvent hands it to the QDrag, which takes ownership.
QMimeData* TFieldsGrid::DragData(int row) const {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kTargetFieldMime), list_.Row(row).Field.toUtf8());
    return data;
}

void TFieldsGrid::TitleClicked(int section) {
    if (section < 0 || section >= TFieldsList::kColumnCount) {
        return;
    }
    // Repeated clicks on one title switch between ascending and descending; a different title
    // starts with ascending.
    const Qt::SortOrder order = sortColumn_ == section && sortOrder_ == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    PostPendingEdit();
    sortColumn_ = section;
    sortOrder_ = order;
    QHeaderView* header = horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(section, order);
    list_.Sort(static_cast<Col>(section), order);
}

void TFieldsGrid::Find() {
    const std::optional<QString> text =
        shell::CurrentPrompter().InputQuery(msg::kFind, msg::kTextToFind, lastFind_);
    // A cancelled prompt and an empty text both end the search without a beep and keep the last
    // search text.
    if (!text || text->isEmpty()) {
        return;
    }
    lastFind_ = *text;
    if (!FindNext(*text)) {
        QApplication::beep();
    }
}

bool TFieldsGrid::FindNext(const QString& text) {
    static const std::vector<int> columns(TFieldsList::GridColumns().begin(),
                                          TFieldsList::GridColumns().end());
    PostPendingEdit();
    int column = TFieldsList::cField;
    // Starts below the current row, so repeating a search moves on to a later match; with no
    // current row (-1) it starts at row 0.
    const int row = shell::FindRow(list_, text, list_.Current() + 1, columns, &column);
    if (row < 0) {
        return false;
    }
    list_.SetCurrent(row);
    // SetCurrent may already have brought the grid to this row through FollowList, but in the old
    // column; this step selects the cell that matched.
    setCurrentIndex(list_.index(row, column));
    scrollTo(currentIndex());
    return true;
}

void TFieldsGrid::FollowList(int row) {
    // The grid's own moves have set the row already and keep their column in
    // view; a row chosen elsewhere is shown from the grid's first column.
    if (row < 0 || row >= list_.RecordCount() || currentIndex().row() == row) {
        return;
    }
    // setCurrentIndex emits currentRowChanged before it returns, and the flag keeps that handler
    // from calling SetCurrent again.
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column()
                                                : static_cast<int>(TFieldsList::cField);
    setCurrentIndex(list_.index(row, column));
    scrollTo(currentIndex());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    following_ = false;
}

void TFieldsGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        pressPos_ = event->position().toPoint();
        // Gives -1 below the last row, which mouseMoveEvent takes as no drag.
        pressRow_ = rowAt(pressPos_.y());
    }
}

void TFieldsGrid::mouseMoveEvent(QMouseEvent* event) {
    // The row is checked against the count again because the list may have shrunk since the press.
    // The distance is the sum of both directions, so 3 across and 4 down count as 7.
    if ((event->buttons() & Qt::LeftButton) && pressRow_ >= 0 &&
        pressRow_ < list_.RecordCount() &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= kDragThreshold) {
        const int row = pressRow_;
        // Cleared before exec, which runs until the drop, so later mouse moves cannot start a
        // second drag from the same press.
        pressRow_ = -1;
        // The drop maps the current row.
        list_.SetCurrent(row);
        auto* drag = new QDrag(this);
        drag->setMimeData(DragData(row));
        drag->exec(Qt::CopyAction);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void TFieldsGrid::mouseReleaseEvent(QMouseEvent* event) {
    pressRow_ = -1;
    QTableView::mouseReleaseEvent(event);
}

}  // namespace kestrava::editor
