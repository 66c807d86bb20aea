// TMaskedValueDelegate: the item delegate of a key/value grid (key in
// column 0, value in column 1) that shows the values of password keys as
// dots, in the cell and while they are edited, so that neither the screen
// nor a screenshot shows them. The key is read at paint time, so a row
// whose key the user changes follows at once.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <QStyledItemDelegate>

namespace kestrava::editor {

// Keys whose values are secrets: PWD, and every key holding "password"
// (any case), as "Jet OLEDB:Database Password".
bool IsPasswordKey(const QString& key);

class TMaskedValueDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

  private:
    static bool Masked(const QModelIndex& index);
};

}  // namespace kestrava::editor
