/*
 * Edits a cell as text in an editable combo box: the view has createEditor build it, setEditorData
 * load the cell's text, and setModelData write the result back.
 */
#include "widgets/grid/pick_list_delegate.h"

#include <QComboBox>

namespace kestrava::shell {

QWidget* TPickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // Without NoInsert, Enter on a typed text would add it to the box's own list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(pickList_);
    return box;
}

void TPickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    const int at = box->findText(text, Qt::MatchExactly);
    if (at >= 0)
        box->setCurrentIndex(at);
    else
        box->setEditText(text);
}

void TPickListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    const QString text = static_cast<QComboBox*>(editor)->currentText();
    // An unchanged text is not written, since setData on a model such as TMemTable puts the record
    // into the edit state.
    if (text != index.data(Qt::EditRole).toString())
        model->setData(index, text, Qt::EditRole);
}

}  // namespace kestrava::shell
