/*
 * Hides the values of password keys in a key/value grid by looking at the key cell in the same
 * row. Painting and editing ask the same question, so a value is masked in both or in neither.
 */
#include "editor/connections/masked_value_delegate.h"

#include <QLineEdit>

namespace kestrava::editor {

bool IsPasswordKey(const QString& key) {
    const QString trimmed = key.trimmed();
    return trimmed.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           trimmed.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

bool TMaskedValueDelegate::Masked(const QModelIndex& index) {
    return index.column() == 1 &&
           IsPasswordKey(index.siblingAtColumn(0).data(Qt::DisplayRole).toString());
}

void TMaskedValueDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    // The base class fills in the real text first; only the painted copy is replaced, and the
    // model keeps the value.
    QStyledItemDelegate::initStyleOption(option, index);
    if (Masked(index))
        option->text = QString(option->text.size(), QChar(0x25CF));
}

QWidget* TMaskedValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Other editor types pass through unchanged, as only a line edit has an echo mode.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && Masked(index))
        line->setEchoMode(QLineEdit::Password);
    return editor;
}

}  // namespace kestrava::editor
