/*
 * Runs the editor and grid previews as a user would, by clicks, menu items and keys, and checks
 * zoom, paging, status text and the PDF that Print writes. The editor preview is modal, so its
 * test acts inside a callback and compares the gathered values afterwards; the grid preview is
 * modeless and returns a window the test drives itself. Both use the fixture's prompter, whose
 * file name steers the printing into a PDF. QPointer shows when a grid preview has freed itself.
 */
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include "uitesting/modal_dialog.h"
#include "uitesting/pdf_pages.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/dialogs/print_previews.h"
#include "widgets/dialogs/se_print_preview_frm.h"
#include "widgets/dialogs/zub_preview_form_eh.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

// Clicks the middle of the view, where a page has to lie, since TPreviewBox reports no click that
// misses one.
void ClickPage(TPreviewBox* box, Qt::MouseButton button) {
    auto* view = box->findChild<QGraphicsView*>();
    ASSERT_TRUE(view);
    QTest::mouseClick(view->viewport(), button, {}, view->viewport()->rect().center());
}

class PreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        table.AddField({QStringLiteral("ID"), TFieldType::ftInteger});
        table.AddField({QStringLiteral("Name"), TFieldType::ftWideString, 40});
        grid.SetDataSet(&table);
        grid.resize(400, 300);
    }
    // Records run from 1 to `rows`, so "Customer 150" is the last of 150 and finding it in a PDF
    // shows the print got to the end.
    void Fill(int rows) {
        table.Open();
        for (int i = 1; i <= rows; ++i)
            table.AppendRecord({qint64(i), QStringLiteral("Customer %1").arg(i)});
    }
    QTemporaryDir dir;
    RecordingPrompter prompter;
    TdmTools tools;
    // Declared before the grid that uses it, so it is destroyed after the grid.
    TMemTable table;
    TDataGrid grid;
};

TEST_F(PreviewTest, EditorPreviewZoomsByClicksAndTheMenu) {
    QsciScintilla se;
    se.setLexer(tools.snSQL);
    QStringList lines;
    // Enough lines for more than one page, which the step to page 2 below needs.
    for (int i = 1; i <= 140; ++i)
        lines << QStringLiteral("select * from orders where id = %1;").arg(i);
    se.setText(lines.join(QLatin1Char('\n')));

    // Filled inside the modal callback and checked after the preview closes; the callback holds a
    // shared pointer, so the struct lives as long as either side needs it.
    struct Seen {
        int pages = 0;
        QString status, statusAfterNext, caption;
        std::vector<int> zooms;
        bool wholePageAtStart = false;
        QString pdf;
    };
    auto seen = std::make_shared<Seen>();
    const QString pdf = dir.filePath(QStringLiteral("from_preview.pdf"));
    auto answered = testing::AnswerNextModal([&, seen](QWidget* w) {
        auto* frm = qobject_cast<TSePrintPreviewFrm*>(w);
        ASSERT_TRUE(frm);
        TPreviewBox* box = frm->SynEditPrintPreview;
        seen->caption = frm->windowTitle();
        seen->pages = box->pageCount();
        seen->status = frm->StatusPanel()->text();
        seen->wholePageAtStart = box->ScaleMode() == TPreviewScaleMode::WholePage;
        Screenshot(frm, QStringLiteral("preview_editor"));
        ClickPage(box, Qt::LeftButton);  // whole page -> 100
        seen->zooms.push_back(box->ScalePercent());
        ClickPage(box, Qt::LeftButton);  // doubles
        seen->zooms.push_back(box->ScalePercent());
        // Doubling 300 would give 600 and halving 40 would give 20, so these two clicks reach the
        // limits 400 and 25 in the expected list.
        box->SetScalePercent(300);
        ClickPage(box, Qt::LeftButton);  // at most 400
        seen->zooms.push_back(box->ScalePercent());
        box->SetScalePercent(40);
        ClickPage(box, Qt::RightButton);  // at least 25
        seen->zooms.push_back(box->ScalePercent());
        box->SetScalePercent(150);
        ClickPage(box, Qt::MiddleButton);  // any other button halves: 75
        seen->zooms.push_back(box->ScalePercent());
        frm->ScaleItem(QStringLiteral("200%"))->trigger();
        seen->zooms.push_back(box->ScalePercent());
        frm->ScaleItem(QStringLiteral("Page Width"))->trigger();
        // A fitted mode has no fixed percentage, so the menu tag -2 or -1 goes into the list when
        // the mode is right and 0 when it is not.
        seen->zooms.push_back(box->ScaleMode() == TPreviewScaleMode::PageWidth ? -2 : 0);
        frm->ScaleItem(QStringLiteral("Whole Page"))->trigger();
        seen->zooms.push_back(box->ScaleMode() == TPreviewScaleMode::WholePage ? -1 : 0);
        QTest::mouseClick(frm->tbNextPage, Qt::LeftButton);
        seen->statusAfterNext = frm->StatusPanel()->text();

        // Printer setup points the printer at a file; Print then prints there.
        prompter.pdfFile = pdf;
        QTest::mouseClick(frm->tbPrinterSetupDialog, Qt::LeftButton);
        QTest::mouseClick(frm->tbPrint, Qt::LeftButton);
        QTest::mouseClick(frm->tbClose, Qt::LeftButton);
    });
    PreviewSynEdit(tools, se, QStringLiteral("orders.sql"));
    ASSERT_TRUE(*answered);
    EXPECT_EQ(seen->caption, QStringLiteral("Print Preview"));
    EXPECT_TRUE(seen->wholePageAtStart);
    EXPECT_GE(seen->pages, 2);
    EXPECT_EQ(seen->status, QStringLiteral(" Page: 1"));
    EXPECT_EQ(seen->statusAfterNext, QStringLiteral(" Page: 2"));
    EXPECT_EQ(seen->zooms, (std::vector<int>{100, 200, 400, 25, 75, 200, -2, -1}));
    EXPECT_EQ(prompter.Texts(PromptKind::PrinterSetup).size(), 1);
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());
    // The printed file has as many pages as the preview showed, so Print writes the whole
    // document, not just page 2 that is on view.
    EXPECT_EQ(testing::ReadPdfInfo(pdf).pages, seen->pages);
    EXPECT_TRUE(testing::PdfText(pdf).contains(QStringLiteral("Page: 1 of %1").arg(seen->pages)));
}

TEST_F(PreviewTest, GridPreviewIsModelessAndPagesThroughTheGrid) {
    Fill(150);
    // Becomes null when the window frees itself, which the last check relies on.
    QPointer<TzubPreviewFormEh> preview =
        PrintPreviewGrid(tools, grid, QStringLiteral("Customers"));
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview - Customers"));
    const int pages = preview->PreviewEh1->pageCount();
    EXPECT_GE(pages, 3);
    EXPECT_EQ(pages, tools.PG.PageCount());
    EXPECT_EQ(preview->StatusPanel()->text(), QStringLiteral("Page 1 of %1").arg(pages));
    // No print is running once the call has returned, so there is nothing to stop.
    EXPECT_FALSE(preview->tbStop->isEnabled());
    Screenshot(preview, QStringLiteral("preview_grid"));
    tools.SetTheme(4);
    Screenshot(preview, QStringLiteral("preview_grid_theme_04"));

    QTest::mouseClick(preview->tbNextPage, Qt::LeftButton);
    EXPECT_EQ(preview->StatusPanel()->text(), QStringLiteral("Page 2 of %1").arg(pages));
    for (const char* zoom : {"500%", "10%"}) {
        preview->ScaleItem(QLatin1String(zoom))->trigger();
        EXPECT_EQ(QStringLiteral("%1%").arg(preview->PreviewEh1->ScalePercent()),
                  QLatin1String(zoom));
    }

    // Printer setup goes through the tools module and prints into the
    // preview again; Print asks with the print dialog and prints.
    const QString pdf = dir.filePath(QStringLiteral("grid_from_preview.pdf"));
    prompter.pdfFile = pdf;
    QTest::mouseClick(preview->tbPrinterSetupDialog, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::PrinterSetup).size(), 1);
    QTest::mouseClick(preview->tbPrint, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::Print).size(), 1);
    EXPECT_EQ(testing::ReadPdfInfo(pdf).pages, pages);
    EXPECT_TRUE(testing::PdfText(pdf).contains(QStringLiteral("Customer 150")));

    // Esc without a running print closes the window, which frees itself.
    QTest::keyClick(preview, Qt::Key_Escape);
    QTest::qWait(0);
    // The test is not inside a running event loop, so the deferred delete is sent by hand before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
}

TEST_F(PreviewTest, EscAndCloseStopARunningGridPrint) {
    // 3000 records make a job of more than ten pages, so page 2 comes well before the end.
    Fill(3000);
    enum class Action { Esc, Close, StopButton };
    for (Action action : {Action::Esc, Action::Close, Action::StopButton}) {
        SCOPED_TRACE(static_cast<int>(action));
        // On the second page, the user acts; the print takes it between pages.
        auto conn =
            QObject::connect(&tools.PG, &TPagePrinter::PagePrinted, [action](int page, int) {
                if (page != 2)
                    return;
                // PrintPreviewGrid() has not returned yet, so the window is looked up among the
                // top-level widgets; the one that is printing is meant.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* p = qobject_cast<TzubPreviewFormEh*>(w);
                    if (!p || !p->Printing())
                        continue;
                    // The action is queued in all three branches, not run inside the signal, so it
                    // arrives when the print next handles events.
                    if (action == Action::Esc)
                        QCoreApplication::postEvent(
                            p, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                    else if (action == Action::Close)
                        QMetaObject::invokeMethod(p, &QWidget::close, Qt::QueuedConnection);
                    else
                        QMetaObject::invokeMethod(p->tbStop, &QToolButton::click,
                                                  Qt::QueuedConnection);
                }
            });
        QPointer<TzubPreviewFormEh> preview =
            PrintPreviewGrid(tools, grid, QStringLiteral("Customers"));
        // Cut before the next round, which connects a handler with its own action.
        QObject::disconnect(conn);
        ASSERT_TRUE(preview);
        EXPECT_GT(tools.PG.PageCount(), 10);
        // Two pages were painted before the stop, although the page count of the whole job is
        // above ten.
        EXPECT_EQ(preview->PreviewEh1->pageCount(), 2);
        EXPECT_FALSE(preview->Printing());
        QTest::qWait(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Close takes the window away with the print; Esc and Stop end the print alone and leave a
        // usable two-page preview.
        if (action == Action::Close) {
            EXPECT_TRUE(preview.isNull());
        } else {
            ASSERT_FALSE(preview.isNull());
            EXPECT_TRUE(preview->isVisible());
            EXPECT_TRUE(preview->tbPrint->isEnabled());
            EXPECT_EQ(preview->StatusPanel()->text(), QStringLiteral("Page 1 of 2"));
            preview->close();
        }
    }
}

TEST_F(PreviewTest, AGridFreedUnderAnOpenPreviewGivesAnErrorOnTheNextPrint) {
    auto freed = std::make_unique<TDataGrid>();
    Fill(5);
    freed->SetDataSet(&table);
    QPointer<TzubPreviewFormEh> preview = PrintPreviewGrid(tools, *freed, QStringLiteral("Gone"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->PreviewEh1->pageCount(), 1);
    freed.reset();
    prompter.pdfFile = dir.filePath(QStringLiteral("gone.pdf"));
    // Printer setup renders the preview again, which needs the grid; the failure must end in one
    // error box and leave Printing() false.
    QTest::mouseClick(preview->tbPrinterSetupDialog, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::Error),
              QStringList{QStringLiteral("Cannot print: the grid is no longer open")});
    EXPECT_FALSE(preview->Printing());
    preview->close();
}

}  // namespace
}  // namespace kestrava::shell
