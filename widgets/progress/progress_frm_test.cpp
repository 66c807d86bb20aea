// The progress window running real jobs from a CSV file into SQLite: the
// run on its worker thread while the window stays live, the status lines,
// the log list and its cap, stopping, failing, SQL after, the silent run and
// the stored options.
#include "widgets/progress/progress_frm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include "engine/driver/zub_importer.h"
#include "uitesting/screenshot.h"
#include "widgets/progress/testing/orders_job.h"
#include "widgets/tools/dm_tools.h"

// Lets the event loop run until `cond` holds; fails the test after `ms`.
#define WAIT_UNTIL(cond, ms) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, ms)) << #cond

namespace kestrava::shell {
namespace {

using testing::OrdersJob;

class ProgressFrmTest : public ::testing::Test {
  protected:
    // A window for `job` running `script`, shown as the mapping editor
    // shows it; the window frees itself when it closes.
    QPointer<TProgresFrm> Show(const OrdersJob& job, const QStringList& script,
                               bool closeOnceFinished = false) {
        auto* frm = new TProgresFrm;
        job.Prepare(frm->ZUBImp(), script);
        frm->cbClosed->setChecked(closeOnceFinished);
        frm->setModal(true);
        frm->show();
        return frm;
    }

    static QString Line(const TProgresFrm& frm, int index) {
        return frm.StatusLines().value(index);
    }

    static QStringList LogColumn(const TProgresFrm& frm, int column) {
        QStringList texts;
        for (int i = 0; i < frm.PList->topLevelItemCount(); ++i)
            texts << frm.PList->topLevelItem(i)->text(column);
        return texts;
    }

    TdmTools tools_;
};

TEST_F(ProgressFrmTest, ShownWindowRunsTheJobOnAWorkerAndStaysLive) {
    OrdersJob job(OrdersJob::Rows(20000));
    QPointer<TProgresFrm> frm = Show(job, job.Script());
    bool finished = false;
    QObject::connect(frm, &TProgresFrm::Finished, [&] { finished = true; });
    // Nothing runs before the first tick after the show.
    EXPECT_FALSE(frm->Running());
    WAIT_UNTIL(frm->Running(), 60000);
    // The window's own event loop turns while the job runs: progress lines
    // arrive here, on the window's thread, before the job has ended.
    WAIT_UNTIL(!Line(*frm, TProgresFrm::slRecords).trimmed().endsWith(':') &&
                   !Line(*frm, TProgresFrm::slRecords).isEmpty(),
               60000);
    if (frm->Running())
        testing::Screenshot(frm, "progress-running");
    EXPECT_EQ(frm->BtnCancel->text(), "Cancel");
    WAIT_UNTIL(finished, 60000);

    ASSERT_TRUE(frm->Succeeded()) << frm->Error().toStdString();
    EXPECT_EQ(job.Rows("SELECT COUNT(*), SUM(ID) FROM ORDERS"), "20000|200010000");
    const QStringList lines = frm->StatusLines();
    ASSERT_EQ(lines.size(), TProgresFrm::kStatusLineCount);
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(lines[1].startsWith("    Source:   ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "    Target:   ORDERS");
    EXPECT_EQ(lines[3], "    Inserting Records");
    EXPECT_TRUE(lines[4].startsWith("    Started:  ")) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].startsWith("    Time:     "));
    EXPECT_TRUE(lines[6].startsWith("    Time Left:"));
    EXPECT_TRUE(lines[7].startsWith("    Rec/Sec:  "));
    EXPECT_EQ(lines[8], "    Records:  20000");
    EXPECT_EQ(lines[9], "    Inserted:  20000");
    EXPECT_EQ(lines[10], "    Deleted:  0");
    EXPECT_EQ(lines[11], "    Updated:  0");
    EXPECT_TRUE(lines[12].startsWith("    Rejected:  "));
    EXPECT_EQ(lines[13], "    Filtered:  0");
    EXPECT_EQ(lines[14], "    Errors:   0");
    EXPECT_EQ(frm->pb->value(), frm->pb->maximum());

    // The log list: numbered from 0, the entry's status with its icon.
    const QStringList numbers = LogColumn(*frm, 0);
    ASSERT_GE(numbers.size(), 3);
    EXPECT_EQ(numbers[0], "0");
    EXPECT_EQ(numbers[1], "1");
    EXPECT_EQ(LogColumn(*frm, 1)[0], "Information");
    EXPECT_EQ(LogColumn(*frm, 2)[0], "Starting...");
    EXPECT_TRUE(LogColumn(*frm, 2).contains("Import is finished"));
    EXPECT_FALSE(frm->PList->topLevelItem(0)->icon(1).isNull());
    EXPECT_TRUE(frm->PList->topLevelItem(0)->icon(0).isNull());

    // Finished, without "Close once finished": it waits for Close.
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(frm->BtnCancel->text(), "Close");
    testing::Screenshot(frm, "progress-finished");
    QTest::mouseClick(frm->BtnCancel, Qt::LeftButton);
    WAIT_UNTIL(frm.isNull(), 60000);
}

TEST_F(ProgressFrmTest, ExecClosesOnceFinishedLeavingTheSqlAfterText) {
    OrdersJob job(OrdersJob::Rows(5));
    auto* frm = new TProgresFrm;
    QPointer<TProgresFrm> guard = frm;
    job.Prepare(frm->ZUBImp(), job.Script({}, {}, "INSERT INTO AUDIT VALUES ('after')"));
    frm->cbClosed->setChecked(true);
    QStringList shown;
    QObject::connect(frm, &TProgresFrm::Finished, [&] { shown = frm->StatusLines(); });
    EXPECT_EQ(frm->exec(), QDialog::Accepted);
    EXPECT_EQ(shown, QStringList{"INSERT INTO AUDIT VALUES ('after')"});
    EXPECT_EQ(job.Rows("SELECT COUNT(*) FROM ORDERS"), "5");
    EXPECT_EQ(job.Rows("SELECT WHAT FROM AUDIT"), "after");
    // Each run's window is freed once it has closed.
    WAIT_UNTIL(guard.isNull(), 60000);
}

TEST_F(ProgressFrmTest, FailedRunShowsOnlyItsErrorAndStaysOpen) {
    OrdersJob job(OrdersJob::Rows(5));
    QPointer<TProgresFrm> frm = Show(job, job.Script({}, {}, {}, "MISSING"), true);
    bool finished = false;
    QObject::connect(frm, &TProgresFrm::Finished, [&] { finished = true; });
    WAIT_UNTIL(finished, 60000);
    EXPECT_FALSE(frm->Succeeded());
    ASSERT_FALSE(frm->Error().isEmpty());
    EXPECT_EQ(frm->StatusLines(), QStringList{frm->Error()});
    EXPECT_EQ(frm->BtnCancel->text(), "Close");
    QTest::qWait(50);
    ASSERT_FALSE(frm.isNull());
    EXPECT_TRUE(frm->isVisible());
    testing::Screenshot(frm, "progress-failed");
    // Esc closes it as the buttons do.
    QTest::keyClick(frm, Qt::Key_Escape);
    WAIT_UNTIL(frm.isNull(), 60000);
}

TEST_F(ProgressFrmTest, StopEndsTheRunAtItsNextCheckAndClosesTheWindow) {
    struct Case {
        const char* how;
        std::function<void(TProgresFrm&)> stop;
    };
    const Case cases[] = {
        {"Cancel", [](TProgresFrm& f) { QTest::mouseClick(f.BtnCancel, Qt::LeftButton); }},
        {"second stop button",
         [](TProgresFrm& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }},
        {"Esc", [](TProgresFrm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        OrdersJob job(OrdersJob::Rows(200000));
        QPointer<TProgresFrm> frm = Show(job, job.Script());
        // The job waits at its progress checks until the stop has been
        // given, so a slow window thread cannot let it load every row first.
        QObject::connect(
            frm, &TProgresFrm::StatusReported, frm,
            [] {
                const QDeadlineTimer limit(20000);
                while (!ProgressStopRequested() && !limit.hasExpired())
                    QThread::msleep(1);
            },
            Qt::DirectConnection);
        WAIT_UNTIL(frm && frm->Running() && !Line(*frm, TProgresFrm::slSource).isEmpty(), 60000);
        c.stop(*frm);
        EXPECT_TRUE(ProgressStopRequested());
        // The window closes once the job has ended, never under it.
        WAIT_UNTIL(frm.isNull(), 60000);
        // The target was told the job stopped.
        const QString log = unitest::ReadFile(job.LogFile());
        EXPECT_TRUE(log.contains("Error\t") && log.contains("Execution has failed"))
            << log.right(600).toStdString();
        EXPECT_NE(job.Rows("SELECT COUNT(*) FROM ORDERS"), "200000");
    }
}

TEST_F(ProgressFrmTest, SilentRunShowsAtMost101LogLines) {
    // Every row lacks its NAME and is rejected with an "Error" line.
    QStringList rows;
    for (int n = 1; n <= 150; ++n)
        rows << QStringLiteral("%1,,1").arg(n);
    OrdersJob job(rows);
    TProgresFrm frm;
    job.Prepare(frm.ZUBImp(), job.Script());
    frm.Timer1Timer();
    // The silent run has ended when the call returns.
    EXPECT_FALSE(frm.Running());
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(Line(frm, TProgresFrm::slRecords), "    Records:  0");
    EXPECT_EQ(job.Rows("SELECT COUNT(*) FROM ORDERS"), "0");
    const QStringList numbers = LogColumn(frm, 0);
    ASSERT_EQ(numbers.size(), TProgresFrm::kMaxLogLines);
    EXPECT_EQ(numbers.first(), "0");
    EXPECT_EQ(numbers.last(), "100");
    EXPECT_TRUE(LogColumn(frm, 1).contains("Error"));
    const int error = LogColumn(frm, 1).indexOf("Error");
    EXPECT_EQ(frm.PList->topLevelItem(error)->icon(1).pixmap(16).toImage(),
              dmTools->ilLog.Icon(kLogImageError).pixmap(16).toImage());
}

TEST_F(ProgressFrmTest, OptionsAreStoredAndAWindowClearsTheStopFlag) {
    const FormStorage stored(QStringLiteral("Transformation Progress\\"));
    stored.WriteBool("cbClosed", false);
    SetProgressStop(true);
    {
        TProgresFrm frm;
        EXPECT_FALSE(ProgressStopRequested());
        frm.RestoreOptions();
        EXPECT_FALSE(frm.cbClosed->isChecked());
        frm.cbClosed->setChecked(true);
        frm.cbClear->setChecked(true);
        frm.cbClear->setChecked(false);
    }
    EXPECT_EQ(stored.ReadBool("cbClosed"), true);
    EXPECT_EQ(stored.ReadBool("cbClear"), false);
    TProgresFrm again;
    again.RestoreOptions();
    EXPECT_TRUE(again.cbClosed->isChecked());
    EXPECT_FALSE(again.cbClear->isChecked());
    stored.WriteBool("cbClosed", false);
}

}  // namespace
}  // namespace kestrava::shell
