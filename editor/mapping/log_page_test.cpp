// The log page over real log files: chunked reading, pictures, copying,
// clearing, printing to PDF and the guard against a page that goes away.
#include "editor/mapping/log_page.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "editor/mapping/run_files.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/pdf_pages.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/dialogs/se_print_preview_frm.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/testing/scoped_shell_opener.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::PromptKind;

// Drives a real TLogPage over log files written to a temporary folder and checks the list, the
// clipboard, the cleared file and the printed PDF. WriteLog makes the input and ShowOn shows the
// page, then waits for Finished, since the rows arrive only through timer ticks in the event loop.
// The fixture's tools module supplies the pictures and the printing, and its prompter records
// error boxes and names the PDF to print to. Tests that need a reading still under way call
// LoadLog or show() themselves and act before the event loop has finished it.
class LogPageTest : public ::testing::Test {
  protected:
    // A log of `count` lines as the job writes it, cycling through the
    // three statuses.
    QString WriteLog(int count, const QString& name = QStringLiteral("job.log")) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        static const char* statuses[] = {"Information", "Warning", "Error"};
        for (int i = 1; i <= count; ++i) {
            f.write(QStringLiteral("%1\t2026-12-16 03:%2:00\tLine %3 of the job\twith a tab\r\n")
                        .arg(QString::fromLatin1(statuses[(i - 1) % 3]))
                        .arg(i % 60, 2, 10, QLatin1Char('0'))
                        .arg(i)
                        .toUtf8());
        }
        return path;
    }
    // Shows `page` on the log `path` and waits for the reading to end.
    void ShowOn(TLogPage& page, const QString& path) {
        page.feLog->setText(path);
        // The spy must exist before show(), because a missing file emits Finished inside that very
        // call.
        QSignalSpy finished(&page, &TLogPage::Finished);
        page.resize(760, 420);
        page.show();
        if (QFile::exists(path)) {
            EXPECT_TRUE(page.Reading()) << "the reading runs in the event loop";
        }
        // wait() only notices signals that come after it starts, so the count is looked at first
        // for a Finished that has already been emitted.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
        EXPECT_FALSE(page.Reading());
    }

    QTemporaryDir dir_;
    shell::TdmTools tools_;
    testing::RecordingPrompter prompter_;
};

// 45 lines make two full chunks of 20 and a rest of 5, so numbering across chunks and a short last
// chunk are both covered.
TEST_F(LogPageTest, ShowsEveryLineNumberedWithItsStatusPicture) {
    TLogPage page;
    ShowOn(page, WriteLog(45));
    const TLogListModel& m = page.Model();
    ASSERT_EQ(m.rowCount(), 45);
    EXPECT_EQ(m.index(0, TLogListModel::cLineNo).data().toInt(), 1);
    EXPECT_EQ(m.index(44, TLogListModel::cLineNo).data().toInt(), 45);
    EXPECT_EQ(m.index(1, TLogListModel::cStatus).data().toString(), "Warning");
    EXPECT_EQ(m.index(1, TLogListModel::cDateTime).data().toString(), "2026-12-16 03:02:00");
    EXPECT_EQ(m.index(1, TLogListModel::cMessage).data().toString(),
              "Line 2 of the job\twith a tab");
    // The first three lines hold the three statuses in turn, so the expected picture's index
    // equals the row. Other columns must offer no picture.
    for (int row = 0; row < 3; ++row) {
        const QIcon icon = m.index(row, TLogListModel::cStatus).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_EQ(icon.pixmap(16).toImage(), tools_.ilLog.Icon(row).pixmap(16).toImage()) << row;
        EXPECT_FALSE(m.index(row, TLogListModel::cLineNo).data(Qt::DecorationRole).isValid());
    }
    EXPECT_EQ(page.feLog->toolTip(), "Import Log");
    testing::Screenshot(&page, QStringLiteral("log_page"));

    // Keyboard: down twice, shift+down, Ctrl+C copies those lines as written.
    page.lvLog->setFocus();
    page.lvLog->setCurrentIndex(m.index(0, 0));
    QTest::keyClick(page.lvLog, Qt::Key_Down);
    QTest::keyClick(page.lvLog, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(page.lvLog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Warning\t2026-12-16 03:02:00\tLine 2 of the job\twith a tab\n"
              "Error\t2026-12-16 03:03:00\tLine 3 of the job\twith a tab");
}

TEST_F(LogPageTest, ALineWithoutTabIsAllMessageAndCopiesAsWritten) {
    const QString path = dir_.filePath("continued.log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second line has no TAB, as when an error text runs over several lines; it must land
    // whole in the message column and be copied without added TABs.
    f.write("Error\t2026-12-16 03:01:00\tExecution has failed:\r\nNOT NULL constraint failed\r\n");
    f.close();
    TLogPage page;
    ShowOn(page, path);
    const TLogListModel& m = page.Model();
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.index(1, TLogListModel::cStatus).data().toString(), "");
    EXPECT_EQ(m.index(1, TLogListModel::cDateTime).data().toString(), "");
    EXPECT_EQ(m.index(1, TLogListModel::cMessage).data().toString(), "NOT NULL constraint failed");
    page.lvLog->setFocus();
    page.lvLog->setCurrentIndex(m.index(0, 0));
    QTest::keyClick(page.lvLog, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(page.lvLog, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Error\t2026-12-16 03:01:00\tExecution has failed:\nNOT NULL constraint failed");
}

TEST_F(LogPageTest, AMissingOrRenamedLogReloadsTheList) {
    TLogPage page;
    ShowOn(page, dir_.filePath("none.log"));
    EXPECT_EQ(page.Model().rowCount(), 0);
    QSignalSpy finished(&page, &TLogPage::Finished);
    // The page is already showing, so setting the name starts the reading by itself; no LoadLog
    // call is needed.
    page.SetLogFile(WriteLog(3, "other.log"));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(page.Model().rowCount(), 3);

    TLogPage empty;
    // This page is never shown: the default comes from LogFile() itself, which also writes it into
    // the box.
    EXPECT_EQ(empty.LogFile(), DefaultRunFile("Tarl.log")) << "an empty box gets the default";
    EXPECT_EQ(empty.feLog->text(), DefaultRunFile("Tarl.log"));
}

TEST_F(LogPageTest, ClearLogLeavesOnlyTheByteOrderMark) {
    const QString path = WriteLog(30);
    TLogPage page;
    ShowOn(page, path);
    // A clear in the middle of a reading stops it and clears all the same.
    page.LoadLog();
    // LoadLog only starts the timer, and no event has been handled since, so the clear surely
    // meets a running reading.
    ASSERT_TRUE(page.Reading());
    page.tbClearLog->trigger();
    EXPECT_FALSE(page.Reading());
    EXPECT_EQ(page.Model().rowCount(), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"));
    f.close();
    // Rows come from timer ticks and not from LoadLog itself, so the event loop gets a turn before
    // the count is checked.
    page.LoadLog();
    QTest::qWait(0);
    EXPECT_EQ(page.Model().rowCount(), 0) << "the mark is no line";
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());

    // The folder does not exist, so the clear cannot write. Loading the missing file shows no box,
    // which leaves exactly one from the clear.
    page.SetLogFile(dir_.filePath("no/such/folder/job.log"));
    page.tbClearLog->trigger();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);
}

TEST_F(LogPageTest, APageThatGoesAwayEndsItsReading) {
    // 5000 lines need 250 ticks of 20, so after a wait of one millisecond the page is most likely
    // deleted in the middle of its reading.
    const QString path = WriteLog(5000);
    auto* page = new TLogPage;
    page->feLog->setText(path);
    page->show();
    ASSERT_TRUE(page->Reading());
    QTest::qWait(1);
    delete page;
    QTest::qWait(20);  // a tick of a dead page would crash here
}

TEST_F(LogPageTest, PrintsAndPreviewsTheLogFile) {
    // Long enough to run over one page, so the page counts below say something about paging.
    const QString path = WriteLog(150);
    TLogPage page;
    ShowOn(page, path);

    prompter_.pdfFile = dir_.filePath("log.pdf");
    page.tbPrintLog->trigger();
    ASSERT_TRUE(QFile::exists(prompter_.pdfFile));
    const QString text = testing::PdfText(prompter_.pdfFile);
    EXPECT_TRUE(text.contains("Line 150 of the job"));
    EXPECT_TRUE(text.contains("job.log")) << "titled with the file";
    EXPECT_GE(testing::ReadPdfInfo(prompter_.pdfFile).pages, 2);
    EXPECT_TRUE(page.smLog->text().isEmpty()) << "the showing list keeps no print text";
    testing::RenderPdfPages(prompter_.pdfFile, QStringLiteral("log_print"), 1);

    const QString previewPdf = dir_.filePath("preview.pdf");
    int pages = 0;
    // Set up before the trigger, because the preview is modal and is answered while trigger() is
    // still running.
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* frm = qobject_cast<shell::TSePrintPreviewFrm*>(w);
        ASSERT_TRUE(frm);
        // Kept for the comparison after the dialog has closed: the PDF printed from the preview
        // must have as many pages as the preview showed.
        pages = frm->SynEditPrintPreview->pageCount();
        frm->resize(800, 700);
        testing::Screenshot(frm, QStringLiteral("log_print_preview"));
        // A second file name keeps this printout apart from the one that the direct print made.
        prompter_.pdfFile = previewPdf;
        QTest::mouseClick(frm->tbPrinterSetupDialog, Qt::LeftButton);
        QTest::mouseClick(frm->tbPrint, Qt::LeftButton);
        QTest::mouseClick(frm->tbClose, Qt::LeftButton);
    });
    page.tbPrintPreview->trigger();
    ASSERT_TRUE(*answered);
    EXPECT_GE(pages, 2);
    EXPECT_EQ(testing::ReadPdfInfo(previewPdf).pages, pages);
    testing::RenderPdfPages(previewPdf, QStringLiteral("log_print_preview_pdf"), 1);

    std::vector<QUrl> opened;
    // Catches the address instead of starting a desktop program, for as long as this object lives.
    const kestrava::testing::ScopedShellOpener shellOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    page.tbEditLogFile->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(path));
}

}  // namespace
}  // namespace kestrava::editor
