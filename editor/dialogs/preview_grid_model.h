// TPreviewGridModel: what a data preview shows of the rows a job maps in
// check mode, laid out for a TStringGrid. Nine fixed header rows describe
// the target fields (number, name, type, length, scale, mapping, source
// field, "PK", "Not Null"/"Null"); four fixed columns give each data row its
// line number, source record, block and rejected mark ("[ x ]" / "[   ]");
// column c >= 4 is target field c - 4. Data rows start at row 9.
//
// TPreviewField::Of and TPreviewRow::Of copy what the model needs out of a
// preview event's field list, so a job's thread can hand them over; the
// model itself is a plain value used on one thread.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/field_defs.h"

namespace kestrava::shell {
class TStringGrid;
}

namespace kestrava::editor {

struct TPreviewField {
    QString FieldName;
    QString DataType;
    std::int32_t Length = 0;
    std::int32_t Scale = 0;
    TFieldMapingType MappingType = TFieldMapingType::fmtNotMapped;
    QString MappedTo;
    bool PK = false;
    bool Mandatory = false;

    static std::vector<TPreviewField> Of(const TZUBFieldDefs& Data);
};

struct TPreviewRow {
    QStringList Values;  // StrValue of each field
    bool Rejected = false;
    std::int64_t RecNo = 0;
    std::int32_t Step = 0;

    static TPreviewRow Of(const TZUBFieldDefs& Data, bool Rejected, std::int64_t RecNo,
                          std::int32_t Step);
};

class TPreviewGridModel {
  public:
    static constexpr int kFixedCols = 4;
    static constexpr int kFixedRows = 9;

    void Clear();
    // The header; set once, before the first row.
    void SetFields(std::vector<TPreviewField> fields) { fields_ = std::move(fields); }
    void AddRow(TPreviewRow row) { rows_.push_back(std::move(row)); }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    // The text of a grid cell; empty outside the table.
    QString Cell(int col, int row) const;
    // Sizes `grid` to the table (fixed rows and columns, the fixed columns'
    // widths 29, 45, 35, 51 on first use, or what their labels need) and writes the data rows from grid
    // row `fromRow` on, and the header unless `fromRow` lies past the first
    // data row.
    void Fill(shell::TStringGrid& grid, int fromRow = 0) const;

  private:
    QString HeaderCell(int col, int row) const;

    std::vector<TPreviewField> fields_;
    std::vector<TPreviewRow> rows_;
};

}  // namespace kestrava::editor
