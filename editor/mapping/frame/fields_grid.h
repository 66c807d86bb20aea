// TFieldsGrid: the mapping editor's target grid gFieldsList over a
// TFieldsList. It shows the list's grid columns in their order, edits with F2
// or a double click (pick lists for the mapping type, source field, date
// format and the two policies; the read-only columns open no editor; the
// "Calculation" column has an ellipsis that asks for the expression editor),
// follows the list's current row and moves it, and sorts the list itself by
// a clicked title: ascending first, descending when the title already shows
// the ascending marker.
//
// "Find" (Ctrl+F, also in the frame's grid menu) asks for a text and moves
// to the next row that shows it in one of the grid's columns, round the end
// back to the start; it beeps when no row does.
//
// A left-button drag of at least 10 pixels carries the pressed row's field
// name as kTargetFieldMime, for the source preview's first header row.
//
// Threading: main thread only. The list must outlive the grid.
#pragma once

#include <QPoint>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include "editor/mapping/fields_list.h"

class QAction;
class QMimeData;

namespace kestrava::shell {
class TPickListDelegate;
}

namespace kestrava::editor {

// The "Calculation" cell editor: a line edit with an ellipsis button.
class TEllipsisDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  signals:
    // The ellipsis of the cell `index` was pressed.
    void EllipsisClicked(const QModelIndex& index) const;
};

class TFieldsGrid : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kDragThreshold = 10;

    explicit TFieldsGrid(TFieldsList& list, QWidget* parent = nullptr);

    // The "Mapped To" pick list (the source field names).
    void SetSourceFields(const QStringList& names);
    // A cell editor is open.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Stores an edit still open in a cell.
    void PostPendingEdit();
    // What a drag of `row` carries. Precondition: 0 <= row < RecordCount().
    QMimeData* DragData(int row) const;
    // Sorts by the list column under title `section` as a click does.
    void TitleClicked(int section);
    // "Find": asks for the text (the last one proposed) and searches from
    // the row after the current one.
    void Find();
    // Moves to the next row, after the current one, that shows `text`
    // (ignoring case); false, and nothing moves, when no row does.
    bool FindNext(const QString& text);

    QAction* actFind;

  signals:
    // The ellipsis of the "Calculation" column was pressed.
    void ExpressionEditRequested();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void FollowList(int row);
    // Fits the columns to a new list, once it is read.
    void FitColumns();

    TFieldsList& list_;
    shell::TPickListDelegate* mappedToPicks_ = nullptr;
    QTimer fit_;
    QPoint pressPos_;
    int pressRow_ = -1;
    bool following_ = false;
    // The last sort by a title (-1: none).
    int sortColumn_ = -1;
    QString lastFind_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace kestrava::editor
