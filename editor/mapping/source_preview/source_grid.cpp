/*
 * Adds header drops and title clicks to the string grid. A drop is accepted by the same column
 * test that the drag move uses, while a click is put together from press and release: the press
 * remembers the title cell and the release compares against it.
 */
#include "editor/mapping/source_preview/source_grid.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace kestrava::editor {

TSourceGrid::TSourceGrid(QWidget* parent) : shell::TStringGrid(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The release handler reads this flag to tell a column resize from a click.
    connect(this, &TStringGrid::ColumnResized, this, [this] { resized_ = true; });
}

int TSourceGrid::DropColumnAt(const QPoint& pos) const {
    const QPoint cell = CellAt(pos);
    return cell.y() == 0 && cell.x() >= 1 ? cell.x() : -1;
}

void TSourceGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(kTargetFieldMime)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TSourceGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(kTargetFieldMime) &&
        DropColumnAt(event->position().toPoint()) >= 1) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TSourceGrid::dropEvent(QDropEvent* event) {
    const int col = DropColumnAt(event->position().toPoint());
    if (!event->mimeData()->hasFormat(kTargetFieldMime) || col < 1) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit TargetFieldDropped(col, QString::fromUtf8(event->mimeData()->data(kTargetFieldMime)));
}

void TSourceGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint cell = CellAt(event->position().toPoint());
    const bool title = event->button() == Qt::LeftButton && cell.x() >= 1 &&
                       (cell.y() == 0 || cell.y() == 1);
    pressedTitle_ = title ? cell : QPoint(-1, -1);
    // Cleared before the base class sees the press, so that a resize reported from here on counts
    // against this press.
    resized_ = false;
    shell::TStringGrid::mousePressEvent(event);
}

void TSourceGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first: a resize it reports during the release must set the flag before
    // the click is judged.
    shell::TStringGrid::mouseReleaseEvent(event);
    const QPoint pressed = pressedTitle_;
    pressedTitle_ = QPoint(-1, -1);
    if (pressed.x() >= 1 && !resized_ && CellAt(event->position().toPoint()) == pressed) {
        emit TitleClicked(pressed.x());
    }
}

}  // namespace kestrava::editor
