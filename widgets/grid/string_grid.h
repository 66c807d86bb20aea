// TStringGrid: a grid of texts with fixed rows at the top and fixed columns
// at the left that never scroll away, as the source, data and import
// previews use it. The cells right of and below the fixed ones scroll by
// whole columns and rows. Column widths can be dragged at the borders of the
// fixed rows (reported by ColumnResized); a click or the arrow keys make a
// cell current (CellSelected).
//
// Painting: every cell is drawn by DrawCell(); a window installs an
// OnDrawCell hook for its own colours and draws the text with DrawCellText.
// Fixed cells are drawn on the panel colour, centred when the window asks
// for it (SetFixedCentered).
//
// Threading: main thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <functional>
#include <vector>

namespace kestrava::shell {

struct TGridCellState {
    bool fixed = false;
    bool current = false;  // the current cell
    bool currentRow = false;
};

class TStringGrid : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    // New columns and rows take the default sizes; cells outside are dropped.
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    // At most ColCount / RowCount.
    void SetFixedCols(int count);
    void SetFixedRows(int count);
    int DefaultColWidth() const { return defaultColWidth_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultColWidth(int width) { defaultColWidth_ = width; }
    void SetDefaultRowHeight(int height) { defaultRowHeight_ = height; }

    // Empty outside the grid.
    QString Cell(int col, int row) const;
    // Ignored outside the grid.
    void SetCell(int col, int row, const QString& text);
    void ClearCells();

    int ColWidth(int col) const { return colWidths_.at(col); }
    void SetColWidth(int col, int width);
    int RowHeight(int row) const { return rowHeights_.at(row); }

    // The current cell (at the first non-fixed cell when the grid has one).
    int Col() const { return col_; }
    int Row() const { return row_; }
    void SetCurrent(int col, int row);
    // The first scrolled column and row shown.
    int LeftCol() const { return leftCol_; }
    int TopRow() const { return topRow_; }
    void SetLeftCol(int col);
    void SetTopRow(int row);

    void SetFixedCentered(bool centered) { fixedCentered_ = centered; }
    void SetFixedColor(const QColor& color);
    void SetColumnSizing(bool enabled) { columnSizing_ = enabled; }

    // The cell under a viewport point; -1 parts when none.
    QPoint CellAt(const QPoint& pos) const;
    // The viewport rectangle of a visible cell; empty when scrolled away.
    QRect CellRect(int col, int row) const;

    // A window's painting of a cell: true when it drew the cell.
    using DrawCellHook =
        std::function<bool(QPainter&, int col, int row, const QRect&, const TGridCellState&)>;
    void SetOnDrawCell(DrawCellHook hook) { onDrawCell_ = std::move(hook); }
    static void DrawCellText(QPainter& painter, const QRect& rect, const QString& text,
                             Qt::Alignment alignment);

  signals:
    void CellSelected(int col, int row);
    void ColumnResized(int col, int oldWidth, int newWidth);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;

  private:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect);
    void UpdateScrollBars();
    int FixedWidth() const;
    int FixedHeight() const;
    // The column whose right border lies under x in the fixed rows; -1.
    int SizingColumn(const QPoint& pos) const;
    void EnsureVisible(int col, int row);

    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    std::vector<std::vector<QString>> cells_;  // [row][col]
    int fixedCols_ = 0;
    int fixedRows_ = 0;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 22;
    int col_ = 0;
    int row_ = 0;
    int leftCol_ = 0;
    int topRow_ = 0;
    bool fixedCentered_ = false;
    bool columnSizing_ = true;
    QColor fixedColor_;
    DrawCellHook onDrawCell_;
    int sizingCol_ = -1;
    int sizingStartX_ = 0;
    int sizingStartWidth_ = 0;
};

}  // namespace kestrava::shell
