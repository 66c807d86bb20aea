/*
 * Prints editors and grids through TdmTools into PDF files and checks the text read back from
 * them. The fixture's prompter stands in for the dialogs: while its pdfFile is unset the print is
 * cancelled, and once it is set the print goes to that file. It also records the prompts, which
 * the tests count or compare. Most checks split the PDF text at form feeds, which gives one entry
 * for each page.
 */
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/tools/system.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/pdf_pages.h"
#include "uitesting/recording_prompter.h"
#include "widgets/dialogs/print_previews.h"
#include "widgets/dialogs/se_print_preview_frm.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

// A script of `lines` numbered statements, one of them a long line and one
// with tabs.
QString SampleSql(int lines) {
    QStringList out;
    for (int i = 1; i <= lines; ++i)
        out << QStringLiteral("select id, name from orders where id = %1; -- row %1").arg(i);
    out[4] = QStringLiteral("insert into audit values ('") +
             QStringLiteral("a very long value ").repeated(20) + QStringLiteral("tailword');");
    out[5] = QStringLiteral("\tselect\t1;");
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Members are destroyed in reverse order: the tools go first, then the prompter, and the temporary
// folder with the PDF files last.
class PrintTest : public ::testing::Test {
  protected:
    QString Pdf(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    RecordingPrompter prompter;
    TdmTools tools;
};

TEST_F(PrintTest, EditorTextPrintsWithTheHeaderAndFooterOnEveryPage) {
    QsciScintilla se;
    se.setLexer(tools.snSQL);
    se.setText(SampleSql(150));

    // A cancelled print dialog prints nothing.
    tools.PrintSynEdit(se, QStringLiteral("orders.sql"));
    // The dialog was asked for once, although no file was set and nothing was printed.
    ASSERT_EQ(prompter.Texts(PromptKind::Print).size(), 1);

    prompter.pdfFile = Pdf(QStringLiteral("editor.pdf"));
    tools.PrintSynEdit(se, QStringLiteral("orders.sql"));
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty())
        << prompter.Texts(PromptKind::Error).join("\n").toStdString();
    const int pages = tools.SynEditPrint.PageCount();
    // Three pages or more give the loop below a first, a middle and a last page to check.
    ASSERT_GE(pages, 3);
    const testing::PdfInfo info = testing::ReadPdfInfo(prompter.pdfFile);
    EXPECT_EQ(info.pages, pages);
    EXPECT_LT(info.pageSize.width(), info.pageSize.height());  // portrait

    const QString text = testing::PdfText(prompter.pdfFile);
    const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), pages);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString& sheet = sheets[p - 1];
        EXPECT_TRUE(sheet.contains(QStringLiteral("Page: %1 of %2").arg(p).arg(pages)));
        EXPECT_TRUE(sheet.contains(QStringLiteral("%1/%2").arg(p).arg(pages)));
        EXPECT_TRUE(sheet.contains(QStringLiteral("orders.sql")));
        EXPECT_TRUE(sheet.contains(QStringLiteral("Printed by ") + OSUserName()));
        EXPECT_TRUE(
            sheet.contains(QRegularExpression(QStringLiteral("Print Date: \\S+\\. Time: \\S+"))));
    }
    // Every line is there, numbered; the long one wrapped instead of cut.
    EXPECT_TRUE(sheets[0].contains(QRegularExpression(
        QStringLiteral("\\n\\s*1\\s+select id, name from orders where id = 1;"))));
    // The last word of the long line can only be found if wrapping carried it onto a further row.
    EXPECT_TRUE(text.contains(QStringLiteral("tailword');")));
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("\\n\\s*150\\s+select id, name from orders where id = 150;"))));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\n\\s*151\\s"))));
    EXPECT_EQ(testing::RenderPdfPages(prompter.pdfFile, QStringLiteral("print_editor")).size(), 2);
}

TEST_F(PrintTest, ThePageRangeOfThePrintDialogIsPrintedAndThePreviewShowsAll) {
    QsciScintilla se;
    se.setText(SampleSql(300));
    QPrinter& printer = tools.SynEditPrint.Printer();
    printer.setPrintRange(QPrinter::PageRange);
    // The range is set on the component's own printer, which both the print and the preview below
    // start from.
    printer.setFromTo(2, 3);
    prompter.pdfFile = Pdf(QStringLiteral("range.pdf"));
    tools.PrintSynEdit(se, QStringLiteral("range"));
    const int pages = tools.SynEditPrint.PageCount();
    // With at least 4 pages, the range 2 to 3 leaves out pages on both sides.
    ASSERT_GE(pages, 4);
    const QStringList sheets =
        testing::PdfText(prompter.pdfFile).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), 2);
    // The sheets keep their numbers within the whole document: the first one printed says page 2,
    // and the total is not reduced to 2.
    EXPECT_TRUE(sheets[0].contains(QStringLiteral("Page: 2 of %1").arg(pages)));
    EXPECT_TRUE(sheets[1].contains(QStringLiteral("Page: 3 of %1").arg(pages)));

    auto shown = std::make_shared<int>(0);
    // The answer has to be set up before the preview opens, since the modal dialog holds up the
    // test until it is closed. The count is shared with the handler, which runs later.
    auto answered = testing::AnswerNextModal([shown](QWidget* w) {
        *shown = qobject_cast<TSePrintPreviewFrm*>(w)->SynEditPrintPreview->pageCount();
        w->close();
    });
    PreviewSynEdit(tools, se, QStringLiteral("range"));
    ASSERT_TRUE(*answered);
    // The preview counts all pages although the printer still holds the range 2 to 3.
    EXPECT_EQ(*shown, pages);
}

// In the first line "ab" fills columns 0 and 1, so the tab adds 6 blanks and "cd" starts 8
// characters after "ab". The check asks for 7 or more, as the distance is read back from extracted
// text.
TEST_F(PrintTest, TabsExpandToColumnsOfEight) {
    QsciScintilla se;
    se.setText(QStringLiteral("ab\tcd\n\tx\n"));
    prompter.pdfFile = Pdf(QStringLiteral("tabs.pdf"));
    // With line numbers on, the second line would read as a number and "x", and the exact
    // comparison below would not match.
    tools.SynEditPrint.LineNumbers = false;
    tools.PrintSynEdit(se, QStringLiteral("tabs"));
    const QStringList lines = testing::PdfText(prompter.pdfFile).split(QLatin1Char('\n'));
    // Both stay at -1 if their line is not found, which makes the checks at the end fail.
    int ab = -1, x = -1;
    for (const QString& l : lines) {
        if (l.contains(QStringLiteral("ab")) && l.contains(QStringLiteral("cd")))
            ab =
                static_cast<int>(l.indexOf(QStringLiteral("cd")) - l.indexOf(QStringLiteral("ab")));
        if (l.trimmed() == QStringLiteral("x"))
            x = 1;
    }
    // pdftotext keeps the gap between the words as blanks.
    EXPECT_GE(ab, 7);
    EXPECT_EQ(x, 1);
}

TEST_F(PrintTest, GridPrintsInLandscapeWithTitlesOnEveryPage) {
    TMemTable table;
    table.AddField({QStringLiteral("ID"), TFieldType::ftInteger});
    table.AddField({QStringLiteral("Name"), TFieldType::ftWideString, 40});
    table.AddField({QStringLiteral("Amount"), TFieldType::ftFloat});
    TFieldDef hidden(QStringLiteral("Secret"), TFieldType::ftWideString, 10);
    // The hidden field still gets a value in each record, so the checks for "hidden" and "Secret"
    // show that neither its data nor its title is printed.
    hidden.Visible = false;
    table.AddField(hidden);
    table.Open();
    for (int i = 1; i <= 120; ++i)
        table.AppendRecord({qint64(i), QStringLiteral("Customer %1").arg(i), i * 1.5,
                            QStringLiteral("hidden%1").arg(i)});
    TDataGrid grid;
    grid.SetDataSet(&table);
    grid.SetTitleColor(QColor(0xC0, 0xD8, 0xF0));
    grid.resize(600, 300);
    // Wider than a landscape page: the print scales down instead of cutting.
    grid.setColumnWidth(1, 1400);

    tools.PrintGrid(grid, QStringLiteral("Customers"));
    // No file is set yet, so this first call only shows that the printer setup was asked for once.
    EXPECT_EQ(prompter.Texts(PromptKind::PrinterSetup).size(), 1);

    prompter.pdfFile = Pdf(QStringLiteral("grid.pdf"));
    tools.PrintGrid(grid, QStringLiteral("Customers"));
    const int pages = tools.PG.PageCount();
    ASSERT_GE(pages, 2);
    const testing::PdfInfo info = testing::ReadPdfInfo(prompter.pdfFile);
    EXPECT_EQ(info.pages, pages);
    EXPECT_GT(info.pageSize.width(), info.pageSize.height());

    const QString text = testing::PdfText(prompter.pdfFile);
    const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), pages);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        // Only blanks may stand between the titles, so a further column printed among them would
        // fail here.
        EXPECT_TRUE(
            sheets[p - 1].contains(QRegularExpression(QStringLiteral("ID\\s+Name\\s+Amount"))));
        EXPECT_TRUE(sheets[p - 1].contains(QStringLiteral("Page: %1 of %2").arg(p).arg(pages)));
        EXPECT_TRUE(sheets[p - 1].contains(QStringLiteral("Customers")));
        EXPECT_TRUE(sheets[p - 1].contains(QStringLiteral("Printed by ") + OSUserName()));
    }
    // Takes a first, a middle and a last record; record 60 must show the amount 90 as the table
    // formats it.
    for (int i : {1, 60, 120})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\s+Customer %1\\s+%2\\b")
                                                         .arg(i)
                                                         .arg(table.DisplayText(2, i * 1.5)))))
            << i;
    EXPECT_FALSE(text.contains(QStringLiteral("hidden")));
    EXPECT_FALSE(text.contains(QStringLiteral("Secret")));
    EXPECT_EQ(testing::RenderPdfPages(prompter.pdfFile, QStringLiteral("print_grid")).size(), 2);

    // An empty table prints its titles on one page.
    table.EmptyTable();
    prompter.pdfFile = Pdf(QStringLiteral("empty.pdf"));
    tools.PrintGrid(grid, QStringLiteral("Customers"));
    // Without records the layout's page division gives 0, which is raised to 1.
    EXPECT_EQ(tools.PG.PageCount(), 1);
    EXPECT_TRUE(testing::PdfText(prompter.pdfFile).contains(QStringLiteral("Amount")));
}

TEST_F(PrintTest, ALongTitleEndsShortOfThePrintDate) {
    QsciScintilla se;
    se.setText(QStringLiteral("select 1"));
    prompter.pdfFile = Pdf(QStringLiteral("title.pdf"));
    // 30 times 17 characters plus "END" make 513, far more than fits beside the date. "END"
    // missing from the text and an ellipsis (U+2026) before the date show that the title was
    // shortened at its right end.
    const QString title = QStringLiteral("quarterly report ").repeated(30) + QStringLiteral("END");
    tools.PrintSynEdit(se, title);
    const QString text = testing::PdfText(prompter.pdfFile);
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("quarterly report .*\\x{2026}.*Print Date: "))));
    EXPECT_FALSE(text.contains(QStringLiteral("END")));
}

TEST_F(PrintTest, APrinterThatCannotOpenShowsOneError) {
    QsciScintilla se;
    se.setText(QStringLiteral("select 1"));
    prompter.pdfFile = Pdf(QStringLiteral("missing/folder/out.pdf"));
    tools.PrintSynEdit(se, QStringLiteral("x"));
    // Comparing the whole list also proves that the error is shown only once. The folder does not
    // exist, so the painter cannot begin and the print fails before any layout.
    EXPECT_EQ(prompter.Texts(PromptKind::Error),
              QStringList{QStringLiteral("Cannot print: the printer cannot be opened")});
    EXPECT_FALSE(QFile::exists(prompter.pdfFile));
}

}  // namespace
}  // namespace kestrava::shell
