// The workbook readers (.xlsx packages and .xls compound files) on any
// bytes: the global part, then every cell of the first sheets with its
// number format applied, as the Excel source reads them.
#include "platform/workbook/workbook.h"

#include <algorithm>

#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/workbook/format/number_format.h"

namespace kestrava::fuzz {

namespace {

constexpr int kSheets = 4;
constexpr int kCells = 20000;

void ReadWorkbook(const QString& file) {
    try {
        workbook::Workbook book(file);
        book.NamedRanges();
        book.Date1904();
        const int sheets = std::min<int>(kSheets, int(book.SheetNames().size()));
        for (int sheet = 1; sheet <= sheets; ++sheet) {
            int cells = 0;
            book.ReadCells(sheet, [&](const workbook::Cell& cell) {
                workbook::FormatCellValue(cell.value, book.NumberFormat(cell.formatIndex));
                return ++cells < kCells;
            });
        }
    } catch (const rtl::Exception&) {
    }
}

}  // namespace

void FuzzXlsx(const std::uint8_t* data, std::size_t size) {
    ReadWorkbook(InputFile(QStringLiteral("t.xlsx"), data, size));
}

void FuzzXls(const std::uint8_t* data, std::size_t size) {
    ReadWorkbook(InputFile(QStringLiteral("t.xls"), data, size));
}

}  // namespace kestrava::fuzz
