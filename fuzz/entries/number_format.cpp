// The number-format parser: a format code from a workbook applied to a
// value. The input is the value's kind (one byte), the number (eight
// bytes) and the format code in UTF-8; a text value is the format code
// itself.
#include "platform/workbook/format/number_format.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"

namespace kestrava::fuzz {

void FuzzNumberFormat(const std::uint8_t* data, std::size_t size) {
    using workbook::CellKind;
    InputBytes in(data, size);
    constexpr CellKind kinds[] = {CellKind::kNumber,  CellKind::kDateTime, CellKind::kText,
                                  CellKind::kBoolean, CellKind::kError,    CellKind::kEmpty};
    workbook::CellValue value;
    const std::uint8_t kind = in.Byte();
    value.kind = kinds[kind % std::size(kinds)];
    value.boolean = (kind & 0x80) != 0;
    std::uint8_t number[sizeof(double)];
    for (std::uint8_t& b : number) {
        b = in.Byte();
    }
    std::memcpy(&value.number, number, sizeof number);
    const QString format = QString::fromUtf8(in.Rest());
    value.text = format;
    workbook::IsDateFormat(format);
    workbook::FormatCellValue(value, format);
    const workbook::CellFormat cellFormat(format);
    const QString text = cellFormat.Text(value);
    // The directly written text is the general one, into a fresh buffer and
    // into one that held a longer text.
    QString written;
    cellFormat.WriteText(value, written);
    QString reused = format + format;
    reused.detach();
    cellFormat.WriteText(value, reused);
    if (written != text || reused != text) {
        std::abort();
    }
}

}  // namespace kestrava::fuzz
