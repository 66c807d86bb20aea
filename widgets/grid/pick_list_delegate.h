// TPickListDelegate: the cell editor of a grid column with a pick list, as
// the mapping grids have: a combo box that offers the list and also takes a
// typed text. F2 or a double click opens it; Up and Down choose an entry,
// Alt+Down drops the list down.
//
// Threading: main thread only.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace kestrava::shell {

class TPickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit TPickListDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    QStringList PickList() const { return pickList_; }
    // Takes effect for the next editor opened.
    void SetPickList(const QStringList& items) { pickList_ = items; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  private:
    QStringList pickList_;
};

// A delegate that opens no editor: the column is read-only in the grid.
class TReadOnlyDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        return nullptr;
    }
};

}  // namespace kestrava::shell
