// TGridPrint: the grid printer of the tools module. It prints every record
// of a data grid's table as the grid shows it: the visible columns in their
// order and with their widths, the column titles on top of every page
// (coloured with the grid's title colour when Colored), numbers aligned as
// in the grid. A grid wider than the page is scaled down to the page's
// width; a text longer than its column ends in an ellipsis.
//
// A grid freed while a preview still shows its print makes the next print
// fail with an error instead of reading freed memory.
//
// Threading: main thread only.
#pragma once

#include <QFont>
#include <QPointer>
#include <vector>

#include "widgets/grid/data_grid.h"
#include "widgets/tools/print/page_printer.h"

namespace kestrava::shell {

class TGridPrint : public TPagePrinter {
    Q_OBJECT
  public:
    explicit TGridPrint(QObject* parent = nullptr);

    void SetDBGrid(TDataGrid* grid) { grid_ = grid; }
    TDataGrid* DBGrid() const { return grid_; }

    bool Colored = true;

  protected:
    int Layout(QPainter& painter, const QRectF& body) override;
    void PaintPage(QPainter& painter, const QRectF& body, int page) override;

  private:
    struct Column {
        int field;
        qreal width;
    };
    void PaintRow(QPainter& painter, qreal left, qreal top, int row, bool title);

    QPointer<TDataGrid> grid_;
    std::vector<Column> columns_;
    QFont font_;
    QFont titleFont_;
    qreal rowHeight_ = 0;
    qreal padding_ = 0;
    int rowsPerPage_ = 1;
    int rowCount_ = 0;
};

}  // namespace kestrava::shell
