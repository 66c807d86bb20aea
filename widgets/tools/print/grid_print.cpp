/*
 * Draws a grid as a table cut into pages. Layout stores the visible columns, fonts, row height and
 * rows per page in members, and PaintPage relies on them, so it needs a Layout for the same body
 * first. PaintPage picks a page's rows, and PaintRow draws the title row and the data rows alike.
 * Cell texts, alignments and title colours are read from the grid and its model only while
 * painting.
 */
#include "widgets/tools/print/grid_print.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/grid/data_grid.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

namespace {

const QColor kLines(0x80, 0x80, 0x80);
const QColor kPlainTitle(0xE0, 0xE0, 0xE0);

// A font set in pixels reports a point size of -1, so its size is converted at 96 dpi: 16 pixels
// are 12 points, and 6 points at a factor of 0.5.
QFont Scaled(QFont font, qreal factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPointSizeF(font.pixelSize() * 0.75 * factor);
    return font;
}

}  // namespace

TGridPrint::TGridPrint(QObject* parent) : TPagePrinter(parent) {}

int TGridPrint::Layout(QPainter& painter, const QRectF& body) {
    if (!grid_)
        Fail(messages::kGridGone);
    QAbstractItemModel* model = grid_->model();
    columns_.clear();
    rowCount_ = model ? model->rowCount() : 0;
    const QHeaderView* header = grid_->horizontalHeader();
    // Column widths are in the grid's pixels: from 96 dpi to a 1200 dpi device the factor is 12.5,
    // so 100 pixels become 1250.
    const qreal toDevice = painter.device()->logicalDpiX() / qreal(grid_->logicalDpiX());
    qreal total = 0;
    for (int visual = 0; model && visual < header->count(); ++visual) {
        const int field = header->logicalIndex(visual);
        if (grid_->isColumnHidden(field))
            continue;
        const qreal w = grid_->columnWidth(field) * toDevice;
        columns_.push_back({field, w});
        total += w;
    }
    // The factor only shrinks: columns 2000 wide on a body of 1500 give 0.75, which the font gets
    // too.
    const qreal fit = total > body.width() ? body.width() / total : 1.0;
    for (Column& c : columns_)
        c.width *= fit;
    font_ = Scaled(grid_->font(), fit);
    titleFont_ = font_;
    titleFont_.setBold(true);
    const QFontMetricsF m(titleFont_, painter.device());
    padding_ = m.averageCharWidth() / 2;
    rowHeight_ = m.height() + padding_;
    // One row is set aside for the titles: a body of 1000 with rows of 48 holds 20, so 19 records.
    // The minimum of 1 keeps the division below valid.
    rowsPerPage_ = std::max(1, static_cast<int>(std::floor(body.height() / rowHeight_)) - 1);
    // Rounds up: 120 records at 50 a page give 169 / 50 = 3 pages.
    return std::max(1, (rowCount_ + rowsPerPage_ - 1) / rowsPerPage_);
}

void TGridPrint::PaintRow(QPainter& painter, qreal left, qreal top, int row, bool title) {
    QAbstractItemModel* model = grid_->model();
    painter.setFont(title ? titleFont_ : font_);
    const QFontMetricsF m(painter.font(), painter.device());
    qreal x = left;
    for (const Column& c : columns_) {
        const QRectF cell(x, top, c.width, rowHeight_);
        QString text;
        Qt::Alignment align = Qt::AlignLeft;
        if (title) {
            text = model->headerData(c.field, Qt::Horizontal, Qt::DisplayRole).toString();
            const QColor fill = grid_->TitleColor();
            painter.fillRect(cell, Colored && fill.isValid() ? fill : kPlainTitle);
            const QColor ink = grid_->TitleTextColor();
            painter.setPen(Colored && ink.isValid() ? ink : QColor(Qt::black));
        } else {
            const QModelIndex index = model->index(row, c.field);
            text = model->data(index, Qt::DisplayRole).toString();
            const QVariant a = model->data(index, Qt::TextAlignmentRole);
            if (a.isValid())
                align = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
            painter.setPen(Qt::black);
        }
        const QRectF inner = cell.adjusted(padding_, 0, -padding_, 0);
        painter.drawText(inner, align | Qt::AlignVCenter | Qt::TextSingleLine,
                         m.elidedText(text, Qt::ElideRight, inner.width()));
        painter.setPen(QPen(kLines, 0));
        painter.drawRect(cell);
        x += c.width;
    }
}

void TGridPrint::PaintPage(QPainter& painter, const QRectF& body, int page) {
    const int from = (page - 1) * rowsPerPage_;
    const int to = std::min(rowCount_, from + rowsPerPage_);
    PaintRow(painter, body.left(), body.top(), -1, true);
    for (int r = from; r < to; ++r)
        PaintRow(painter, body.left(), body.top() + (r - from + 1) * rowHeight_, r, false);
}

}  // namespace kestrava::shell
