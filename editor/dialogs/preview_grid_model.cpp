/*
 * Copies field definitions and row values out of a job's field list and turns them into the texts
 * of a grid. Cell is the one mapping from grid coordinates to text; it checks the bounds and
 * passes the header rows on to HeaderCell. Fill sizes the grid and writes those texts, from a
 * given row on, so that added rows need no full rewrite. Coordinates are given column first
 * throughout.
 */
#include "editor/dialogs/preview_grid_model.h"

#include "core/tools/enum_texts.h"
#include "editor/dialogs/preview_messages.h"
#include "widgets/grid/string_grid.h"

namespace kestrava::editor {

// Keeps the order of Data. The braces fill the struct by position, so a member moved or added
// there must be moved here too.
std::vector<TPreviewField> TPreviewField::Of(const TZUBFieldDefs& Data) {
    std::vector<TPreviewField> fields;
    fields.reserve(Data.size());
    for (const TZUBFieldDef& f : Data)
        fields.push_back({f.FieldName, f.DataType, f.Length, f.Scale, f.MappingType, f.MappedTo,
                          f.PK, f.Mandatory});
    return fields;
}

// Values[i] belongs to field i of the header only if both were copied from lists in the same field
// order.
TPreviewRow TPreviewRow::Of(const TZUBFieldDefs& Data, bool Rejected, std::int64_t RecNo,
                            std::int32_t Step) {
    TPreviewRow row;
    row.Values.reserve(static_cast<qsizetype>(Data.size()));
    for (const TZUBFieldDef& f : Data)
        row.Values << f.StrValue;
    row.Rejected = Rejected;
    row.RecNo = RecNo;
    row.Step = Step;
    return row;
}

// Drops the header too, so a Fill after this leaves 4 columns and 9 rows.
void TPreviewGridModel::Clear() {
    fields_.clear();
    rows_.clear();
}

// Does no bounds check of its own; callers pass a row from 0 to 8 and an existing column.
QString TPreviewGridModel::HeaderCell(int col, int row) const {
    if (col < kFixedCols) {
        // The fixed columns are labelled only in the last header row, directly above the data.
        if (row != kFixedRows - 1)
            return {};
        switch (col) {
            case 1:
                return QString::fromUtf8(previewmsg::kLineNo);
            case 2:
                return QString::fromUtf8(previewmsg::kBlock);
            case 3:
                return QString::fromUtf8(previewmsg::kRejected);
            default:
                return {};
        }
    }
    // With four fixed columns, grid column 6 is fields_[2] and is numbered 3.
    const TPreviewField& f = fields_[static_cast<std::size_t>(col - kFixedCols)];
    switch (row) {
        case 0:
            return QString::number(col - kFixedCols + 1);
        case 1:
            return f.FieldName;
        case 2:
            return f.DataType;
        case 3:
            return QString::number(f.Length);
        case 4:
            return QString::number(f.Scale);
        case 5:
            return MappingTypeToStr(f.MappingType);
        case 6:
            // Other mapping types leave the cell blank even if MappedTo holds text.
            return f.MappingType == TFieldMapingType::fmtMappedTo ||
                           f.MappingType == TFieldMapingType::fmtCalculation
                       ? f.MappedTo
                       : QString();
        case 7:
            return f.PK ? QString::fromUtf8(previewmsg::kPK) : QString();
        default:
            return QString::fromUtf8(f.Mandatory ? previewmsg::kNotNull : previewmsg::kNull);
    }
}

QString TPreviewGridModel::Cell(int col, int row) const {
    // With 2 fields and 3 rows the valid columns are 0 to 5 and the valid rows 0 to 11.
    if (col < 0 || row < 0 || col >= kFixedCols + FieldCount() || row >= kFixedRows + RowCount())
        return {};
    if (row < kFixedRows)
        return HeaderCell(col, row);
    const TPreviewRow& r = rows_[static_cast<std::size_t>(row - kFixedRows)];
    switch (col) {
        case 0:
            return QString::number(row - kFixedRows + 1);
        case 1:
            return QString::number(r.RecNo);
        case 2:
            return QString::number(r.Step);
        case 3:
            return QString::fromUtf8(r.Rejected ? previewmsg::kRejectedMark
                                                : previewmsg::kAcceptedMark);
        default:
            // value() gives an empty string past the end, so a row with fewer values than the
            // header shows blanks.
            return r.Values.value(col - kFixedCols);
    }
}

void TPreviewGridModel::Fill(shell::TStringGrid& grid, int fromRow) const {
    // Must be read before SetColCount below, which makes the count at least 4. Later calls leave
    // the column widths alone.
    const bool first = grid.ColCount() < kFixedCols;
    grid.SetColCount(kFixedCols + FieldCount());
    grid.SetRowCount(kFixedRows + RowCount());
    grid.SetFixedCols(kFixedCols);
    grid.SetFixedRows(kFixedRows);
    if (first) {
        // Wider where the grid's font needs it for the labels of row 8.
        const int widths[kFixedCols] = {29, 45, 35, 51};
        // A label 60 pixels wide in column 1 gives 70; one of 20 gives 30, so the 45 stays.
        for (int c = 0; c < kFixedCols; ++c)
            grid.SetColWidth(c, std::max(widths[c], grid.fontMetrics().horizontalAdvance(
                                                        HeaderCell(c, kFixedRows - 1)) +
                                                        10));
    }
    // Row 9, the first data row, still brings the header along; from row 10 on only data is
    // written.
    if (fromRow <= kFixedRows)
        for (int row = 0; row < kFixedRows; ++row)
            for (int col = 0; col < grid.ColCount(); ++col)
                grid.SetCell(col, row, Cell(col, row));
    for (int row = std::max(fromRow, kFixedRows); row < grid.RowCount(); ++row)
        for (int col = 0; col < grid.ColCount(); ++col)
            grid.SetCell(col, row, Cell(col, row));
}

}  // namespace kestrava::editor
