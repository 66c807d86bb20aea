// Values no workbook writer stores but a damaged or hostile file can (an
// infinity, a NaN, a serial far beyond the calendar) meet every kind of
// format section and still give a text of their own: no sign or exponent
// of a wrapped integer, no day name read from outside the name table.
#include <gtest/gtest.h>

#include <limits>

#include "platform/workbook/format/number_format.h"

namespace kestrava::workbook {
namespace {

TEST(NumberFormatLimitsTest, ValuesOutsideEveryCalendarAndRange) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        CellKind kind;
        double number;
        const char* format;
        const char* text;
    } cases[] = {
        {CellKind::kNumber, kInf, "0.00E+00", "0.00E+00"},
        {CellKind::kNumber, kInf, "##0.0E+0", "0.0E+0"},
        {CellKind::kDateTime, 1e12, "dddd", ""},
        {CellKind::kDateTime, -1e12, "ddd", "-"},
        {CellKind::kNumber, kNaN, "hh:mm:ss", "00:00:00"},
        {CellKind::kNumber, 1e300, "[h]", "2500000000000000"},
        {CellKind::kNumber, 1e300, "[ss]", "9000000000000000000"},
    };
    for (const auto& c : cases) {
        CellValue value;
        value.kind = c.kind;
        value.number = c.number;
        const QString format = QString::fromLatin1(c.format);
        EXPECT_EQ(FormatCellValue(value, format), QString::fromLatin1(c.text))
            << c.number << " " << c.format;
    }
}

}  // namespace
}  // namespace kestrava::workbook
