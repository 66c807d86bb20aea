/*
 * Reads A1-style references and sheet areas out of text and writes cell names back. The readers
 * share one index: each moves it past the part it accepts and leaves it alone when it returns 0,
 * so the parsers find stray characters by comparing the index with the text's size.
 * ParseCellReference needs a column, then a row, then the end of the text. ParseSheetArea takes
 * the sheet name first, then one or two ends, and finally turns them into an ordered rectangle
 * with no part left at 0.
 */
#include "platform/workbook/cell_reference.h"

namespace kestrava::workbook {
namespace {

bool IsLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads "$"? letters at `i`; 0 when there are none or they pass kMaxCol.
int ReadColumn(QStringView text, qsizetype& i) {
    // Works on a copy of the index so that a "$" without letters is not consumed: in "$3" this
    // returns 0 and ReadRow still finds the "$".
    qsizetype j = i;
    if (j < text.size() && text[j] == u'$') {
        ++j;
    }
    const qsizetype start = j;
    while (j < text.size() && IsLetter(text[j])) {
        ++j;
    }
    const int col = ColumnNumber(text.mid(start, j - start));
    if (col > 0) {
        i = j;
    }
    return col;
}

// Reads "$"? digits at `i`; 0 when there are none or they pass kMaxRow.
int ReadRow(QStringView text, qsizetype& i) {
    qsizetype j = i;
    if (j < text.size() && text[j] == u'$') {
        ++j;
    }
    int row = 0;
    const qsizetype start = j;
    while (j < text.size() && IsDigit(text[j])) {
        row = row * 10 + (text[j].unicode() - u'0');
        // Checked after each digit, so `row` is at most kMaxRow before the next multiplication and
        // a long run of digits cannot overflow.
        if (row > kMaxRow) {
            return 0;
        }
        ++j;
    }
    if (j == start || row == 0) {
        return 0;
    }
    i = j;
    return row;
}

// One end of an area: a cell, a column alone or a row alone. A missing
// part is 0.
bool ReadAreaEnd(QStringView text, qsizetype& i, CellReference& ref) {
    ref.col = ReadColumn(text, i);
    ref.row = ReadRow(text, i);
    return ref.col > 0 || ref.row > 0;
}

}  // namespace

int ColumnNumber(QStringView letters) {
    // Three letters reach at most 18278 ("ZZZ"), so the sum stays small and the kMaxCol test at
    // the end decides.
    if (letters.isEmpty() || letters.size() > 3) {
        return 0;
    }
    int col = 0;
    for (QChar c : letters) {
        if (!IsLetter(c)) {
            return 0;
        }
        // Base 26 with digits 1 to 26 and no zero: "AA" is 1 * 26 + 1 = 27.
        col = col * 26 + (c.toUpper().unicode() - u'A' + 1);
    }
    return col <= kMaxCol ? col : 0;
}

QString CellName(int row, int col) {
    QString letters;
    // The 1 is taken off because the letters have no zero digit: 28 gives "B" (27 % 26 = 1), then
    // 27 / 26 = 1 gives "A", so "AB".
    for (; col > 0; col = (col - 1) / 26) {
        letters.prepend(QChar(u'A' + (col - 1) % 26));
    }
    return letters + QString::number(row);
}

std::optional<CellReference> ParseCellReference(QStringView text) {
    qsizetype i = 0;
    CellReference ref;
    ref.col = ReadColumn(text, i);
    ref.row = ref.col > 0 ? ReadRow(text, i) : 0;
    if (ref.row == 0 || i != text.size()) {
        return std::nullopt;
    }
    return ref;
}

std::optional<SheetArea> ParseSheetArea(QStringView text) {
    SheetArea area;
    qsizetype i = 0;
    if (text.startsWith(u'\'')) {
        for (i = 1;; ++i) {
            if (i >= text.size()) {
                return std::nullopt;
            }
            if (text[i] == u'\'') {
                if (i + 1 < text.size() && text[i + 1] == u'\'') {
                    area.sheet += u'\'';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            area.sheet += text[i];
        }
        if (i >= text.size() || text[i] != u'!') {
            return std::nullopt;
        }
    } else {
        i = text.indexOf(u'!');
        // Covers both a missing "!" (-1) and an empty name before it (0).
        if (i <= 0) {
            return std::nullopt;
        }
        area.sheet = text.first(i).toString();
    }
    ++i;
    if (!ReadAreaEnd(text, i, area.first)) {
        return std::nullopt;
    }
    area.last = area.first;
    if (i < text.size() && text[i] == u':') {
        ++i;
        if (!ReadAreaEnd(text, i, area.last)) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // Both ends are cells, both whole columns or both whole rows.
    const bool columns = area.first.row == 0 && area.last.row == 0;
    const bool rows = area.first.col == 0 && area.last.col == 0;
    const bool cells =
        area.first.row > 0 && area.first.col > 0 && area.last.row > 0 && area.last.col > 0;
    // Each end has at least one part, so `columns` and `rows` cannot both hold. "$B:$D" becomes
    // rows 1 to kMaxRow of columns 2 to 4.
    if (columns) {
        area.first.row = 1;
        area.last.row = kMaxRow;
    } else if (rows) {
        area.first.col = 1;
        area.last.col = kMaxCol;
    } else if (!cells) {
        // Mixed ends, such as "B:3" or "B3:D".
        return std::nullopt;
    }
    // Rows and columns are ordered separately, so "D5:B7" becomes B5 to D7.
    if (area.first.row > area.last.row) {
        std::swap(area.first.row, area.last.row);
    }
    if (area.first.col > area.last.col) {
        std::swap(area.first.col, area.last.col);
    }
    return area;
}

}  // namespace kestrava::workbook
