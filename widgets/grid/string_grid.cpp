/*
 * Shows a scrollable grid of text cells whose leading fixed columns and rows stay in place.
 * Scrolling goes by whole columns and rows: the scroll bars hold the position, and leftCol_ and
 * topRow_ are the fixed count plus the bar's value. Changes of size or fixed count go through
 * UpdateScrollBars, which brings the ranges and both fields back in step. Painting, CellRect and
 * CellAt walk the cells in the same order, the fixed ones first and then from leftCol_ or topRow_,
 * so they must change together. Clicks and movement keys end in SetCurrent, which scrolls the cell
 * into view and emits CellSelected.
 */
#include "widgets/grid/string_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace kestrava::shell {

namespace {
constexpr int kSizingGrip = 3;  // pixels either side of a column border
// Limits dragging with the mouse only; SetColWidth goes down to 0.
constexpr int kMinColWidth = 8;
}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held, or mouseMoveEvent could not show the split cursor
    // over a column border.
    viewport()->setMouseTracking(true);
    // Fixed scroll bars keep the visible area the same whatever the scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fixedColor_ = palette().color(QPalette::Button);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    // The counts come before the fixed counts, because SetFixedCols and SetFixedRows clamp to the
    // columns and rows that exist.
    SetColCount(5);
    SetRowCount(5);
    SetFixedCols(1);
    SetFixedRows(1);
}

// Keeps the widths and texts of the columns that remain; new columns get the default width and
// empty cells. Each row is resized too, so cells_ stays rectangular and cells_[row][col] is valid
// for every col below ColCount().
void TStringGrid::SetColCount(int count) {
    count = std::max(count, 0);
    colWidths_.resize(count, defaultColWidth_);
    for (auto& row : cells_)
        row.resize(count);
    fixedCols_ = std::min(fixedCols_, count);
    // The inner min keeps the lower bound from passing the upper one, which std::clamp does not
    // allow: with 3 columns, all fixed, both bounds are 2. With no columns both are 0.
    col_ = std::clamp(col_, std::min(fixedCols_, std::max(count - 1, 0)), std::max(count - 1, 0));
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(count - 1, fixedCols_));
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetRowCount(int count) {
    count = std::max(count, 0);
    rowHeights_.resize(count, defaultRowHeight_);
    // Added rows are built with the present column count, to match the existing ones.
    cells_.resize(count, std::vector<QString>(colWidths_.size()));
    fixedRows_ = std::min(fixedRows_, count);
    row_ = std::clamp(row_, std::min(fixedRows_, std::max(count - 1, 0)), std::max(count - 1, 0));
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(count - 1, fixedRows_));
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetFixedCols(int count) {
    fixedCols_ = std::clamp(count, 0, ColCount());
    // Moves the current cell out of the columns that have just become fixed; when all columns are
    // fixed it stays on the last one.
    col_ = std::max(col_, std::min(fixedCols_, ColCount() - 1));
    leftCol_ = std::max(leftCol_, fixedCols_);
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetFixedRows(int count) {
    fixedRows_ = std::clamp(count, 0, RowCount());
    row_ = std::max(row_, std::min(fixedRows_, RowCount() - 1));
    topRow_ = std::max(topRow_, fixedRows_);
    UpdateScrollBars();
    viewport()->update();
}

QString TStringGrid::Cell(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return QString();
    return cells_[row][col];
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return;
    cells_[row][col] = text;
    // A cell that is scrolled away or beyond the edge has an empty rectangle and needs no repaint.
    const QRect r = CellRect(col, row);
    if (!r.isEmpty())
        viewport()->update(r);
}

void TStringGrid::ClearCells() {
    for (auto& row : cells_)
        std::fill(row.begin(), row.end(), QString());
    viewport()->update();
}

void TStringGrid::SetColWidth(int col, int width) {
    // A column outside the grid raises std::out_of_range. Width 0 hides the column, and since its
    // rectangle is then empty, SizingColumn no longer offers its border for dragging.
    colWidths_.at(col) = std::max(width, 0);
    UpdateScrollBars();
    viewport()->update();
}

// Ignores fixed cells and positions outside the grid. The signal comes last, when the new position
// and scroll are in place, and is emitted even if the cell was current already.
void TStringGrid::SetCurrent(int col, int row) {
    if (col < fixedCols_ || col >= ColCount() || row < fixedRows_ || row >= RowCount())
        return;
    col_ = col;
    row_ = row;
    EnsureVisible(col, row);
    viewport()->update();
    emit CellSelected(col, row);
}

void TStringGrid::SetLeftCol(int col) {
    // Only the bar is set, which clamps the value to its range; scrollContentsBy then updates
    // leftCol_. With 1 fixed column, column 4 is value 3.
    horizontalScrollBar()->setValue(col - fixedCols_);
}

void TStringGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(row - fixedRows_);
}

void TStringGrid::SetFixedColor(const QColor& color) {
    fixedColor_ = color;
    viewport()->update();
}

int TStringGrid::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < fixedCols_; ++c)
        w += colWidths_[c];
    return w;
}

int TStringGrid::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < fixedRows_; ++r)
        h += rowHeights_[r];
    return h;
}

void TStringGrid::UpdateScrollBars() {
    // The last scroll position still shows the last column (row) whole.
    const int width = viewport()->width() - FixedWidth();
    // Walks back from the last column while whole columns fit beside the fixed ones. Example: 250
    // pixels free, 1 fixed column and 9 others of 100: left goes from 10 to 8, since a third
    // column would need 300. The range becomes 0 to 7 and the page step 2; at value 7 the view
    // starts at column 8.
    int left = ColCount();
    for (int sum = 0; left > fixedCols_ && sum + colWidths_[left - 1] <= width; --left)
        sum += colWidths_[left - 1];
    const int height = viewport()->height() - FixedHeight();
    int top = RowCount();
    for (int sum = 0; top > fixedRows_ && sum + rowHeights_[top - 1] <= height; --top)
        sum += rowHeights_[top - 1];
    horizontalScrollBar()->setRange(0, std::max(0, left - fixedCols_));
    // At least 1, even when the last column alone does not fit. The vertical step also serves the
    // Page Up and Page Down keys, which would otherwise stand still.
    horizontalScrollBar()->setPageStep(std::max(1, ColCount() - left));
    verticalScrollBar()->setRange(0, std::max(0, top - fixedRows_));
    verticalScrollBar()->setPageStep(std::max(1, RowCount() - top));
    // Read again because the fixed count can change while the bar's value does not: from 2 fixed
    // columns to 1 at value 0, leftCol_ must go from 2 to 1.
    leftCol_ = fixedCols_ + horizontalScrollBar()->value();
    topRow_ = fixedRows_ + verticalScrollBar()->value();
}

// The pixel distances are of no use here, as a bar step is a whole column or row of varying size;
// the position is taken from the bars and everything is repainted.
void TStringGrid::scrollContentsBy(int, int) {
    leftCol_ = fixedCols_ + horizontalScrollBar()->value();
    topRow_ = fixedRows_ + verticalScrollBar()->value();
    viewport()->update();
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The viewport's size decides how many columns and rows fit, and so the scroll ranges.
    UpdateScrollBars();
}

QSize TStringGrid::viewportSizeHint() const {
    int w = 0;
    for (int c : colWidths_)
        w += c;
    int h = 0;
    for (int r : rowHeights_)
        h += r;
    // Asks for room for all cells, but at most 600 by 400 pixels.
    return {std::min(w, 600), std::min(h, 400)};
}

// The cell's rectangle in viewport coordinates, empty when the cell is outside the grid, scrolled
// away or starts beyond the viewport's edge. A cell cut by the edge still gets its full size.
QRect TStringGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_))
        return {};
    int x = 0;
    for (int c = 0; c < fixedCols_ && c < col; ++c)
        x += colWidths_[c];
    // Scrolled-away columns add nothing. With a fixed column of 50, leftCol_ 3 and widths of 100,
    // column 4 starts at 50 + 100 = 150. For a fixed column this loop does not run, as leftCol_ is
    // not below fixedCols_.
    for (int c = leftCol_; c < col; ++c)
        x += colWidths_[c];
    int y = 0;
    for (int r = 0; r < fixedRows_ && r < row; ++r)
        y += rowHeights_[r];
    for (int r = topRow_; r < row; ++r)
        y += rowHeights_[r];
    if (x >= viewport()->width() || y >= viewport()->height())
        return {};
    return {x, y, colWidths_[col], rowHeights_[row]};
}

// The reverse of CellRect. Column and row are found separately, so one can be -1, past the last
// cell, while the other is valid; fixed cells are reported as well.
QPoint TStringGrid::CellAt(const QPoint& pos) const {
    auto find = [](int v, const std::vector<int>& sizes, int fixed, int first) {
        int at = 0;
        for (int i = 0; i < fixed; ++i) {
            // A pixel on the boundary belongs to the next cell, and a cell of size 0 is never hit.
            if (v < at + sizes[i])
                return i;
            at += sizes[i];
        }
        for (int i = first; i < static_cast<int>(sizes.size()); ++i) {
            if (v < at + sizes[i])
                return i;
            at += sizes[i];
        }
        return -1;
    };
    if (pos.x() < 0 || pos.y() < 0)
        return {-1, -1};
    return {find(pos.x(), colWidths_, fixedCols_, leftCol_),
            find(pos.y(), rowHeights_, fixedRows_, topRow_)};
}

void TStringGrid::DrawCellText(QPainter& painter, const QRect& rect, const QString& text,
                               Qt::Alignment alignment) {
    const QRect inner = rect.adjusted(3, 0, -3, 0);
    painter.drawText(inner, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
}

void TStringGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect) {
    TGridCellState state;
    state.fixed = col < fixedCols_ || row < fixedRows_;
    state.current = col == col_ && row == row_;
    state.currentRow = row == row_;
    painter.save();
    // Set before the callback, so that its drawing is clipped to the cell too.
    painter.setClipRect(rect);
    // A callback that returns true replaces background and text; the grid lines below are drawn in
    // either case.
    const bool drawn = onDrawCell_ && onDrawCell_(painter, col, row, rect, state);
    if (!drawn) {
        const QPalette& pal = palette();
        // Fixed goes before current, as the current cell can be a fixed one when all columns or
        // rows are fixed.
        if (state.fixed) {
            painter.fillRect(rect, fixedColor_);
            painter.setPen(pal.color(QPalette::ButtonText));
        } else if (state.current) {
            painter.fillRect(rect, pal.color(QPalette::Highlight));
            painter.setPen(pal.color(QPalette::HighlightedText));
        } else {
            painter.fillRect(rect, pal.color(QPalette::Base));
            painter.setPen(pal.color(QPalette::Text));
        }
        DrawCellText(painter, rect, cells_[row][col],
                     state.fixed && fixedCentered_ ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    painter.setPen(state.fixed ? fixedColor_.darker(140) : palette().color(QPalette::Mid));
    // Only the right and bottom edges, inside the cell's own rectangle, so that neighbours share a
    // single line.
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.restore();
}

void TStringGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    // The visible columns in screen order, skipping those between the fixed ones and leftCol_.
    std::vector<int> cols;
    for (int c = 0; c < fixedCols_; ++c)
        cols.push_back(c);
    for (int c = leftCol_; c < ColCount(); ++c)
        cols.push_back(c);
    std::vector<int> rows;
    for (int r = 0; r < fixedRows_; ++r)
        rows.push_back(r);
    for (int r = topRow_; r < RowCount(); ++r)
        rows.push_back(r);
    int y = 0;
    for (int r : rows) {
        if (y >= viewport()->height())
            break;
        int x = 0;
        for (int c : cols) {
            if (x >= viewport()->width())
                break;
            DrawCell(painter, c, r, QRect(x, y, colWidths_[c], rowHeights_[r]));
            x += colWidths_[c];
        }
        y += rowHeights_[r];
    }
}

// The column whose right border lies under the pointer, or -1. Borders react only within the fixed
// rows, so a grid without fixed rows has no sizing by mouse.
int TStringGrid::SizingColumn(const QPoint& pos) const {
    if (!columnSizing_ || pos.y() >= FixedHeight())
        return -1;
    for (int c = 0; c < ColCount(); ++c) {
        const QRect r = CellRect(c, 0);
        // QRect::right() is the last pixel inside, hence the + 1. A column at 50 with width 100
        // has its border at 150 and reacts from 147 to 153. Where two borders are that close, the
        // lower column index wins.
        if (!r.isEmpty() && std::abs(pos.x() - (r.right() + 1)) <= kSizingGrip)
            return c;
    }
    return -1;
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int sizing = SizingColumn(pos);
        // A press on a border starts a drag and must not select a cell, so it returns before
        // CellAt.
        if (sizing >= 0) {
            sizingCol_ = sizing;
            sizingStartX_ = pos.x();
            sizingStartWidth_ = colWidths_[sizing];
            return;
        }
    }
    const QPoint cell = CellAt(pos);
    // Also turns away the -1 of a click past the last cell.
    if (cell.x() >= fixedCols_ && cell.y() >= fixedRows_)
        SetCurrent(cell.x(), cell.y());
    QAbstractScrollArea::mousePressEvent(event);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (sizingCol_ >= 0) {
        // Computed from the start of the drag, not from the last move, so the border finds the
        // pointer again after reaching the minimum. From width 60 at x 200, moving to 140 gives 8,
        // and back to 190 gives 50. The scroll ranges wait for the release, so the view does not
        // scroll during the drag.
        colWidths_[sizingCol_] =
            std::max(kMinColWidth, sizingStartWidth_ + pos.x() - sizingStartX_);
        viewport()->update();
        return;
    }
    viewport()->setCursor(SizingColumn(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (sizingCol_ >= 0) {
        const int col = sizingCol_;
        // Cleared before the signal, so a receiver finds the drag finished.
        sizingCol_ = -1;
        UpdateScrollBars();
        if (colWidths_[col] != sizingStartWidth_)
            emit ColumnResized(col, sizingStartWidth_, colWidths_[col]);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Scrolls no further than needed to show the cell whole. A cell before the first visible one
// becomes the first; the loops below then handle cells beyond the right or bottom edge.
void TStringGrid::EnsureVisible(int col, int row) {
    if (col >= fixedCols_ && col < leftCol_)
        SetLeftCol(col);
    if (row >= fixedRows_ && row < topRow_)
        SetTopRow(row);
    auto span = [](const std::vector<int>& sizes, int from, int to) {
        int sum = 0;
        for (int i = from; i <= to; ++i)
            sum += sizes[i];
        return sum;
    };
    int left = leftCol_;
    // Drops columns from the left until the span up to col fits. With 300 pixels, a fixed column
    // of 50 and widths of 100, going from leftCol_ 1 to column 4 needs 450, then 350, then 250, so
    // left ends at 3. It stops at col itself when that column is wider than the room.
    while (left < col && FixedWidth() + span(colWidths_, left, col) > viewport()->width())
        ++left;
    int top = topRow_;
    while (top < row && FixedHeight() + span(rowHeights_, top, row) > viewport()->height())
        ++top;
    SetLeftCol(left);
    SetTopRow(top);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    int col = col_;
    int row = row_;
    switch (event->key()) {
        case Qt::Key_Left:
            --col;
            break;
        case Qt::Key_Right:
            ++col;
            break;
        case Qt::Key_Up:
            --row;
            break;
        case Qt::Key_Down:
            ++row;
            break;
        case Qt::Key_Home:
            col = fixedCols_;
            break;
        case Qt::Key_End:
            col = ColCount() - 1;
            break;
        case Qt::Key_PageDown:
            row = std::min(RowCount() - 1, row + verticalScrollBar()->pageStep());
            break;
        case Qt::Key_PageUp:
            row = std::max(fixedRows_, row - verticalScrollBar()->pageStep());
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    // Clamping makes a key at the edge stay on its cell; SetCurrent still runs and emits
    // CellSelected again.
    SetCurrent(std::clamp(col, fixedCols_, ColCount() - 1),
               std::clamp(row, fixedRows_, RowCount() - 1));
}

}  // namespace kestrava::shell
