// Printed pages in tests: the text of a PDF file by pdftotext, its page
// size and count by pdfinfo, and its pages rendered by pdftoppm as PNG files
// beside the screenshots, to look at. A tool that fails fails the test.
#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace kestrava::testing {

// The text of every page in reading order (pdftotext -layout), pages
// separated by form feeds.
QString PdfText(const QString& pdf);

struct PdfInfo {
    int pages = 0;
    QSizeF pageSize;  // in points, of the first page
};
PdfInfo ReadPdfInfo(const QString& pdf);

// Renders the first `maxPages` pages at `dpi` to <ScreenshotDir>/<name>-N.png
// and returns their paths.
QStringList RenderPdfPages(const QString& pdf, const QString& name, int maxPages = 2, int dpi = 60);

}  // namespace kestrava::testing
