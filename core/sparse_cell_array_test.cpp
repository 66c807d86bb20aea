/*
 * Checks how the store grows, that positions written from 1 are read from 0, and how empty texts
 * affect the two counts.
 */
#include "core/sparse_cell_array.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(SparseCellArrayTest, GrowsToTheCellsWrittenAndReadsFromZero) {
    TSparseCellArray cells;
    EXPECT_EQ(cells.RowCount(), 0);
    EXPECT_EQ(cells.GetValue(0, 0), QString());

    // Row 3 gets two cells while rows 1 and 2 are created without any, so (0, 0) is a missing cell
    // and (3, 0) a missing row.
    cells.AddValue(3, 2, "x");
    EXPECT_EQ(cells.RowCount(), 3);
    EXPECT_EQ(cells.ColCount(), 2);
    EXPECT_EQ(cells.GetValue(2, 1), "x");
    EXPECT_EQ(cells.GetValue(0, 0), QString());
    EXPECT_EQ(cells.GetValue(3, 0), QString());
    EXPECT_EQ(cells.GetValue(2, 2), QString());

    // Trailing rows of empty text do not count; ColCount still grows.
    cells.AddValue(5, 1, "");
    cells.AddValue(4, 7, "");
    EXPECT_EQ(cells.RowCount(), 3);
    EXPECT_EQ(cells.ColCount(), 7);

    // The earlier empty write already gave row 4 its seven cells; the text now makes it count,
    // while row 5 stays out.
    cells.AddValue(4, 7, "late");
    EXPECT_EQ(cells.RowCount(), 4);
    EXPECT_EQ(cells.GetValue(3, 6), "late");
}

TEST(SparseCellArrayTest, CellsOfARowKeepTheirPlaces) {
    TSparseCellArray cells;
    cells.AddValue(2, 4, "a");
    // Column 1 comes after column 4, so the row is already long enough and must not be cut.
    cells.AddValue(2, 1, "b");
    EXPECT_EQ(cells.GetValue(1, 0), "b");
    EXPECT_EQ(cells.GetValue(1, 3), "a");
    EXPECT_EQ(cells.GetValue(1, 1), QString());
    EXPECT_EQ(cells.ColCount(), 4);

    cells.AddValue(2, 1, "c");
    EXPECT_EQ(cells.GetValue(1, 0), "c");
    EXPECT_EQ(cells.RowCount(), 2);
}

}  // namespace
}  // namespace kestrava
