/*
 * Runs the poppler command-line tools on a PDF file and turns their output into text, numbers or
 * image paths. Each public function goes through one helper that waits for the tool and reports a
 * failure to the running test. The callers carry on after a failure with empty output, so they
 * return empty or default results.
 */
#include "uitesting/pdf_pages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include "uitesting/screenshot.h"

namespace kestrava::testing {

namespace {

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Waiting also returns false when the tool could not be started or is still running after 60
    // seconds.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

QString PdfText(const QString& pdf) {
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

PdfInfo ReadPdfInfo(const QString& pdf) {
    const QString text = Run(QStringLiteral("pdfinfo"), {pdf});
    PdfInfo info;
    // The multiline option lets ^ match at each line start, since this entry is not the first
    // line: "Pages:   3" gives 3. Without a match the count stays 0.
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(text);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+)"),
                           QRegularExpression::MultilineOption)
            .match(text);
    if (size.hasMatch())
        info.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    return info;
}

QStringList RenderPdfPages(const QString& pdf, const QString& name, int maxPages, int dpi) {
    const QString prefix = QDir(ScreenshotDir()).filePath(name);
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-l"),
         QString::number(maxPages), pdf, prefix});
    QStringList out;
    const QDir dir(ScreenshotDir());
    for (const QString& f :
         dir.entryList({name + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        out << dir.filePath(f);
    return out;
}

}  // namespace kestrava::testing
