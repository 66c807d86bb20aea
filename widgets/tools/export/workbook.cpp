/*
 * Collects typed cells in sparse per-sheet maps and hands the whole workbook to one of two format
 * writers on saving. AddSheets must come first, since the cell writers go through CellAt, which
 * raises while the active sheet does not exist. Writing a cell twice keeps the later value.
 */
#include "widgets/tools/export/workbook.h"

#include "platform/rtl/exception.h"
#include "widgets/tools/export/replace_file.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

int TWorksheet::LastRow() const {
    // Keys sort by row first, so the last key holds the highest row. Columns have no such order:
    // with cells (1,9) and (3,2) the last row is 3, but column 9 is found only by the full scan in
    // LastColumn.
    return cells.empty() ? 0 : cells.rbegin()->first.first;
}

int TWorksheet::LastColumn() const {
    int last = 0;
    for (const auto& [at, cell] : cells)
        last = std::max(last, at.second);
    return last;
}

void TWorkbook::AddSheets(int count, TWorkbookFormat format) {
    // One format serves the whole workbook, so the latest call decides it. Sheet numbers go on
    // from the existing sheets.
    format_ = format;
    for (int i = 0; i < count; ++i) {
        TWorksheet sheet;
        sheet.name = QStringLiteral("Sheet%1").arg(sheets_.size() + 1);
        sheets_.push_back(std::move(sheet));
    }
}

void TWorkbook::SetActiveSheet(int index) {
    if (index < 1 || index > SheetCount())
        throw rtl::Exception(QString::fromUtf8(messages::kNoSheet).arg(index));
    active_ = index;
}

int TWorkbook::AddNumberFormat(const QString& numberFormat) {
    formats_.push_back(numberFormat);
    // Index 0 is taken by the default entry, so the first added format gets 1. Equal formats are
    // not merged.
    return static_cast<int>(formats_.size()) - 1;
}

TWorkbookCell& TWorkbook::CellAt(int row, int column) {
    if (active_ < 1 || active_ > SheetCount())
        throw rtl::Exception(QString::fromUtf8(messages::kNoSheet).arg(active_));
    // Creates the cell if it is missing; the writers then reset it, so no field of an earlier kind
    // survives.
    return sheets_[static_cast<size_t>(active_ - 1)].cells[{row, column}];
}

void TWorkbook::WriteText(int row, int column, const QString& text) {
    TWorkbookCell& c = CellAt(row, column);
    c = {};
    c.text = text.left(kMaxCellText);
}

void TWorkbook::WriteInteger(int row, int column, qint64 value) {
    TWorkbookCell& c = CellAt(row, column);
    c = {};
    c.kind = TCellKind::Integer;
    c.integer = value;
}

void TWorkbook::WriteFloat(int row, int column, double value) {
    TWorkbookCell& c = CellAt(row, column);
    c = {};
    c.kind = TCellKind::Float;
    c.number = value;
}

bool TWorkbook::WriteDateTime(int row, int column, double value, int format) {
    // Workbook serials count from 1900-01-01 = 1 and hold the phantom
    // 1900-02-29 = 60, so they equal TDateTime values from 1900-03-01 on and
    // are one less before; a time alone (below 1) is the same in both.
    double serial = value;
    // Day 2 (1900-01-01) becomes 1 and 60.5 becomes 59.5, while 61 stays 61. A value such as 1.5
    // returns before CellAt, so no empty cell is left behind.
    if (value >= 2 && value < 61)
        serial = value - 1;
    else if (value < 0 || (value >= 1 && value < 2))
        return false;
    TWorkbookCell& c = CellAt(row, column);
    c = {};
    c.kind = TCellKind::DateTime;
    c.number = serial;
    c.format = format;
    return true;
}

void TWorkbook::SaveToFile(const QString& fileName) const {
    ReplaceFile(fileName, [&](const QString& temporary) {
        if (format_ == TWorkbookFormat::Xlsx)
            WriteXlsx(*this, temporary);
        else
            WriteXls(*this, temporary);
    });
}

}  // namespace kestrava::shell
