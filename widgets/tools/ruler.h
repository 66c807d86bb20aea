// The ruler of the mapping editor's positional-text grid: one character
// position per 7 pixels of column width, each column having 6 pixels of
// margin. Column 0 is the row-number column, columns 1 to ColCount-1 are the
// fields.
//
// Threading: main thread only.
#pragma once

#include <vector>

namespace kestrava::shell {

class TStringGrid;

// The character position after the first `count` field columns of the
// widths `widths` (pixels); 1 for none. The grid functions below use it.
int FixedPositionAfter(const std::vector<int>& widths, int count);
// The width that gives a field from `start` to `end` (inclusive) one more
// character than their difference, as a script's positions are read back.
constexpr int FixedColumnWidth(int start, int end) {
    return (end - start) * 7 + 13;
}

// The first character position of field column `col` (1 for column 1).
// Precondition: 1 <= col < ColCount.
int GetFixedColumnStart(const TStringGrid& grid, int col);
// One past the last character position of field column `col`.
int GetFixedColumnEnd(const TStringGrid& grid, int col);

// Writes the ruler into rows Row+1 (field number), Row+2 (length) and Row+3
// (start position) and numbers every later row in column 0 from 1.
// Precondition: Row+3 < RowCount.
void UpdateFixedWidthRuler(TStringGrid& grid, int row);

}  // namespace kestrava::shell
