/*
 * Narrows a grid's rows by texts typed under its column titles. A box in the header hands its text
 * to Apply, which emits FilterChanged when the text differs from the last one applied; the proxy
 * model keeps one text per column and tests its rows again when that set changes. Header and model
 * do not know each other, so their owner has to pass the signal on to SetColumnFilter, and
 * clearing one side leaves the other as it was.
 */
#include "widgets/grid/filter_row.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace kestrava::shell {

TGridFilterModel::TGridFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    // An edited cell that stops matching keeps its row until the next filter.
    setDynamicSortFilter(false);
}

void TGridFilterModel::SetColumnFilter(int column, const QString& text) {
    if (text.isEmpty()) {
        // erase returns 0 when the column had no filter, and leaving then spares a pass over the
        // rows.
        if (filters_.erase(column) == 0)
            return;
    } else {
        if (ColumnFilter(column) == text)
            return;
        filters_[column] = text;
    }
    invalidateFilter();
}

QString TGridFilterModel::ColumnFilter(int column) const {
    const auto it = filters_.find(column);
    return it == filters_.end() ? QString() : it->second;
}

void TGridFilterModel::ClearFilters() {
    if (filters_.empty())
        return;
    filters_.clear();
    invalidateFilter();
}

// Filters combine with "and": with "lon" on column 1 and "uk" on column 2, a row with London and
// DE is hidden. A row that kept_ accepts is shown before a text is compared.
bool TGridFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (filters_.empty() || (kept_ && kept_(sourceRow)))
        return true;
    const QAbstractItemModel* source = sourceModel();
    for (const auto& [column, text] : filters_) {
        // A filter can outlive its column when the source gets fewer columns. Without this skip
        // the missing cell would read as empty text and hide the row.
        if (column >= source->columnCount(sourceParent))
            continue;
        const QString cell =
            source->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
        if (!cell.contains(text, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

TFilterHeader::TFilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionResized, this, &TFilterHeader::PlaceEditors);
    connect(this, &QHeaderView::sectionMoved, this, &TFilterHeader::PlaceEditors);
    connect(this, &QHeaderView::geometriesChanged, this, &TFilterHeader::PlaceEditors);
    connect(this, &QHeaderView::sectionCountChanged, this, &TFilterHeader::MakeEditors);
}

// sizeHint, paintSection and PlaceEditors all take the height from here, so the space reserved,
// the space left unpainted and the boxes agree.
int TFilterHeader::EditorHeight() const {
    return QLineEdit().sizeHint().height();
}

QSize TFilterHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    if (visible_)
        size.setHeight(size.height() + EditorHeight());
    return size;
}

void TFilterHeader::SetFilterRowVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    MakeEditors();
    updateGeometry();
    // PlaceEditors runs again on this signal, and the table view that owns the header lays itself
    // out for the new height.
    emit geometriesChanged();
}

QLineEdit* TFilterHeader::FilterEditor(int section) const {
    const auto it = editors_.find(section);
    return it == editors_.end() ? nullptr : it->second;
}

void TFilterHeader::ClearFilterTexts() {
    // Clearing a box from code raises neither returnPressed nor editingFinished, so Apply does not
    // run; with applied_ emptied too, a later focus loss finds nothing new to emit.
    applied_.clear();
    for (auto& [section, editor] : editors_)
        editor->clear();
}

void TFilterHeader::MakeEditors() {
    // Hiding the row wants 0 boxes, so they go with their texts, and no FilterChanged is emitted
    // for them.
    const int wanted = visible_ ? count() : 0;
    // Boxes of sections that went are dropped; the others keep their text.
    for (auto it = editors_.begin(); it != editors_.end();) {
        if (it->first < wanted) {
            ++it;
            continue;
        }
        delete it->second;
        applied_.erase(it->first);
        it = editors_.erase(it);
    }
    for (int section = 0; section < wanted; ++section) {
        if (editors_.count(section))
            continue;
        auto* editor = new QLineEdit(viewport());
        editor->setObjectName(QStringLiteral("Filter%1").arg(section));
        editor->setFrame(false);
        editor->installEventFilter(this);
        connect(editor, &QLineEdit::returnPressed, this, [this, section] { Apply(section); });
        connect(editor, &QLineEdit::editingFinished, this, [this, section] { Apply(section); });
        editors_[section] = editor;
    }
    PlaceEditors();
}

void TFilterHeader::PlaceEditors() {
    const int height = EditorHeight();
    for (auto& [section, editor] : editors_) {
        if (isSectionHidden(section) || section >= count()) {
            editor->hide();
            continue;
        }
        editor->setGeometry(sectionViewportPosition(section), viewport()->height() - height,
                            sectionSize(section) - 1, height);
        editor->show();
    }
}

void TFilterHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    PlaceEditors();
}

void TFilterHeader::Apply(int section) {
    const QLineEdit* editor = FilterEditor(section);
    if (!editor)
        return;
    const QString text = editor->text();
    // Enter raises both returnPressed and editingFinished; the second call stops here. An
    // untouched box compares equal as well, since a missing entry reads as empty text.
    if (applied_[section] == text)
        return;
    applied_[section] = text;
    emit FilterChanged(section, text);
}

void TFilterHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QRect title = rect;
    if (visible_)
        title.setHeight(rect.height() - EditorHeight());
    QHeaderView::paintSection(painter, title, logicalIndex);
}

bool TFilterHeader::eventFilter(QObject* watched, QEvent* event) {
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int section = -1;
        for (const auto& [s, e] : editors_) {
            if (e == editor)
                section = s;
        }
        if (section >= 0 && key->modifiers() == Qt::NoModifier) {
            // Esc in an empty box is not consumed and goes on to the base class.
            if (key->key() == Qt::Key_Escape && !editor->text().isEmpty()) {
                editor->clear();
                Apply(section);
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                // The text is applied before the focus moves, so the row the receiver goes to is
                // chosen among the filtered rows.
                Apply(section);
                emit LeaveFilterRow(section);
                return true;
            }
        }
    }
    return QHeaderView::eventFilter(watched, event);
}

}  // namespace kestrava::shell
