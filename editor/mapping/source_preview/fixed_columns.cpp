/*
 * Turns the longest text of each data column, taken over its name, its band-0 text and the
 * buffered records, into a pixel width.
 */
#include "editor/mapping/source_preview/fixed_columns.h"

#include <algorithm>

namespace kestrava::editor {

namespace {

constexpr int kCharWidth = 7;
constexpr int kPadding = 5;

}  // namespace

std::vector<int> AutoFormatWidths(const TTrValuesA& buffer, const QStringList& names,
                                  const QStringList& band0, int columns) {
    std::vector<int> widths;
    for (int c = 1; c <= columns; ++c) {
        qsizetype longest = std::max(names.value(c - 1).size(), band0.value(c - 1).size());
        for (const TTrValues& record : buffer) {
            if (c - 1 < static_cast<int>(record.size())) {
                longest = std::max(longest, record[c - 1].StrValue.size());
            }
        }
        // A longest text of 10 characters gives 7 * 10 + 5 = 75 pixels; a wholly empty column
        // still gets 5.
        widths.push_back(kCharWidth * static_cast<int>(longest) + kPadding);
    }
    return widths;
}

}  // namespace kestrava::editor
