/*
 * Writes subtract 1 to reach the zero-based lists while reads index them directly, so a cell
 * written at (3, 2) is read at (2, 1). AddValue also keeps the column count, whereas RowCount is
 * worked out afresh on each call.
 */
#include "core/sparse_cell_array.h"

#include <algorithm>

namespace kestrava {

void TSparseCellArray::AddValue(std::int32_t row, std::int32_t col, const QString& value) {
    if (data_.size() < row)
        data_.resize(row);
    StringArray& cells = data_[row - 1];
    if (cells.size() < col)
        cells.resize(col);
    cells[col - 1] = value;
    colCount_ = std::max(colCount_, col);
}

QString TSparseCellArray::GetValue(std::int32_t row, std::int32_t col) const {
    if (row >= data_.size())
        return QString();
    const StringArray& cells = data_[row];
    return col < cells.size() ? cells[col] : QString();
}

std::int32_t TSparseCellArray::RowCount() const {
    // Searches from the end, so the first row found with text decides; r is already the count
    // wanted.
    for (qsizetype r = data_.size(); r > 0; --r) {
        const StringArray& cells = data_[r - 1];
        if (std::any_of(cells.begin(), cells.end(),
                        [](const QString& c) { return !c.isEmpty(); })) {
            return static_cast<std::int32_t>(r);
        }
    }
    return 0;
}

}  // namespace kestrava
