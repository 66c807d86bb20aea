// The display settings of the workbench's grids (GridRowSizing with
// GridRowHeight and GridFontSize of core/tools/system.h) applied to one
// grid.
//
// Threading: main thread only.
#pragma once

class QTableView;

namespace kestrava::shell {

// Rows the user can resize (`sizing`), `height` pixels high when above 0;
// else fixed at the height of the grid's font.
void SetGridRowSizing(QTableView& grid, bool sizing, int height);
// The point size of the cells and the titles (rows take it at the next
// SetGridRowSizing).
void SetGridFontSize(QTableView& grid, int points);

// The process's settings on a grid: its font, then its rows.
void ApplyGridSettings(QTableView& grid);

}  // namespace kestrava::shell
