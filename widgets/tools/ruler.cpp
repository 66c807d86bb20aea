/*
 * Turns pixel widths into character positions and writes them into a grid. A field's start and end
 * both come from FixedPositionAfter, the start over one column fewer, so one field's end is the
 * next one's start. UpdateFixedWidthRuler takes the lengths as their differences and adds them up
 * from 1.
 */
#include "widgets/tools/ruler.h"

#include <QString>

#include "widgets/grid/string_grid.h"

namespace kestrava::shell {

namespace {

constexpr int kMargin = 6;
constexpr int kCharWidth = 7;

// Positions of the columns 1 to `last`; C++ division truncates as the
// ruler's rule wants, also for columns narrower than their margin.
int PositionAfter(const TStringGrid& grid, int last) {
    std::vector<int> widths;
    for (int c = 1; c <= last; ++c)
        widths.push_back(grid.ColWidth(c));
    return FixedPositionAfter(widths, last);
}

}  // namespace

int FixedPositionAfter(const std::vector<int>& widths, int count) {
    int sum = 0;
    for (int c = 0; c < count; ++c)
        sum += widths.at(c) - kMargin;
    // One margin is added back for the whole sum, not one per column: widths 76 and 41 give 70 +
    // 35 + 6 = 111, and 111 / 7 + 1 = 16.
    return (sum + kMargin) / kCharWidth + 1;
}

int GetFixedColumnStart(const TStringGrid& grid, int col) {
    return PositionAfter(grid, col - 1);
}

int GetFixedColumnEnd(const TStringGrid& grid, int col) {
    return PositionAfter(grid, col);
}

void UpdateFixedWidthRuler(TStringGrid& grid, int row) {
    int position = 1;
    for (int c = 1; c < grid.ColCount(); ++c) {
        const int length = GetFixedColumnEnd(grid, c) - GetFixedColumnStart(grid, c);
        grid.SetCell(c, row + 3, QString::number(position));
        grid.SetCell(c, row + 2, QString::number(length));
        grid.SetCell(c, row + 1, QString::number(c));
        position += length;
    }
    for (int r = row + 4; r < grid.RowCount(); ++r)
        grid.SetCell(0, r, QString::number(r - row - 3));
}

}  // namespace kestrava::shell
