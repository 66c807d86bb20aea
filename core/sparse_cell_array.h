// TSparseCellArray keeps the texts of spreadsheet cells by row and column while
// a workbook streams in, in any order, and hands them back by position.
//
// Storage grows only: each row holds as many cells as its rightmost written
// column, and rows before the last written one are empty arrays. Not thread
// safe: one thread fills and reads a store.
#ifndef KESTRAVA_CORE_SPARSE_CELL_ARRAY_H_
#define KESTRAVA_CORE_SPARSE_CELL_ARRAY_H_

#include <QList>
#include <QString>
#include <cstdint>

#include "core/arrays.h"

namespace kestrava {

class TSparseCellArray {
  public:
    // Stores `value` in row `row`, column `col`, both counted from 1, growing
    // the store to reach it. Requires: row >= 1, col >= 1.
    void AddValue(std::int32_t row, std::int32_t col, const QString& value);

    // The cell AddValue stored at row + 1, col + 1 (the indexes here count
    // from 0); empty text for a cell never written. Requires: row >= 0,
    // col >= 0.
    QString GetValue(std::int32_t row, std::int32_t col) const;

    // The rows up to and including the last one holding a non-empty cell.
    std::int32_t RowCount() const;

    // The largest column ever passed to AddValue.
    std::int32_t ColCount() const { return colCount_; }

  private:
    QList<StringArray> data_;
    std::int32_t colCount_ = 0;
};

}  // namespace kestrava

#endif  // KESTRAVA_CORE_SPARSE_CELL_ARRAY_H_
