// The mapping editor frame's runs and script files through its own buttons:
// "Check Script" then "Import" load examples/orders into real SQLite and
// PostgreSQL tables, the log and rejected pages show the run, "Save" and
// "Open" round-trip the script, and the host-driven run goes through the
// frame; the commands are disabled while a run is on.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "editor/dialogs/data_preview.h"
#include "editor/mapping/frame/imp_ed_messages.h"
#include "editor/mapping/frame/mapping_panel.h"
#include "editor/mapping/imp_ed_frm.h"
#include "editor/mapping/imp_ed_run.h"
#include "editor/mapping/log_page.h"
#include "editor/mapping/mapping_messages.h"
#include "editor/mapping/rejected_page.h"
#include "editor/mapping/run_messages.h"
#include "editor/mapping/script_files.h"
#include "editor/mapping/source_preview/source_preview.h"
#include "editor/mapping/testing/orders_example.h"
#include "platform/db/session.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/dialogs/wrapping_tool_bar.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/grid/string_grid.h"
#include "widgets/progress/progress_frm.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::OrdersExample;
using testing::PromptKind;
using unitest::Backend;

// The example job in a shown frame, its runs' files beside the CSV.
struct Frame {
    Frame(const OrdersExample& job, const QString& sourceKind = QStringLiteral("TEXT")) {
        frm.TargetOptionsPrompt = {};
        frm.SetParseConnection(true);
        frm.SetScript(job.Script(sourceKind));
        frm.SetLogFile(job.Path("job.log"));
        frm.SetRejectedFile(job.Path("rejected.txt"));
        frm.resize(1100, 720);
        frm.show();
    }

    // The commands a run disables, with the pages that change the model.
    QList<QWidget*> RunGuarded() {
        QList<QWidget*> widgets;
        for (QAction* a : {frm.tbTargetProperties, frm.tbOpen, frm.tbSave, frm.tbSaveAs,
                           frm.tbSaveToDB, frm.tbRefreshFields, frm.tbClearMapping,
                           frm.tbCheckScript, frm.tbDataPreview, frm.tbRun}) {
            widgets << frm.tbTarget->WidgetForAction(a);
        }
        widgets << frm.tsDataTarget << frm.tsSql << frm.tsScript;
        return widgets;
    }
    // The names of those that are enabled.
    QStringList EnabledOfRunGuarded() {
        QStringList names;
        for (QWidget* w : RunGuarded()) {
            if (w->isEnabled()) {
                names << w->objectName() +
                             (w->objectName().isEmpty() ? w->metaObject()->className() : "");
            }
        }
        return names;
    }

    // A click on the tool bar's button of `action`, left of a drop-down arrow.
    void Click(QAction* action) {
        auto* button = qobject_cast<QToolButton*>(frm.tbTarget->WidgetForAction(action));
        ASSERT_TRUE(button) << action->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
    }
    void ShowPage(QWidget* page) {
        QTabBar* bar = frm.PCTarget->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                          bar->tabRect(frm.PCTarget->indexOf(page)).center());
        ASSERT_EQ(frm.PCTarget->currentWidget(), page);
    }
    QString MappingType(int row) { return frm.Model().FieldsList().Row(row).MappingType; }

    TImpEdFrm frm;
};

class ImpEdFrmRunTest : public ::testing::TestWithParam<Backend> {
  protected:
    shell::TdmTools tools_;
    testing::RecordingPrompter prompter_;
};

TEST_P(ImpEdFrmRunTest, CheckScriptThenImportLoadTheJobAndThePagesShowIt) {
    OrdersExample job(GetParam(), {",10999,01/01/1997,5.00"});
    if (!job.Available())
        GTEST_SKIP() << "no server";
    const QString name = QString::fromStdString(unitest::BackendName({GetParam(), 0}));
    Frame f(job);
    ASSERT_EQ(f.frm.Model().FieldsList().RecordCount(), 4);
    // The row without a customer is refused into the rejected file.
    f.frm.SetWriteRejected(true);
    for (QAction* a : f.frm.pmFields->actions()) {
        if (a->text() == msg::kSetIfNullForAll) {
            for (QAction* policy : a->menu()->actions()) {
                if (policy->text() == msg::kReject)
                    policy->trigger();
            }
        }
    }
    EXPECT_EQ(f.frm.Model().FieldsList().Row(0).IfNull, msg::kReject);

    f.Click(f.frm.tbCheckScript);
    EXPECT_EQ(prompter_.Texts(PromptKind::Information), QStringList{"No errors have been found"});
    ASSERT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join("\n").toStdString();

    QSignalSpy running(&f.frm, &TImpEdFrm::RunningChanged);
    // PostgreSQL: the table is locked until the window has been seen at work.
    std::unique_ptr<db::Session> lock;
    if (GetParam() == Backend::PostgreSql) {
        lock = db::Session::open(job.Target().settings);
        lock->begin();
        lock->execute("LOCK TABLE " + job.Table() + " IN ACCESS EXCLUSIVE MODE");
    }
    QStringList enabledDuring;
    QStringList statusAfter;
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* progress = qobject_cast<shell::TProgresFrm*>(w);
        ASSERT_TRUE(progress);
        progress->resize(680, 600);
        enabledDuring = f.EnabledOfRunGuarded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->Running(); }, 60000));
        if (lock)
            QTest::qWait(300);
        testing::Screenshot(progress, "frame_progress_during_" + name);
        if (lock)
            lock->commit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->BtnCancel->text() == "Close"; }, 60000));
        statusAfter = progress->StatusLines();
        testing::Screenshot(progress, "frame_progress_after_" + name);
        QTest::mouseClick(progress->BtnCancel, Qt::LeftButton);
    });
    f.Click(f.frm.tbRun);
    ASSERT_TRUE(*answered);
    EXPECT_TRUE(enabledDuring.isEmpty()) << enabledDuring.join(", ").toStdString();
    EXPECT_TRUE(f.EnabledOfRunGuarded().size() == f.RunGuarded().size())
        << "enabled again after the run";
    ASSERT_EQ(running.size(), 2);
    EXPECT_TRUE(running[0][0].toBool());
    EXPECT_FALSE(running[1][0].toBool());
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join("\n").toStdString();
    EXPECT_EQ(job.Rows(), testing::kOrdersLoaded);
    ASSERT_EQ(statusAfter.size(), shell::TProgresFrm::kStatusLineCount);
    EXPECT_EQ(statusAfter[shell::TProgresFrm::slRejected], "    Rejected:  1");

    // The log page reads the run's log when shown: every line with the
    // picture of its status.
    QSignalSpy logRead(f.frm.LogPage, &TLogPage::Finished);
    f.ShowPage(f.frm.tsLogFile);
    ASSERT_TRUE(logRead.count() > 0 || logRead.wait(60000));
    const TLogListModel& lines = f.frm.LogPage->Model();
    ASSERT_GE(lines.rowCount(), 5);
    QStringList statuses;
    for (int row = 0; row < lines.rowCount(); ++row) {
        const QString status = lines.index(row, TLogListModel::cStatus).data().toString();
        statuses << status;
        const QIcon icon =
            lines.index(row, TLogListModel::cStatus).data(Qt::DecorationRole).value<QIcon>();
        const int image = status == "Warning" ? 1 : status == "Error" ? 2 : 0;
        EXPECT_EQ(icon.pixmap(16).toImage(), tools_.ilLog.Icon(image).pixmap(16).toImage()) << row;
        EXPECT_EQ(lines.index(row, TLogListModel::cLineNo).data().toInt(), row + 1);
    }
    EXPECT_EQ(statuses.first(), "Information");
    EXPECT_TRUE(statuses.contains("Error") || statuses.contains("Warning"))
        << "the refused row is logged: " << statuses.join(",").toStdString();
    testing::Screenshot(&f.frm, "frame_log_page_after_run_" + name);

    // The refused row is on the rejected page.
    f.ShowPage(f.frm.tsRejected);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f.frm.RejectedPage->seRejected->smEditor->text().contains("10999"); }, 60000))
        << f.frm.RejectedPage->seRejected->smEditor->text().toStdString();
    testing::Screenshot(&f.frm, "frame_rejected_page_after_run_" + name);

    // A second run from the log page reloads it there: the lines are added.
    const int before = lines.rowCount();
    f.ShowPage(f.frm.tsLogFile);
    auto again = testing::AnswerNextModal([&](QWidget* w) {
        auto* progress = qobject_cast<shell::TProgresFrm*>(w);
        ASSERT_TRUE(progress);
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->BtnCancel->text() == "Close"; }, 60000));
        QTest::mouseClick(progress->BtnCancel, Qt::LeftButton);
    });
    logRead.clear();
    f.Click(f.frm.tbRun);
    ASSERT_TRUE(*again);
    ASSERT_TRUE(logRead.count() > 0 || logRead.wait(60000));
    EXPECT_GT(lines.rowCount(), before);
}

TEST_P(ImpEdFrmRunTest, HostDrivenRunThroughTheFrameLoadsThreeRows) {
    OrdersExample job(GetParam());
    if (!job.Available())
        GTEST_SKIP() << "no server";
    Frame f(job, QStringLiteral("APPLICATION"));
    ASSERT_EQ(f.frm.Model().FieldsList().RecordCount(), 4);
    EXPECT_FALSE(f.frm.FinishImport()) << "nothing started";
    QSignalSpy running(&f.frm, &TImpEdFrm::RunningChanged);

    ASSERT_TRUE(f.frm.StartImport()) << f.frm.Runs().LastError().toStdString();
    EXPECT_TRUE(f.frm.Running());
    EXPECT_TRUE(f.EnabledOfRunGuarded().isEmpty())
        << f.EnabledOfRunGuarded().join(", ").toStdString();
    testing::Screenshot(
        &f.frm, QString::fromStdString("frame_host_run_" + unitest::BackendName({GetParam(), 0})));
    // The log page stays there to look at.
    f.ShowPage(f.frm.tsLogFile);
    EXPECT_TRUE(f.frm.LogPage->isEnabled());
    EXPECT_FALSE(f.frm.ExecuteSilent()) << "no second run meanwhile";

    for (const char* row : {"HOST1\t1\t01/02/2020\t1.25", "HOST2\t2\t02/02/2020\t2.50",
                            "\"HOST3\"\t3\t03/02/2020\t3.75"}) {
        f.frm.SetApplicationSourceDataRow(QString::fromUtf8(row));
        EXPECT_EQ(f.frm.ApplicationSourceDataRow(), QString::fromUtf8(row));
        EXPECT_NE(f.frm.Runs().CurrentStatus(), "Error")
            << f.frm.Runs().CurrentMessage().toStdString();
    }
    EXPECT_TRUE(f.frm.FinishImport()) << f.frm.Runs().LastError().toStdString();
    EXPECT_FALSE(f.frm.Running());
    EXPECT_EQ(f.EnabledOfRunGuarded().size(), f.RunGuarded().size());
    EXPECT_EQ(running.size(), 2);
    EXPECT_EQ(job.Rows(), "HOST1|1|125\nHOST2|2|250\nHOST3|3|375");
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, ImpEdFrmRunTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql),
                         unitest::BackendName);

// The example job into SQLite in a shown frame.
class ImpEdFrmSQLiteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(job.Available()); }

    shell::TdmTools tools_;
    testing::RecordingPrompter prompter;
    OrdersExample job{Backend::SQLite};
    Frame f{job};
};

// "Save" without a file asks for one and writes the script as UTF-8 behind
// a mark; "Open" reads it back into the frame, which then runs it.
TEST_F(ImpEdFrmSQLiteTest, SaveThenOpenThroughTheButtonsRoundTripTheScript) {
    ASSERT_EQ(f.MappingType(0), msg::kMappedTo);
    const QString path = job.Path("orders.tjs");
    // The recent list is the process's: what earlier tests entered goes, so
    // the saved script becomes its first entry.
    for (QAction* item : f.frm.ScriptFiles().f)
        item->setText(QString());
    f.frm.ScriptFiles().StoreRecentFiles();

    prompter.fileAnswers.push_back(shell::FileChoice{path});
    f.Click(f.frm.tbSave);
    ASSERT_EQ(prompter.Texts(PromptKind::SaveFile).size(), 1);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains(("TargetTable=" + job.Table() + "\r\n").toUtf8()));
    EXPECT_EQ(f.frm.ScriptFiles().TemplateFileName(), path);
    EXPECT_EQ(f.frm.ScriptFiles().f[0]->text(), path);

    // The mappings go; "Open" brings them back.
    f.frm.Source->actClearAllMappings->trigger();
    ASSERT_EQ(f.MappingType(0), msg::kNotMapped);
    prompter.fileAnswers.push_back(shell::FileChoice{path});
    f.Click(f.frm.tbOpen);
    ASSERT_EQ(prompter.Texts(PromptKind::OpenFile).size(), 1);
    EXPECT_EQ(f.MappingType(0), msg::kMappedTo);
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty())
        << prompter.Texts(PromptKind::Error).join("\n").toStdString();

    // The frame runs what was opened.
    EXPECT_TRUE(f.frm.ExecuteSilent()) << f.frm.Runs().LastError().toStdString();
    EXPECT_EQ(job.Rows(), testing::kOrdersLoaded);

    // "Save" with a file writes it without asking; its recent item reads it.
    f.frm.Source->actClearAllMappings->trigger();
    f.Click(f.frm.tbSave);
    EXPECT_EQ(prompter.Texts(PromptKind::SaveFile).size(), 1);
    f.frm.SetScript(job.Script());
    ASSERT_EQ(f.MappingType(0), msg::kMappedTo);
    f.frm.ScriptFiles().f[0]->trigger();
    EXPECT_EQ(f.MappingType(0), msg::kNotMapped);
}

// A date format typed into the mapping panel and not yet left reaches the
// check, as does one erased (a date without a format is read as ISO, as the
// run does); the preview runs nothing; the repository gets the script.
TEST_F(ImpEdFrmSQLiteTest, PendingEditsReachTheCheckAndThePreviewLoadsNothing) {
    TFieldsList& list = f.frm.Model().FieldsList();
    int dateRow = -1;
    int amountRow = -1;
    for (int i = 0; i < list.RecordCount(); ++i) {
        if (list.Row(i).Field == "ORDERDATE")
            dateRow = i;
        if (list.Row(i).Field == "AMOUNT")
            amountRow = i;
    }
    ASSERT_GE(dateRow, 0);
    ASSERT_GE(amountRow, 0);
    QComboBox* format = f.frm.pMapping->cbDateFormat;
    list.SetCurrent(dateRow);
    const QString written = format->currentText();
    ASSERT_FALSE(written.isEmpty());
    format->setFocus();
    format->lineEdit()->selectAll();
    QTest::keyClick(format->lineEdit(), Qt::Key_Backspace);
    f.Click(f.frm.tbCheckScript);
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty())
        << prompter.Texts(PromptKind::Error).join('|').toStdString();
    EXPECT_TRUE(list.Row(dateRow).DateFormat.isEmpty());

    // A format typed on the amount, a number, is refused before it is left.
    list.SetCurrent(amountRow);
    format->setFocus();
    QTest::keyClicks(format->lineEdit(), written);
    f.Click(f.frm.tbCheckScript);
    ASSERT_EQ(prompter.Texts(PromptKind::Error),
              QStringList{msg::MustNotHaveFormat("AMOUNT") + "\r\n"});
    f.Click(f.frm.tbRun);  // no window opens
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 2);
    EXPECT_EQ(job.Rows(), "");
    format->setFocus();
    format->lineEdit()->selectAll();
    QTest::keyClick(format->lineEdit(), Qt::Key_Backspace);
    list.SetCurrent(dateRow);
    QTest::keyClicks(format->lineEdit(), written);
    QStringList enabledDuring;
    int rows = 0;
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* preview = qobject_cast<TDataPreviewFrm*>(w);
        ASSERT_TRUE(preview);
        enabledDuring = f.EnabledOfRunGuarded();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return preview->sg->RowCount() > 9 && !preview->Running(); }, 60000));
        rows = preview->sg->RowCount() - 9;
        QTest::mouseClick(preview->OKBtn, Qt::LeftButton);
    });
    f.Click(f.frm.tbDataPreview);
    ASSERT_TRUE(*answered);
    EXPECT_EQ(list.Row(dateRow).DateFormat, written);
    EXPECT_TRUE(enabledDuring.isEmpty()) << enabledDuring.join(", ").toStdString();
    EXPECT_EQ(f.EnabledOfRunGuarded().size(), f.RunGuarded().size());
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(job.Rows(), "");
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 2);

    // Without a handler the button does nothing; with one, it gets the script.
    f.Click(f.frm.tbSaveToDB);
    QStringList stored;
    f.frm.ScriptFiles().onSaveToDb = [&](const QStringList& lines) { stored = lines; };
    f.Click(f.frm.tbSaveToDB);
    EXPECT_TRUE(stored.contains("TargetTable=" + job.Table())) << stored.join("\n").toStdString();
    EXPECT_EQ(stored, f.frm.Model().Template());
}

}  // namespace
}  // namespace kestrava::editor
