/*
 * Sets fonts and row heights on a table view through its headers. Row height can depend on the
 * grid's font, so a font change needs SetGridRowSizing after it.
 */
#include "widgets/grid/grid_settings.h"

#include <QHeaderView>
#include <QTableView>

#include "core/tools/system.h"

namespace kestrava::shell {

namespace {

int FontRowHeight(const QTableView& grid) {
    return grid.fontMetrics().height() + 6;
}

}  // namespace

void SetGridRowSizing(QTableView& grid, bool sizing, int height) {
    QHeaderView* rows = grid.verticalHeader();
    rows->setSectionResizeMode(sizing ? QHeaderView::Interactive : QHeaderView::Fixed);
    rows->setDefaultSectionSize(sizing && height > 0 ? height : FontRowHeight(grid));
}

void SetGridFontSize(QTableView& grid, int points) {
    QFont font = grid.font();
    font.setPointSize(points);
    grid.setFont(font);
    grid.horizontalHeader()->setFont(font);
    grid.verticalHeader()->setFont(font);
}

void ApplyGridSettings(QTableView& grid) {
    // The font comes first because the next call measures it: a line height of 15 gives rows of 21
    // pixels.
    SetGridFontSize(grid, GridFontSize);
    SetGridRowSizing(grid, GridRowSizing, GridRowHeight);
}

}  // namespace kestrava::shell
