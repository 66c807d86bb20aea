/*
 * Writes a grid as delimited text, RTF or HTML. Each export takes its rows from GridTexts, titles
 * first and limited to the visible columns in their shown order, builds the whole document in
 * memory and hands it to WriteText, which throws if the file cannot be written. The separator is
 * shared by the whole program and must be set before a CSV export starts.
 */
#include "widgets/tools/export/grid_text_export.h"

#include <QHeaderView>
#include <QSaveFile>
#include <vector>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/exception.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

namespace {

// Read both when values are quoted and when they are joined, so it must not change during an
// export.
QChar separator = QLatin1Char(',');

// The visible columns in the order the grid shows them.
std::vector<int> VisibleColumns(const TDataGrid& grid) {
    std::vector<int> columns;
    const TMemTable* table = grid.DataSet();
    if (!table)
        return columns;
    const QHeaderView* header = grid.horizontalHeader();
    for (int v = 0; v < table->FieldCount(); ++v) {
        // Turns a position on screen into a field index: if the third column was dragged to the
        // front, three columns give 2, 0, 1. The result is -1 where the header has no such
        // section.
        const int field = header->logicalIndex(v);
        if (field >= 0 && !grid.isColumnHidden(field))
            columns.push_back(field);
    }
    return columns;
}

// Rows of texts: the titles first, then every record.
std::vector<std::vector<QString>> GridTexts(const TDataGrid& grid) {
    std::vector<std::vector<QString>> rows;
    const TMemTable* table = grid.DataSet();
    // Without a table there is not even a title row, while a table without records still gives
    // one.
    if (!table)
        return rows;
    const std::vector<int> columns = VisibleColumns(grid);
    std::vector<QString> titles;
    for (int f : columns)
        titles.push_back(table->DisplayName(f));
    rows.push_back(std::move(titles));
    for (int r = 0; r < table->RecordCount(); ++r) {
        std::vector<QString> row;
        for (int f : columns)
            row.push_back(table->DisplayText(f, table->Value(r, f)));
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteText(const QString& fileName, const QString& text) {
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failure
    // before that leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw rtl::Exception(
            QString::fromUtf8(messages::kCannotWriteFile).arg(fileName, file.errorString()));
    }
}

QString CsvValue(const QString& value) {
    // Quotes are added only where a reader would otherwise split the value or misread it. In a tab
    // file a comma alone needs none.
    if (!value.contains(separator) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer ones are added: Smith, "Jr" becomes "Smith,
    // ""Jr""".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A character outside ASCII as a byte of the document's code page when it
// has one, else as \uN (a signed 16-bit number) with "?" for old readers.
QString RtfChar(QChar c) {
    qint64 replaced = 0;
    const QByteArray ansi = rtl::StringToAnsi(QStringView(&c, 1), &replaced);
    if (replaced == 0 && ansi.size() == 1)
        return QStringLiteral("\\'%1").arg(static_cast<uchar>(ansi[0]), 2, 16, QLatin1Char('0'));
    // The cast makes codes from 0x8000 up negative, as RTF expects: U+FFFD is written as -3.
    return QStringLiteral("\\u%1?").arg(static_cast<short>(c.unicode()));
}

// The result is pure ASCII, so the UTF-8 encoding in WriteText does not alter it. Backslashes and
// braces are RTF syntax and get a backslash; CR LF gives one \line, as the CR is dropped.
QString RtfText(const QString& value) {
    QString out;
    for (QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\line ");
        else if (c == QLatin1Char('\r'))
            continue;
        else if (c.unicode() < 0x80)
            out += c;
        else
            out += RtfChar(c);
    }
    return out;
}

}  // namespace

QChar CsvSeparator() {
    return separator;
}

void SetCsvSeparator(QChar value) {
    separator = value;
}

void ExportGridToCsv(const TDataGrid& grid, const QString& fileName) {
    QString text;
    for (const std::vector<QString>& row : GridTexts(grid)) {
        QStringList values;
        for (const QString& v : row)
            values << CsvValue(v);
        // The last row ends in CR LF too. Without a table the file is written empty.
        text += values.join(separator) + QStringLiteral("\r\n");
    }
    WriteText(fileName, text);
}

void ExportGridToRtf(const TDataGrid& grid, const QString& fileName) {
    const auto rows = GridTexts(grid);
    QString text =
        QStringLiteral(
            "{\\rtf1\\ansi\\ansicpg%1\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs18\r\n")
            .arg(rtl::AnsiCodePage());
    // The same call as in GridTexts, so the widths match the cells in number and order.
    const std::vector<int> columns = VisibleColumns(grid);
    QString cells;
    int right = 0;
    for (int f : columns) {
        // \cellx wants the right edge of a cell, not its width, so the widths add up. Columns of
        // 100 and 10 pixels give 1500 and, with the minimum of 20, 1800.
        right += std::max(grid.columnWidth(f), 20) * 15;  // pixels to twips
        cells += QStringLiteral(
                     "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                     "\\cellx%1")
                     .arg(right);
    }
    bool title = true;
    for (const std::vector<QString>& row : rows) {
        // RTF has no table object; each row repeats the cell definitions.
        text += QStringLiteral("\\trowd\\trgaph60") + cells + QStringLiteral("\r\n");
        for (const QString& v : row) {
            text += QStringLiteral("\\pard\\intbl") +
                    (title ? QStringLiteral("\\b ") : QStringLiteral(" ")) + RtfText(v) +
                    (title ? QStringLiteral("\\b0") : QString()) + QStringLiteral("\\cell\r\n");
        }
        text += QStringLiteral("\\row\r\n");
        title = false;
    }
    text += QStringLiteral("\\pard\\par}\r\n");
    WriteText(fileName, text);
}

void ExportGridToHtml(const TDataGrid& grid, const QString& fileName) {
    const auto rows = GridTexts(grid);
    const auto cell = [](const QString& v) {
        // Escaping comes first, as it would otherwise turn the added <br> into visible text.
        return v.toHtmlEscaped()
            .replace(QLatin1Char('\n'), QStringLiteral("<br>"))
            .remove(QLatin1Char('\r'));
    };
    QString text = QStringLiteral(
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<style>table { border-collapse: collapse; } th, td { border: 1px solid #999; padding: "
        "2px 4px; } th { background: #e0e0e0; }</style>\r\n</head>\r\n<body>\r\n<table>\r\n");
    // True only for the first row, which forms the head and also opens the body.
    bool title = true;
    for (const std::vector<QString>& row : rows) {
        text += title ? QStringLiteral("<thead><tr>") : QStringLiteral("<tr>");
        for (const QString& v : row)
            text += (title ? QStringLiteral("<th>") : QStringLiteral("<td>")) + cell(v) +
                    (title ? QStringLiteral("</th>") : QStringLiteral("</td>"));
        text +=
            title ? QStringLiteral("</tr></thead>\r\n<tbody>\r\n") : QStringLiteral("</tr>\r\n");
        title = false;
    }
    if (title)  // no grid: an empty table still closes
        text += QStringLiteral("<tbody>\r\n");
    text += QStringLiteral("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n");
    WriteText(fileName, text);
}

}  // namespace kestrava::shell
