// Column widths of the source preview: the grid works at 7 pixels per
// character with a margin of 6 per column (widgets/tools/ruler.h holds
// the positions); "Auto Format Grid" sizes each column to its texts.
//
// Threading: plain functions over values.
#pragma once

#include <QStringList>
#include <vector>

#include "core/rows.h"

namespace kestrava::editor {

// The width of data column c (from 1, `columns` of them): 7 times the
// longest of the field's values in `buffer`, its name (names[c - 1]) and its
// band-0 text (band0[c - 1]), plus 5. Missing names or texts count as empty.
std::vector<int> AutoFormatWidths(const TTrValuesA& buffer, const QStringList& names,
                                  const QStringList& band0, int columns);

}  // namespace kestrava::editor
