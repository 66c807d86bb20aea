// The mapping editor's runs over real jobs: examples/orders/Orders.csv into
// an SQLite and a PostgreSQL table through the progress window, the silent
// and the host-driven run, the preview, and checks that stop a run.
#include "editor/mapping/imp_ed_run.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <boost/asio/ip/tcp.hpp>

#include "editor/dialogs/data_preview.h"
#include "editor/mapping/log_page.h"
#include "editor/mapping/mapping_model.h"
#include "editor/mapping/rejected_page.h"
#include "editor/mapping/run_messages.h"
#include "editor/mapping/testing/orders_example.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "reader/reader_messages.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/grid/string_grid.h"
#include "widgets/progress/progress_frm.h"
#include "widgets/support/form_storage.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using kestrava::testing::TestDatabase;
using testing::OrdersExample;
using testing::PromptKind;
using unitest::Backend;

// The editor's pieces as the frame holds them: the model, a tab widget with
// a target page, the log page and the rejected page, and the runs.
class Editor {
  public:
    // Lays the parts out as the frame does. The plain page goes in first and so becomes the
    // current tab, which leaves the log and rejected pages hidden until a test switches to them.
    explicit Editor(const OrdersExample& job) {
        // Set before the script goes in, because decoding consults this flag when it resets the
        // connection types and when it decides which keys apply.
        model.State().ParseConnection = true;
        model.SetScript(job.Script());
        pages = new QTabWidget(&widget);
        pages->addTab(new QWidget, QStringLiteral("Target Table"));
        log = new TLogPage;
        rejected = new TRejectedPage;
        pages->addTab(log, QStringLiteral("Transformation Log"));
        pages->addTab(rejected, QStringLiteral("Rejected Records"));
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(pages);
        // Both edits name files in the job's own folder; the tests read the same paths back to see
        // what a run wrote.
        log->feLog->setText(job.Path("job.log"));
        rejected->feRejected->setText(job.Path("rejected.txt"));
        run = new TImpEdRun(model, *log, *rejected, widget, &widget);
        widget.resize(900, 500);
        widget.show();
    }
    // Row `field` of the list with `change` applied, stored.
    void Change(const QString& field, const std::function<void(TFieldRow&)>& change) {
        // The name is compared without regard to case because PostgreSQL gives field names in
        // lower case. `row` is a copy, so the change reaches the list only through PostRow. The
        // first match ends the search.
        for (int i = 0; i < model.FieldsList().RecordCount(); ++i) {
            TFieldRow row = model.FieldsList().Row(i);
            if (row.Field.compare(field, Qt::CaseInsensitive) == 0) {
                change(row);
                model.FieldsList().PostRow(i, row);
                return;
            }
        }
        // A non-fatal failure: a misspelt field name is reported, and the test then goes on with
        // the mapping unchanged.
        ADD_FAILURE() << "no field " << field.toStdString();
    }

    QWidget widget;
    TMappingModel model;
    QTabWidget* pages;
    TLogPage* log;
    TRejectedPage* rejected;
    TImpEdRun* run;
};

class ImpEdRunTest : public ::testing::TestWithParam<Backend> {
  protected:
    // Made anew for each test, so the numbers of recorded boxes that the tests compare start at
    // zero.
    shell::TdmTools tools_;
    testing::RecordingPrompter prompter_;
};

// Runs the job twice through the progress window: first with an unticked "Clear log first" and one
// row to be rejected, then ticked with the log page showing. The second half depends on the log
// that the first half left behind.
TEST_P(ImpEdRunTest, ImportRunsTheCheckedJobInTheProgressWindow) {
    // The extra row has an empty first value, the customer; its order number 10999 is what the
    // rejected page is searched for later.
    OrdersExample job(GetParam(), {",10999,01/01/1997,5.00"});
    if (!job.Available())
        GTEST_SKIP() << "no server";
    // Part of each screenshot's name, so the pictures of one backend do not overwrite those of the
    // other.
    const std::string name = unitest::BackendName({GetParam(), 0});
    Editor ed(job);
    ASSERT_EQ(ed.model.FieldsList().RecordCount(), 4);
    // The row without a customer is refused and written to the rejected file.
    ed.model.State().WriteRejected = true;
    ed.Change("CUSTOMERID", [](TFieldRow& r) { r.IfNull = QStringLiteral("Reject"); });
    // Created after the setup, so it records the signals of the first run only until the count is
    // checked: one true, one false.
    QSignalSpy running(ed.run, &TImpEdRun::RunningChanged);

    // PostgreSQL: the table is locked until the window has been seen at work.
    std::unique_ptr<db::Session> lock;
    if (GetParam() == Backend::PostgreSql) {
        lock = db::Session::open(job.Target().settings);
        // A table lock lasts until its transaction ends, so the lock needs an open transaction.
        // ACCESS EXCLUSIVE conflicts with every other lock mode, so the job's insert waits;
        // without it the few rows could be loaded before the window is looked at.
        lock->begin();
        lock->execute("LOCK TABLE " + job.Table() + " IN ACCESS EXCLUSIVE MODE");
    }
    QStringList statusAfter;
    bool runningSeen = false;
    // Has to be armed before ExecuteScript, which does not return while the modal window is up. An
    // ASSERT inside the lambda leaves only the lambda, not the test, which is why `runningSeen`
    // and `statusAfter` are checked again after the run.
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* frm = qobject_cast<shell::TProgresFrm*>(w);
        ASSERT_TRUE(frm);
        EXPECT_TRUE(ed.run->Running());
        EXPECT_FALSE(frm->cbClear->isChecked());
        frm->resize(680, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm->Running(); }, 60000));
        runningSeen = true;
        if (lock) {
            // Keeps the event loop turning so the window can paint its running state while the
            // table is still locked.
            QTest::qWait(300);
            testing::Screenshot(frm, QString::fromStdString("progress_during_" + name));
            // Ends the transaction and with it the lock. This must come before the wait for the
            // job's end, or that wait would run into its limit.
            lock->commit();
        } else {
            testing::Screenshot(frm, QString::fromStdString("progress_during_" + name));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->Running(); }, 60000));
        statusAfter = frm->StatusLines();
        EXPECT_EQ(frm->BtnCancel->text(), "Close");
        EXPECT_GE(frm->PList->topLevelItemCount(), 5);
        testing::Screenshot(frm, QString::fromStdString("progress_after_" + name));
        // Closes the window, which lets the ExecuteScript call below return.
        QTest::mouseClick(frm->BtnCancel, Qt::LeftButton);
    });
    ed.run->ExecuteScript();
    ASSERT_TRUE(*answered);
    EXPECT_TRUE(runningSeen);
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join("\n").toStdString();
    EXPECT_TRUE(ed.run->LastError().isEmpty()) << ed.run->LastError().toStdString();
    EXPECT_EQ(job.Rows(), testing::kOrdersLoaded);
    // Fatal, because the next line indexes into the list; it is also empty when the lambda
    // returned early.
    ASSERT_EQ(statusAfter.size(), shell::TProgresFrm::kStatusLineCount);
    EXPECT_EQ(statusAfter[shell::TProgresFrm::slRejected], "    Rejected:  1");
    ASSERT_EQ(running.size(), 2);
    EXPECT_EQ(running[0][0].toBool(), true);
    EXPECT_EQ(running[1][0].toBool(), false);
    EXPECT_TRUE(ed.widget.findChildren<shell::TProgresFrm*>().isEmpty())
        << "the window is freed once closed";

    // The log page lists the job's lines with their pictures.
    QSignalSpy logRead(ed.log, &TLogPage::Finished);
    ed.pages->setCurrentWidget(ed.log);
    // The count is looked at first because wait() sees only signals emitted after it begins; a
    // reading that finished during the page switch would otherwise be waited for until the minute
    // is over.
    ASSERT_TRUE(logRead.count() > 0 || logRead.wait(60000));
    // A reference to the page's live model, not a copy: the checks after the second run see the
    // reloaded lines through it.
    const TLogListModel& lines = ed.log->Model();
    ASSERT_GE(lines.rowCount(), 5);
    EXPECT_EQ(lines.index(0, TLogListModel::cLineNo).data().toInt(), 1);
    EXPECT_EQ(lines.index(0, TLogListModel::cStatus).data().toString(), "Information");
    EXPECT_TRUE(lines.index(0, TLogListModel::cStatus).data(Qt::DecorationRole).isValid());
    testing::Screenshot(&ed.widget, QString::fromStdString("log_page_after_run_" + name));

    // The bad row is on the rejected page.
    ed.pages->setCurrentWidget(ed.rejected);
    // Lets pending events run once, so that work the page switch has queued is done before the
    // text is compared.
    QTest::qWait(0);
    EXPECT_TRUE(ed.rejected->seRejected->smEditor->text().contains("10999"))
        << ed.rejected->seRejected->smEditor->text().toStdString();
    testing::Screenshot(&ed.widget, QString::fromStdString("rejected_page_after_run_" + name));

    // A second run with "Clear log first" ticked and the log page showing:
    // the page reloads and holds that run's lines only.
    const int before = lines.rowCount();
    // Stored under the window's settings key before the window is made, so that it opens with the
    // box ticked.
    shell::FormStorage(QStringLiteral("Transformation Progress\\")).WriteBool("cbClear", true);
    auto again = testing::AnswerNextModal([&](QWidget* w) {
        auto* frm = qobject_cast<shell::TProgresFrm*>(w);
        ASSERT_TRUE(frm);
        EXPECT_TRUE(frm->cbClear->isChecked());
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm->BtnCancel->text() == "Close"; }, 60000));
        QTest::mouseClick(frm->BtnCancel, Qt::LeftButton);
    });
    ed.pages->setCurrentWidget(ed.log);
    // Cleared after the page switch, so that a Finished emitted by the switch itself is not taken
    // for the reload after the run.
    logRead.clear();
    ed.run->ExecuteScript();
    ASSERT_TRUE(*again);
    ASSERT_TRUE(logRead.count() > 0 || logRead.wait(60000));
    // The same job writes the same number of lines, so an equal count shows that the old lines are
    // gone; an appended log would have more.
    EXPECT_EQ(lines.rowCount(), before);
    EXPECT_EQ(lines.index(0, TLogListModel::cStatus).data().toString(), "Information")
        << "the mark is no part of the first line";
    QFile logFile(job.Path("job.log"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    // These three bytes are the UTF-8 byte order mark.
    EXPECT_TRUE(logFile.readAll().startsWith("\xEF\xBB\xBF")) << "cleared first";
    // The setting outlives this test. Left ticked, it would fail the unticked check at the start
    // of this test when it runs for the next backend.
    shell::FormStorage(QStringLiteral("Transformation Progress\\")).WriteBool("cbClear", false);
}

// Takes one job through a failed check, a corrected mapping, a successful silent run and a run
// that fails on its target. The counts of boxes build on each other, so the order of the steps
// matters.
TEST_P(ImpEdRunTest, SilentRunAndChecksThatStopARun) {
    OrdersExample job(GetParam());
    if (!job.Available())
        GTEST_SKIP() << "no server";
    Editor ed(job);

    // A failed check shows every problem in one box and runs nothing; a
    // date without a format is none (the run reads it as ISO).
    ed.Change("ORDERDATE", [](TFieldRow& r) { r.DateFormat.clear(); });
    ed.Change("AMOUNT", [](TFieldRow& r) { r.MappedTo = QStringLiteral("[PRICE]"); });
    // Changed after AMOUNT, yet expected first in the box: the problems follow the order of the
    // field list, not the order of the changes.
    ed.Change("ORDERNO", [](TFieldRow& r) { r.MappedTo = QStringLiteral("[NUMBER]"); });
    EXPECT_FALSE(ed.run->ExecuteSilent());
    // No answer is armed for a modal window, so one that opened by mistake would hold the test
    // here. The refused silent run and this one give one box each, hence the two below.
    ed.run->ExecuteScript();  // no window opens
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 2);
    // PostgreSQL gives the names in lower case.
    EXPECT_EQ(prompter_.Texts(PromptKind::Error)[0].toUpper(),
              (msg::SourceFieldNotFound("[NUMBER]") + "\r\n" +
               msg::SourceFieldNotFound("[PRICE]") + "\r\n")
                  .toUpper());
    EXPECT_EQ(job.Rows(), "");

    // The third error box; the mapping is still the broken one.
    ed.run->CheckScriptClick();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 3);
    EXPECT_TRUE(prompter_.Texts(PromptKind::Information).isEmpty());
    ed.Change("ORDERDATE", [](TFieldRow& r) { r.DateFormat = QStringLiteral("DD/MM/YYYY"); });
    ed.Change("AMOUNT", [](TFieldRow& r) { r.MappedTo = QStringLiteral("[AMOUNT]"); });
    ed.Change("ORDERNO", [](TFieldRow& r) { r.MappedTo = QStringLiteral("[ORDERNO]"); });
    // The check of this file source is over when the call returns, so its box can be compared
    // without waiting for CheckScriptFinished.
    ed.run->CheckScriptClick();
    EXPECT_EQ(prompter_.Texts(PromptKind::Information), QStringList{"No errors have been found"});

    QSignalSpy running(ed.run, &TImpEdRun::RunningChanged);
    EXPECT_TRUE(ed.run->ExecuteSilent()) << ed.run->LastError().toStdString();
    EXPECT_EQ(job.Rows(), testing::kOrdersLoaded);
    EXPECT_EQ(running.size(), 2);
    EXPECT_TRUE(ed.widget.findChildren<shell::TProgresFrm*>().isEmpty());

    // A run that fails reports it.
    db::Session::open(job.Target().settings)->execute("DROP TABLE " + job.Table());
    EXPECT_FALSE(ed.run->ExecuteSilent());
    EXPECT_FALSE(ed.run->LastError().isEmpty());
}

// Follows the required order: StartImport, one call for each row, FinishImport. Between the first
// and the last, the run counts as running although no window is open.
TEST_P(ImpEdRunTest, HostDrivenRunLoadsTheRowsItIsHanded) {
    OrdersExample job(GetParam());
    if (!job.Available())
        GTEST_SKIP() << "no server";
    Editor ed(job);
    // Replaces the constructor's script by the same job with an Application source, which gets its
    // rows from the host instead of the CSV file.
    ed.model.SetScript(job.Script(QStringLiteral("APPLICATION")));
    ASSERT_EQ(ed.model.FieldsList().RecordCount(), 4);
    EXPECT_FALSE(ed.run->FinishImport()) << "nothing started";

    ASSERT_TRUE(ed.run->StartImport()) << ed.run->LastError().toStdString();
    EXPECT_TRUE(ed.run->Running());
    // The refused call must not disturb the run under way: the rows handed in below still have to
    // arrive.
    EXPECT_FALSE(ed.run->ExecuteSilent()) << "no second run meanwhile";
    // The values are separated by TABs in the order of the source fields. The quotes around HOST3
    // are not part of the value, as the table's content shows below.
    for (const char* row : {"HOST1\t1\t01/02/2020\t1.25", "HOST2\t2\t02/02/2020\t2.50",
                            "\"HOST3\"\t3\t03/02/2020\t3.75"}) {
        ed.run->SetApplicationSourceDataRow(QString::fromUtf8(row));
        EXPECT_EQ(ed.run->ApplicationSourceDataRow(), QString::fromUtf8(row));
        EXPECT_NE(ed.run->CurrentStatus(), "Error") << ed.run->CurrentMessage().toStdString();
    }
    EXPECT_TRUE(ed.run->FinishImport()) << ed.run->LastError().toStdString();
    EXPECT_FALSE(ed.run->Running());
    // Rows() gives customer, order number and amount times a hundred: the row with 1.25 reads back
    // as HOST1|1|125. The date is not among them.
    EXPECT_EQ(job.Rows(), "HOST1|1|125\nHOST2|2|250\nHOST3|3|375");
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
    EXPECT_TRUE(unitest::ReadFile(job.Path("job.log")).contains("Inserted"));
}

// The dialog is answered once for a mapped job; the second call has no answer armed, since the
// check must stop it before any dialog is made.
TEST_P(ImpEdRunTest, DataPreviewShowsTheRowsAndLoadsNothing) {
    OrdersExample job(GetParam());
    if (!job.Available())
        GTEST_SKIP() << "no server";
    Editor ed(job);
    int rows = 0;
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* frm = qobject_cast<TDataPreviewFrm*>(w);
        ASSERT_TRUE(frm);
        EXPECT_TRUE(ed.run->Running());
        // Both conditions are needed: before the worker has begun, Running() may be false as well,
        // and while it works the rows are still growing. The grid's first nine rows are not
        // counted as data.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm->sg->RowCount() > 9 && !frm->Running(); },
                                    60000));
        // Taken while the dialog exists, since it is freed once closed. A grid of 14 rows gives 5,
        // the number expected below.
        rows = frm->sg->RowCount() - 9;
        QTest::mouseClick(frm->OKBtn, Qt::LeftButton);
    });
    ed.run->DataPreview();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(rows, 5);
    EXPECT_FALSE(ed.run->Running());
    EXPECT_EQ(job.Rows(), "");
    EXPECT_TRUE(ed.widget.findChildren<TDataPreviewFrm*>().isEmpty());

    // Nothing mapped: the preview says so and does not open.
    ed.model.ClearAllMappings();
    ed.run->DataPreview();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList{msg::kNothingMapped});
}

// Check Script holds the job's SourceFields against the columns of a
// database source, read off the window's thread, in the words the job's
// start fails with.
TEST_P(ImpEdRunTest, CheckScriptReadsTheColumnsOfADatabaseSource) {
    OrdersExample job(GetParam());
    if (!job.Available())
        GTEST_SKIP() << "no server";
    // SQLite: a file of the test program's own; PostgreSQL: the test's own
    // database, dropped with it.
    auto source = kestrava::testing::TestDatabaseSource(
        GetParam() == Backend::SQLite ? TestDatabase::SQLite : TestDatabase::PostgreSql);
    ASSERT_TRUE(source);
    source->Tables = QStringLiteral("kx_chk_orders");
    // The table is dropped first because one may be left from an earlier run. It has PRICE where
    // the job's SourceFields have AMOUNT, so exactly one field is without its column.
    kestrava::testing::ExecOn(*source, {"DROP TABLE IF EXISTS kx_chk_orders",
                                        "CREATE TABLE kx_chk_orders (CUSTOMERID VARCHAR(10), "
                                        "ORDERNO INTEGER, ORDERDATE VARCHAR(20), PRICE INTEGER)"});
    Editor ed(job);
    // Swaps only the connection; the SourceFields of the CSV job stay and are what the check
    // compares with the columns.
    ed.model.SetRConnection(*source);
    QSignalSpy finished(ed.run, &TImpEdRun::CheckScriptFinished);

    ed.run->CheckScriptClick();
    // The result is delivered through the event loop, which has not run since the click, so a
    // signal here would mean that the call itself had waited.
    EXPECT_TRUE(finished.isEmpty()) << "the window waited for the source";
    ASSERT_TRUE(finished.size() == 1 || finished.wait(60000))
        << "no end of the check within a minute";
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);
    const QString box = prompter_.Texts(PromptKind::Error)[0];
    EXPECT_TRUE(box.startsWith(
        "The source has no field [AMOUNT] of the job script's SourceFields; its fields are "))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith("\r\n")) << "one line";
    // Each problem ends with a line break, so a single break means a single problem.
    EXPECT_EQ(box.count(u'\n'), 1) << box.toStdString();
    // The job's start says the same.
    EXPECT_FALSE(ed.run->ExecuteSilent());
    // The failed start writes the same sentence into the log after a TAB. The box's closing line
    // break is trimmed off before the search.
    const QString log = unitest::ReadFile(job.Path("job.log"));
    EXPECT_TRUE(log.contains("\t" + box.trimmed())) << log.toStdString();

    // Puts the source right and leaves the script alone, so only a fresh reading of the columns
    // can turn the result.
    kestrava::testing::ExecOn(*source, {"ALTER TABLE kx_chk_orders RENAME COLUMN PRICE TO AMOUNT"});
    ed.run->CheckScriptClick();
    // The spy is not cleared between the checks, so the second end makes the count 2.
    ASSERT_TRUE(finished.size() == 2 || finished.wait(60000))
        << "no end of the second check within a minute";
    EXPECT_EQ(prompter_.Texts(PromptKind::Information), QStringList{"No errors have been found"});
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);
}

// A fixed layout is checked at once, without opening anything: an HL7
// listener opens no port for it.
TEST_P(ImpEdRunTest, CheckScriptKnowsAFixedLayoutAtOnce) {
    OrdersExample job(GetParam());
    if (!job.Available())
        GTEST_SKIP() << "no server";
    Editor ed(job);
    TReaderConnection hl7 = ed.model.GetRConnection();
    hl7.ConnectionType = TDataSourceType::dsHL7;
    ed.model.SetRConnection(hl7);
    QSignalSpy finished(ed.run, &TImpEdRun::CheckScriptFinished);
    ed.run->CheckScriptClick();
    // Already counted when the click returns: no event loop runs between the two lines.
    EXPECT_EQ(finished.size(), 1);
    QString expected;
    // The only field of this layout is [Data], so all four fields of the job are missing and the
    // one box holds four lines.
    for (const char* field : {"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"})
        expected += ReaderMessages::NoSuchSourceField(field, {"[Data]"}) + "\r\n";
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList{expected});
}

class ImpEdRunSourceTest : public ::testing::Test {
  protected:
    shell::TdmTools tools_;
    testing::RecordingPrompter prompter_;
};

// A database server that takes the connection and never answers: the check
// ends at the source's time limit with an error, and the window never waits.
TEST_F(ImpEdRunSourceTest, CheckScriptOfASourceThatDoesNotAnswerEndsAtItsTimeLimit) {
    // SQLite needs no server, so an unavailable job is a failure here and not a reason to skip.
    OrdersExample job(Backend::SQLite);
    ASSERT_TRUE(job.Available());
    // The system completes the connections; nothing ever reads them.
    boost::asio::io_context io;
    // Port 0 lets the system pick a free one, which the connection reads back below. The acceptor
    // listens as soon as it is constructed, and `io` is never run, so no connection is ever
    // accepted or answered by the program.
    boost::asio::ip::tcp::acceptor silent(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    Editor ed(job);
    TReaderConnection c = ed.model.GetRConnection();
    c.ConnectionType = TDataSourceType::dsPostgreSQL;
    c.Server = QStringLiteral("127.0.0.1");
    c.Port = silent.local_endpoint().port();
    c.DataBase = c.UserName = QStringLiteral("kx_silent");
    c.IsTable = true;
    c.Tables = QStringLiteral("orders");
    // The smallest limit above zero, so that the check gives up within the minute the test waits.
    c.TimeOut = 1;
    ed.model.SetRConnection(c);
    QSignalSpy finished(ed.run, &TImpEdRun::CheckScriptFinished);
    ed.run->CheckScriptClick();
    EXPECT_TRUE(finished.isEmpty()) << "the window waited for the source";
    ASSERT_TRUE(finished.size() == 1 || finished.wait(60000))
        << "no end of the check within a minute";
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);
    EXPECT_TRUE(
        prompter_.Texts(PromptKind::Error)[0].startsWith("The source's fields could not be read"))
        << prompter_.Texts(PromptKind::Error)[0].toStdString();
}

// Runs every TEST_P above once for each backend; the time limit test is a TEST_F and runs once.
INSTANTIATE_TEST_SUITE_P(Targets, ImpEdRunTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql),
                         unitest::BackendName);

}  // namespace
}  // namespace kestrava::editor
