// The grid's own exports of all its rows to delimited text, RTF and HTML: a
// title row of the visible columns' titles, then one row per record of the
// columns' display texts, in the grid's column order. Each file is written
// to a temporary name and replaces the target when complete.
//
// Delimited text quotes a value holding the separator, a quote or a line
// break (quotes doubled), so every file reads back; lines end in CR LF; the
// text is UTF-8.
//
// Threading: main thread only.
#pragma once

#include <QChar>
#include <QString>

namespace kestrava::shell {

class TDataGrid;

// The separator of delimited exports, one setting for the process (",").
QChar CsvSeparator();
void SetCsvSeparator(QChar separator);

// All raise rtl::Exception with the reason when the file cannot be written.
void ExportGridToCsv(const TDataGrid& grid, const QString& fileName);
void ExportGridToRtf(const TDataGrid& grid, const QString& fileName);
void ExportGridToHtml(const TDataGrid& grid, const QString& fileName);

}  // namespace kestrava::shell
