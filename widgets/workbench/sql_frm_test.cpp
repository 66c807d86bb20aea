/*
 * Drives a TSqlFrm by its actions, mouse clicks and keys against real databases and checks two
 * sides: the state of the frame's widgets and data set, and the rows of the table, read back apart
 * from the frame. The fixture creates a table with Ann and Bob over a session of its own, then
 * shows a frame that points at the same database. Run handlers wait in a local event loop, so a
 * trigger or click comes back after its run has ended and the next line can check the outcome. For
 * the same reason timers, prompt answers and modal answers are set up before the call that blocks.
 */
#include "widgets/workbench/sql_frm.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest/QTest>

#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"
#include "testing/db/private_database.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/sql_log_frame.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/filter_row.h"
#include "widgets/grid/group_panel.h"
#include "widgets/grid/grouping_model.h"
#include "widgets/grid/mem_table.h"
#include "widgets/importwizard/dataset_import_wizard.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/testing/scoped_shell_opener.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/wizard/route_map_wizard.h"
#include "widgets/workbench/sql_select_frm.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;
using UniBackend = unitest::Backend;
using Kind = TDataSourceType;

// Translates a test target into the record the frame connects with, so that the frame and the
// fixture's session reach the same database. A back end other than the three compared here falls
// through to dsInterbase, which is how Firebird gets its kind.
TReaderConnection ReaderConnection(UniBackend b, const unitest::Target& t) {
    TReaderConnection c;
    c.Description = QString::fromStdString(unitest::BackendName({b, 0}));
    c.ConnectionType = b == UniBackend::SQLite       ? Kind::dsSqLite
                       : b == UniBackend::PostgreSql ? Kind::dsPostgreSQL
                       : b == UniBackend::MariaDb    ? Kind::dsMySql
                                                     : Kind::dsInterbase;
    c.Server = t.server;
    // toInt gives 0 for an empty or non-numeric port text, so a target without a port connects
    // with port 0.
    c.Port = t.port.toInt();
    c.DataBase = t.database;
    c.UserName = t.user;
    c.Password = t.password;
    return c;
}

// A table of this process, so that test programs sharing a server do not
// meet.
QString WorkbenchTable(const char* stem) {
    // In process 4242 the stem "people" gives wb_people_4242. Tests of one process get the same
    // name for the same stem, so a table has to be dropped before it is created again.
    return QStringLiteral("wb_%1_%2")
        .arg(QLatin1String(stem))
        .arg(QCoreApplication::applicationPid());
}

class SqlFrmTest : public ::testing::TestWithParam<UniBackend> {
  protected:
    // The order matters: target, private database, session, table, then the frame. Without a
    // target it returns early and leaves session_ and frame_ null, which is why each test has to
    // begin with SKIP_WITHOUT_TARGET.
    void SetUp() override {
        target_ = unitest::TestTarget(GetParam(), dir_);
        if (!target_)
            return;
        // The frame lists the catalogue: on a server, that of a database of
        // the test's own.
        if (GetParam() == UniBackend::PostgreSql || GetParam() == UniBackend::MariaDb) {
            // target_ is redirected to the private database before the session opens and before
            // the frame gets its connection, so both work in it. own_ keeps that database for the
            // length of the test.
            own_.emplace(GetParam() == UniBackend::PostgreSql
                             ? kestrava::testing::SharedServer::PostgreSql
                             : kestrava::testing::SharedServer::MariaDb);
            target_ = unitest::OnDatabase(*target_, own_->Name());
        }
        // The session is opened from these settings, so the option has to be in them beforehand;
        // the SQLite file lies in a fresh temporary folder.
        target_->settings.specificOptions.set(QStringLiteral("SQLite.CreateIfMissing"),
                                              QStringLiteral("True"));
        session_ = db::Session::open(target_->settings);
        table_ = WorkbenchTable("people");
        // An earlier run that ended without TearDown may have left a table of this name, and the
        // create below would then fail.
        Drop(table_);
        // The primary key is what makes a result of this table editable; without it the write-back
        // tests would get a read-only grid.
        session_->execute(QStringLiteral("create table %1 (id integer not null primary key, "
                                         "name varchar(40))")
                              .arg(table_));
        session_->execute(QStringLiteral("insert into %1 values (1, 'Ann')").arg(table_));
        session_->execute(QStringLiteral("insert into %1 values (2, 'Bob')").arg(table_));
        frame_ = std::make_unique<TSqlFrm>();
        frame_->resize(1100, 700);
        // The frame gets connection data and not session_, so a row that the tests read back has
        // really passed through the database.
        frame_->SetConnection(ReaderConnection(GetParam(), *target_));
        // Clicks, keys and the isVisible checks need a shown window: a child of a hidden window
        // counts as not visible.
        frame_->show();
    }

    // The frame goes first, because a connection of its own that is still open could hold the
    // table and block the drop. session_ is null when no target was found, and Drop would
    // dereference it.
    void TearDown() override {
        frame_.reset();
        if (session_)
            Drop(table_);
    }

    // A database error is ignored, since the usual one is that the table does not exist yet; other
    // exceptions pass through. Needs an open session_.
    void Drop(const QString& table) {
        try {
            session_->execute(QStringLiteral("drop table ") + table);
        } catch (const db::Error&) {
        }
    }

    // Reads over target_ instead of the frame's connection. Fields are joined by "|" and rows by a
    // line break, a null reads "<null>", and the order by id keeps the text independent of the
    // order of the inserts.
    std::string Rows() const {
        return unitest::ReadRows(*target_,
                                 QStringLiteral("select id, name from %1 order by id").arg(table_));
    }

    // Clicks the entry of the table list whose text names `table`.
    bool ClickTable(const QString& table) {
        // Sends a real mouse click, so the list's own click handling is tested too. Returns false
        // when no entry matches; the first match is the one clicked.
        QListWidget* list = frame_->lbTablesList;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // Compared by content and without case because a catalogue may list the name in
            // another form: Firebird stores unquoted names in upper case, so wb_people_4242
            // appears as WB_PEOPLE_4242.
            if (!item->text().contains(table, Qt::CaseInsensitive))
                continue;
            // visualItemRect is in viewport coordinates, so an entry scrolled out of sight would
            // give a point outside the viewport and the click would miss it.
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
            return true;
        }
        return false;
    }

    // Replaces the whole editor text and runs nothing; the test then chooses the run handler.
    void Script(const QString& text) { frame_->se->setText(text); }

    // Makes the record with `id` the current one.
    void GoTo(qint64 id) {
        // Searches by key value, so tests need not know where a new or regrouped record ended up
        // in the data set.
        TMemTable& m = *frame_->mds;
        const int f = m.FieldIndex(QStringLiteral("id"));
        for (int r = 0; r < m.RecordCount(); ++r) {
            if (m.Value(r, f).toLongLong() == id) {
                // Record numbers count from one while Value takes rows from zero: id 2 found in
                // row 1 becomes record number 2.
                m.SetRecNo(r + 1);
                return;
            }
        }
        // Marks the test as failed but does not end it; the current record stays what it was.
        ADD_FAILURE() << "no record " << id;
    }

    // Members are destroyed in reverse order, so the declaration order is a rule here: the tools
    // outlive the frame, and the temporary folder and the private database outlive the session
    // that uses them.
    TdmTools tools;
    RecordingPrompter prompter;
    QTemporaryDir dir_;
    std::optional<kestrava::testing::PrivateDatabase> own_;
    // Empty when the back end cannot be reached here; SKIP_WITHOUT_TARGET tests it.
    std::optional<unitest::Target> target_;
    std::unique_ptr<db::Session> session_;
    QString table_;
    std::unique_ptr<TSqlFrm> frame_;
};

// A macro and not a method, because a skip has to return from the test body itself.
#define SKIP_WITHOUT_TARGET() KESTRAVA_UNI_TARGET_OR_SKIP(target_)

// Follows an editable result through its whole life: opened by a click in the list, then one
// insert, one update and one delete, each compared with the table itself.
TEST_P(SqlFrmTest, TableListClickShowsTheRowsAndEditsReachTheTable) {
    SKIP_WITHOUT_TARGET();
    // Loads the catalogue into the list; until then there is no entry to click.
    frame_->tbShowSystemTables->trigger();
    ASSERT_TRUE(ClickTable(table_)) << frame_->StatusText().toStdString();
    TMemTable& mds = *frame_->mds;
    ASSERT_TRUE(mds.Active()) << frame_->StatusText().toStdString();
    EXPECT_EQ(mds.RecordCount(), 2);
    EXPECT_EQ(frame_->StatusText(), QStringLiteral("OK."));
    // An empty reason means the key column was found and the row store is bound, so the edits
    // below can be written.
    EXPECT_TRUE(frame_->ReadOnlyReason().isEmpty());
    EXPECT_TRUE(frame_->tbAdd->isEnabled());
    // Only puts text into the editor for the screenshot; the open result is still the one of the
    // click.
    frame_->se->setText(frame_->SelectTemplate());
    frame_->tbShowLog->setChecked(true);
    testing::Screenshot(frame_.get(),
                        QStringLiteral("sql-frm-result-") +
                            QString::fromStdString(unitest::BackendName({GetParam(), 0})));

    // Add already puts the data set into insert state, so the fields can be set at once; the
    // update further down has to call Edit first.
    frame_->tbAdd->trigger();
    mds.SetFieldText(mds.FieldIndex(QStringLiteral("id")), QStringLiteral("10"));
    mds.SetFieldText(mds.FieldIndex(QStringLiteral("name")), QStringLiteral("Cy"));
    frame_->tbPost->trigger();
    // The 10 comes last because id is a number; sorted as text it would stand between 1 and 2.
    EXPECT_EQ(Rows(), "1|Ann\n2|Bob\n10|Cy");

    GoTo(1);
    mds.Edit();
    mds.SetFieldText(mds.FieldIndex(QStringLiteral("name")), QStringLiteral("Anne"));
    frame_->tbPost->trigger();
    EXPECT_EQ(Rows(), "1|Anne\n2|Bob\n10|Cy");

    // The current record only: the delete asks first.
    GoTo(2);
    // Selected rows would be deleted together, as the grouping test does; with no selection the
    // delete takes the current record, here id 2.
    frame_->DBGridEh1->clearSelection();
    // Queued beforehand because the question comes up inside the trigger and is answered from this
    // list instead of a dialog.
    prompter.confirmAnswers.push_back(ConfirmAnswer::Yes);
    frame_->tbDelete->trigger();
    EXPECT_EQ(Rows(), "1|Anne\n10|Cy");
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());
}

TEST_P(SqlFrmTest, AScriptLogsAFailingStatementAndRunsTheRest) {
    SKIP_WITHOUT_TARGET();
    frame_->tbShowLog->setChecked(true);
    // Four statements with traps for the splitter: "GO" and "go" both delimit, the word go inside
    // a literal does not, a comment line precedes a statement, and '' stands for one quote. The
    // delimiter is the one the box starts with.
    Script(QStringLiteral("insert into %1 values (20, 'go on')\nGO\n"
                          "update %1 set no_such_column = 1\ngo\n"
                          "-- a comment line\ninsert into %1 values (21, 'it''s')\nGO\n"
                          "select * from %1 where id > 10")
               .arg(table_));
    frame_->tbRunScript->trigger();
    // Rows 20 and 21 stand on either side of the failing update, which shows that the script went
    // on after it.
    EXPECT_EQ(Rows(), "1|Ann\n2|Bob\n20|go on\n21|it's");
    TMemTable& log = *frame_->LogPanel->md;
    // One log record for each statement, in script order: status 0 for success, 2 for the failed
    // update in row 1, which also carries the server's message.
    ASSERT_EQ(log.RecordCount(), 4);
    EXPECT_EQ(log.Value(0, TSqlLogFrame::fStatus).toInt(), 0);
    EXPECT_EQ(log.Value(1, TSqlLogFrame::fStatus).toInt(), 2);
    EXPECT_FALSE(log.Value(1, TSqlLogFrame::fMessage).toString().isEmpty());
    EXPECT_EQ(log.Value(2, TSqlLogFrame::fStatus).toInt(), 0);
    EXPECT_EQ(log.Value(3, TSqlLogFrame::fStatus).toInt(), 0);
    // The last statement opened its result.
    EXPECT_EQ(frame_->mds->RecordCount(), 2);
    // A failing script statement is reported in the log alone, without an error box.
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());
}

TEST_P(SqlFrmTest, RunSqlRunsOnlyTheFirstStatementFromTheCaretLine) {
    SKIP_WITHOUT_TARGET();
    Script(QStringLiteral("insert into %1 values (30, 'x')\nGO\n"
                          "insert into %1 values (31, 'y')\nGO\n"
                          "insert into %1 values (32, 'z')")
               .arg(table_));
    frame_->se->setCursorPosition(2, 0);
    // Shortcuts reach only the active window.
    QApplication::setActiveWindow(frame_.get());
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->se->setFocus();
    // The key goes to the editor that has the focus, so F6 has to work as a shortcut from inside
    // it.
    QTest::keyClick(frame_->se, Qt::Key_F6);
    EXPECT_EQ(Rows(), "1|Ann\n2|Bob\n31|y");
    EXPECT_EQ(frame_->LogPanel->md->RecordCount(), 1);
}

// A statement that runs for minutes: the window answers while it runs, Esc
// stops it on the server, and the next run works. A frame deleted during a
// run is not touched again.
TEST_P(SqlFrmTest, EscStopsALongStatementAndTheWindowAnswersMeanwhile) {
    SKIP_WITHOUT_TARGET();
    // Firebird's endless statement is an EXECUTE BLOCK, which the frame
    // executes without reading; a select of a huge cross join runs instead.
    QStringList relations;
    // Six aliases of one system table multiply its rows: if it held 50, the count would have to
    // visit 50^6 = 15,625,000,000 combinations.
    for (const char* alias : {"a", "b", "c", "d", "e", "f"})
        relations << QStringLiteral("rdb$relations ") + QLatin1String(alias);
    // The cast relies on both Backend enums giving the same number to the same back end. Firebird
    // is taken out before the cast is reached.
    const QString slow =
        GetParam() == UniBackend::Firebird
            ? QStringLiteral("select count(*) from ") + relations.join(QStringLiteral(", "))
            : db::testing::endlessQuery(static_cast<db::testing::Backend>(GetParam()));
    QApplication::setActiveWindow(frame_.get());
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->tbShowLog->setChecked(true);
    Script(slow);
    bool answered = false;
    // Started before RunSql because RunSql blocks; the timer fires inside its local event loop.
    // Both locals captured by reference outlive that wait. If no event got through during the run,
    // answered would stay false.
    QTimer::singleShot(300, frame_.get(), [&] {
        answered =
            frame_->Running() && frame_->tbStop->isEnabled() && !frame_->tbRunSql->isEnabled();
        testing::Screenshot(frame_.get(),
                            QStringLiteral("sql-frm-running-") +
                                QString::fromStdString(unitest::BackendName({GetParam(), 0})));
        // Esc is a shortcut of the frame, so the focus has to be inside it when the key arrives.
        frame_->se->setFocus();
        QTest::keyClick(frame_->se, Qt::Key_Escape);
    });
    // Returns only when the run has ended, so the checks below see the state after the stop.
    frame_->RunSql();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(frame_->Running());
    EXPECT_FALSE(frame_->tbStop->isEnabled());
    EXPECT_EQ(frame_->StatusText(), QStringLiteral("Cancelled"));
    // A cancelled statement leaves no result open, and the stop is shown as a status text and not
    // as an error box.
    EXPECT_FALSE(frame_->mds->Active());
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());

    // The same frame has to run again after a stop, with its actions enabled and a usable
    // connection.
    Script(QStringLiteral("select * from ") + table_);
    frame_->RunSql();
    EXPECT_EQ(frame_->mds->RecordCount(), 2);
    EXPECT_EQ(frame_->StatusText(), QStringLiteral("OK."));

    Script(slow);
    // The frame is the timer's context: should the run return first, the
    // timer goes with the frame instead of firing in a later test.
    QTimer::singleShot(300, frame_.get(), [&] { frame_.reset(); });
    // Used for this one call. After the timer has reset frame_ the pointer dangles, so the check
    // afterwards looks at frame_ only.
    TSqlFrm* running = frame_.get();
    running->RunSql();
    // Null proves that the frame was deleted during the run; that RunSql came back at all is the
    // other half of the test. TearDown then resets a pointer that is already null, which does
    // nothing.
    EXPECT_EQ(frame_, nullptr);
}

// Registers the tests written for SqlFrmTest itself, once for each back end. Tests of a derived
// fixture need an instantiation of their own, as at the end.
INSTANTIATE_TEST_SUITE_P(Databases, SqlFrmTest,
                         ::testing::Values(UniBackend::SQLite, UniBackend::PostgreSql,
                                           UniBackend::MariaDb, UniBackend::Firebird),
                         unitest::BackendName);

// The cases that need no server run on SQLite alone.
class SqlFrmSQLiteTest : public SqlFrmTest {};

TEST_P(SqlFrmSQLiteTest, ResultsThatCannotBeWrittenBackOpenReadOnlyAndSayWhy) {
    SKIP_WITHOUT_TARGET();
    // A second table, unknown to TearDown, so this test has to drop it itself.
    const QString keyless = WorkbenchTable("keyless");
    Drop(keyless);
    session_->execute(QStringLiteral("create table %1 (a integer)").arg(keyless));
    // One case for each condition an editable result needs: plain columns of a table, a primary
    // key on it, and the key column among the columns read.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("select count(*) as rec_count from ") + table_,
         QStringLiteral("Read only: the result is not a plain select of the columns of one table")},
        {QStringLiteral("select * from ") + keyless,
         QStringLiteral("Read only: the table %1 has no primary key").arg(keyless)},
        {QStringLiteral("select name from ") + table_,
         QStringLiteral("Read only: the result does not hold the key column id of the table")},
    };
    for (const auto& [sql, reason] : cases) {
        Script(sql);
        frame_->RunSql();
        // Read-only does not mean refused: the rows are shown, and the reason takes the place of
        // "OK." in the status line.
        EXPECT_TRUE(frame_->mds->Active()) << sql.toStdString();
        EXPECT_EQ(frame_->ReadOnlyReason(), reason);
        EXPECT_EQ(frame_->StatusText(), reason);
        EXPECT_TRUE(frame_->mds->ReadOnly());
        EXPECT_FALSE(frame_->tbAdd->isEnabled());
    }
    Drop(keyless);
}

// The completion list that typing opened closes when Run Sql is clicked:
// left open, it covers the result and takes the next keys.
TEST_P(SqlFrmSQLiteTest, RunSqlClosesTheCompletionList) {
    SKIP_WITHOUT_TARGET();
    // Ends in "nul" so that typing one more letter completes a word and makes the editor offer its
    // list.
    const QString sql = QStringLiteral("select * from %1 where name is not nul").arg(table_);
    Script(sql);
    QApplication::setActiveWindow(frame_.get());
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    frame_->se->setFocus();
    // The text is a single line, so its length is also the column behind the last character.
    frame_->se->setCursorPosition(0, static_cast<int>(sql.size()));
    QTest::keyClicks(frame_->se, QStringLiteral("l"));
    const auto listShown = [this] {
        return frame_->se->SendScintilla(QsciScintilla::SCI_AUTOCACTIVE) != 0;
    };
    // The list may open only after the key has been handled, hence a wait of up to five seconds
    // instead of an immediate check.
    ASSERT_TRUE(QTest::qWaitFor(listShown, 5000));
    kestrava::testing::Screenshot(frame_.get(), QStringLiteral("sql_frm_completion_open"));
    auto* bar = frame_->findChild<QToolBar*>(QStringLiteral("tbSqlRun"));
    ASSERT_NE(bar, nullptr);
    // The button itself is clicked, because triggering the action would skip the mouse press that
    // a user's click brings.
    QWidget* run = bar->widgetForAction(frame_->tbRunSql);
    ASSERT_NE(run, nullptr);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(frame_->mds->RecordCount(), 2);
    EXPECT_FALSE(listShown());
    kestrava::testing::Screenshot(frame_.get(), QStringLiteral("sql_frm_completion_closed"));
}

// A statement typed over the whole text runs from wherever the caret ends
// up, and an expression column shows its value.
TEST_P(SqlFrmSQLiteTest, RunSqlRunsTheStatementTypedOverTheText) {
    SKIP_WITHOUT_TARGET();
    Script(QStringLiteral("select *\nfrom %1\nwhere id = 1").arg(table_));
    QApplication::setActiveWindow(frame_.get());
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    // With completion on, an open list could swallow the Return keys or change the typed words.
    frame_->tbAutoComplete->setChecked(false);
    auto* bar = frame_->findChild<QToolBar*>(QStringLiteral("tbSqlRun"));
    ASSERT_NE(bar, nullptr);
    QWidget* run = bar->widgetForAction(frame_->tbRunSql);
    ASSERT_NE(run, nullptr);
    // The line breaks at the end leave the caret on an empty line after the statement, which must
    // still run. With ids 1 and 2, max(id) + 0.5 is 2.5.
    const struct {
        const char* typed;
        const char* value;
    } cases[] = {
        {"select count(*) from %1", "2"},
        {"select count(*)\nfrom %1\n", "2"},
        {"select max(id) + 0.5 as m from %1\n\n", "2.5"},
        {"select name || '!' from %1 where id = 2", "Bob!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        frame_->se->setFocus();
        // Selects the old text, so the first typed character replaces it all.
        QTest::keyClick(frame_->se, Qt::Key_A, Qt::ControlModifier);
        // Splitting "select count(*)\nfrom t\n" gives three parts, the last one empty: Return is
        // pressed twice and nothing is typed after the second.
        const QStringList lines = QString::fromLatin1(c.typed).arg(table_).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(frame_->se, Qt::Key_Return);
            QTest::keyClicks(frame_->se, lines.at(i));
        }
        QTest::mouseClick(run, Qt::LeftButton);
        ASSERT_TRUE(frame_->mds->Active()) << frame_->StatusText().toStdString();
        ASSERT_EQ(frame_->mds->RecordCount(), 1);
        EXPECT_EQ(frame_->mds->FieldText(0), QString::fromLatin1(c.value));
        // The status must have moved on; which text it ends with is left open, as an expression
        // result reports itself as read-only.
        EXPECT_NE(frame_->StatusText(), QStringLiteral("Executing"));
    }
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());

    // Only a comment: said, not "Executing" for ever.
    Script(QStringLiteral("-- nothing here"));
    // Drops what was recorded before, so the list compared below holds this click's message alone.
    prompter.prompts.clear();
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList({"Nothing to execute!"}));
    EXPECT_EQ(frame_->StatusText(), QStringLiteral("Nothing to execute!"));
}

// However narrow the frame gets, the run row hides no button.
TEST_P(SqlFrmSQLiteTest, TheRunRowShowsEveryButtonAtTheNarrowestWidth) {
    SKIP_WITHOUT_TARGET();
    auto* bar = frame_->findChild<QToolBar*>(QStringLiteral("tbSqlRun"));
    ASSERT_NE(bar, nullptr);
    const int narrowest = frame_->minimumSizeHint().width();
    frame_->resize(narrowest, 600);
    // The window system may apply a resize later, so the geometry is read only once the width has
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->width() == narrowest; }, 10000))
        << "the frame at its narrowest, " << narrowest;
    QStringList hidden;
    for (QAction* a : bar->actions()) {
        const QWidget* w = bar->widgetForAction(a);
        // A tool bar hides buttons that do not fit. right() is the last pixel inside the button:
        // in a bar 400 wide, a button at 370 with width 30 ends at 399 and passes, while one
        // ending at 400 is cut off.
        if (a->isVisible() && !a->isSeparator() &&
            (!w || !w->isVisible() || w->geometry().right() >= bar->width()))
            hidden << a->text();
    }
    // Comparing the list, not a count, names the hidden buttons when the test fails.
    EXPECT_EQ(hidden, QStringList{});
    kestrava::testing::Screenshot(frame_.get(), QStringLiteral("sql-frm-narrowest"));
}

TEST_P(SqlFrmSQLiteTest, ShowGrouppingGroupsTheResultAndEditsStillReachTheTable) {
    SKIP_WITHOUT_TARGET();
    // A second Ann, so that one group holds two records and the other one.
    session_->execute(QStringLiteral("insert into %1 values (3, 'Ann')").arg(table_));
    Script(QStringLiteral("select * from ") + table_);
    frame_->RunSql();
    TDataGrid& grid = *frame_->DBGridEh1;
    TMemTable& mds = *frame_->mds;
    ASSERT_EQ(mds.RecordCount(), 3);
    frame_->tbShowGroupping->trigger();
    ASSERT_TRUE(frame_->GroupPanel->isVisible());
    TGroupingModel& groups = grid.Grouping();
    groups.AddGroupField(mds.FieldIndex(QStringLiteral("name")));
    // Two group rows and three records: Ann's header in row 0, her records in 1 and 2, Bob's
    // header in 3 and his record in 4.
    ASSERT_EQ(groups.rowCount(), 5);
    EXPECT_EQ(groups.data(groups.index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("\u25BE name: Ann (2)"));
    EXPECT_EQ(groups.data(groups.index(3, 0), Qt::DisplayRole).toString(),
              QStringLiteral("\u25BE name: Bob (1)"));
    testing::Screenshot(frame_.get(), QStringLiteral("sql-frm-grouped"));

    // An edit in the grouped grid is written back and regroups the record.
    const int name = mds.FieldIndex(QStringLiteral("name"));
    // Record 1 is Bob, counted from zero. RowOfRecord is needed because header rows shift the
    // records: his grid row is 4.
    const QModelIndex bob = grid.model()->index(grid.RowOfRecord(1), name);
    grid.setCurrentIndex(bob);
    grid.edit(bob);
    // The cell editor takes the focus when it opens; the check below stops the test from typing
    // into the grid itself.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &grid);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Al"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets queued signals of the closing editor run, so that the data set holds the new text
    // before Post.
    QCoreApplication::processEvents();
    frame_->tbPost->trigger();
    EXPECT_EQ(Rows(), "1|Ann\n2|Al\n3|Ann");
    // Groups follow their value, so Al now stands before Ann and the Bob group is gone.
    EXPECT_EQ(groups.data(groups.index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("\u25BE name: Al (1)"));

    // The records of one group, selected row by row, are deleted.
    grid.clearSelection();
    // Records 0 and 2 are ids 1 and 3, both named Ann. The Select flag adds to the selection, so
    // the second pass keeps the first row.
    for (int record : {0, 2})
        grid.selectionModel()->select(grid.model()->index(grid.RowOfRecord(record), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompter.confirmAnswers.push_back(ConfirmAnswer::Ok);
    frame_->tbDelete->trigger();
    EXPECT_EQ(Rows(), "2|Al");
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());

    // A new result starts ungrouped; the panel stays.
    frame_->tbRefresh->trigger();
    EXPECT_TRUE(groups.GroupFields().empty());
    EXPECT_TRUE(frame_->GroupPanel->isVisible());
    frame_->tbShowGroupping->trigger();
    // Triggering the button a second time turns grouping off, and the grid reads the data set
    // directly again.
    EXPECT_EQ(grid.SourceModel(), &mds);
}

// The filter row under the titles narrows the rows the grid shows to those
// whose cells contain each column's text; the data set keeps its records.
// Keys reach it and leave it, a new row stays in sight while it is being
// added, and a new result starts unfiltered.
TEST_P(SqlFrmSQLiteTest, TheFilterRowNarrowsTheGridAndNotTheDataSet) {
    SKIP_WITHOUT_TARGET();
    session_->execute(QStringLiteral("insert into %1 values (3, 'Anna'), (4, 'Carl')").arg(table_));
    // The order by fixes the row order that the joined names below are compared with.
    Script(QStringLiteral("select * from %1 order by id").arg(table_));
    frame_->RunSql();
    TDataGrid& grid = *frame_->DBGridEh1;
    TMemTable& mds = *frame_->mds;
    ASSERT_EQ(mds.RecordCount(), 4);
    const int id = mds.FieldIndex(QStringLiteral("id"));
    const int name = mds.FieldIndex(QStringLiteral("name"));
    // Reads the names from the grid's model and not from mds, so it gives what the filter lets
    // through.
    const auto shown = [&] {
        QStringList names;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            names << grid.model()->index(r, name).data().toString();
        return names.join(u',').toStdString();
    };
    QLineEdit* nameBox = grid.FilterHeader().FilterEditor(name);
    QLineEdit* idBox = grid.FilterHeader().FilterEditor(id);
    ASSERT_TRUE(nameBox && idBox);
    EXPECT_TRUE(nameBox->isVisible());
    // The row sits under the titles, the titles above it keep their text.
    EXPECT_GE(nameBox->y(), grid.horizontalHeader()->fontMetrics().height());

    frame_->activateWindow();
    grid.setFocus();
    // Up from the first row is what moves the focus to the filter box of the current column.
    grid.setCurrentIndex(grid.model()->index(0, name));
    QTest::keyClick(&grid, Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), nameBox);
    QTest::keyClicks(nameBox, QStringLiteral("AN"));
    EXPECT_EQ(shown(), "Ann,Bob,Anna,Carl") << "applied before Enter";
    QTest::keyClick(nameBox, Qt::Key_Return);
    // The match ignores case: "AN" is in Ann and Anna, but not in Bob or Carl.
    EXPECT_EQ(shown(), "Ann,Anna");
    EXPECT_EQ(mds.RecordCount(), 4);
    testing::Screenshot(frame_.get(), QStringLiteral("sql-frm-filter-row"));

    // Every column's text applies; Esc empties a box and drops its filter.
    idBox->setFocus();
    QTest::keyClicks(idBox, QStringLiteral("3"));
    QTest::keyClick(idBox, Qt::Key_Return);
    // Both boxes apply together: "AN" leaves ids 1 and 3, and "3" keeps only the latter.
    EXPECT_EQ(shown(), "Anna");
    QTest::keyClick(idBox, Qt::Key_Escape);
    EXPECT_TRUE(idBox->text().isEmpty());
    EXPECT_EQ(shown(), "Ann,Anna");

    // Down goes back to the grid's first row, and its record is current.
    GoTo(2);
    // Bob is current in the data set although the filter hides him, so Down has to change the
    // current record and not just the focus.
    nameBox->setFocus();
    QTest::keyClick(nameBox, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), &grid);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(mds.FieldText(name), QStringLiteral("Ann"));

    // A record being added shows although it does not match yet.
    frame_->tbAdd->trigger();
    // Ann, Anna and the new empty record, which does not contain "AN".
    EXPECT_EQ(grid.model()->rowCount(), 3);
    mds.SetFieldText(id, QStringLiteral("5"));
    mds.SetFieldText(name, QStringLiteral("Zed"));
    frame_->tbPost->trigger();
    EXPECT_EQ(Rows(), "1|Ann\n2|Bob\n3|Anna\n4|Carl\n5|Zed");

    // A new result: no filter, every row.
    frame_->tbRefresh->trigger();
    // The boxes are made anew for the result's columns.
    nameBox = grid.FilterHeader().FilterEditor(name);
    ASSERT_NE(nameBox, nullptr);
    EXPECT_TRUE(nameBox->text().isEmpty());
    EXPECT_EQ(shown(), "Ann,Bob,Anna,Carl,Zed");
}

TEST_P(SqlFrmSQLiteTest, TheGridsTakeTheDisplaySettings) {
    SKIP_WITHOUT_TARGET();
    Script(QStringLiteral("select * from ") + table_);
    frame_->RunSql();
    frame_->tbShowVG->setChecked(true);
    // Section 0 of each vertical header is asked for below, so each grid needs at least one row.
    ASSERT_GT(frame_->VG->rowCount(), 0);
    ASSERT_GT(frame_->LogPanel->md->RecordCount(), 0);
    // The type is spelled out because the three pointers differ in type and a plain brace list
    // could not be deduced.
    for (QTableView* grid : std::initializer_list<QTableView*>{frame_->DBGridEh1, frame_->VG,
                                                               frame_->LogPanel->gLog}) {
        EXPECT_EQ(grid->font().pointSize(), 8) << grid->objectName().toStdString();
        EXPECT_EQ(grid->horizontalHeader()->font().pointSize(), 8);
        EXPECT_EQ(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }
}

TEST_P(SqlFrmSQLiteTest, AFailedPostShowsTheServersTextAndKeepsTheRowInEdit) {
    SKIP_WITHOUT_TARGET();
    Script(QStringLiteral("select * from ") + table_);
    frame_->RunSql();
    TMemTable& mds = *frame_->mds;
    frame_->tbAdd->trigger();
    mds.SetFieldText(0, QStringLiteral("1"));  // the key of Ann
    frame_->tbPost->trigger();
    ASSERT_EQ(prompter.Texts(PromptKind::Error).size(), 1);
    // SQLite words the violation as "UNIQUE constraint failed"; finding it shows that the
    // database's own text reaches the user.
    EXPECT_TRUE(prompter.Texts(PromptKind::Error)
                    .first()
                    .contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive));
    // Still in insert state, so the typed values can be corrected and posted again.
    EXPECT_EQ(mds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Rows(), "1|Ann\n2|Bob");
}

TEST_P(SqlFrmSQLiteTest, BadInputGivesOneMessage) {
    SKIP_WITHOUT_TARGET();
    Script(QStringLiteral("  \n "));
    frame_->tbRunSql->trigger();
    frame_->tbRunScript->trigger();
    // A valid text this time, so the empty delimiter is the only thing left to complain about.
    Script(QStringLiteral("select 1"));
    frame_->peSeparator->setCurrentText(QString());
    frame_->tbRunScript->trigger();
    EXPECT_EQ(
        prompter.Texts(PromptKind::Error),
        QStringList({QStringLiteral("Nothing to execute!"), QStringLiteral("Nothing to execute!"),
                     QStringLiteral("Select Sql Statements Delimiter first!")}));

    // A database that cannot be opened: one error box, nothing logged.
    TReaderConnection broken = frame_->Connection();
    // The folder does not exist, and SQLite creates a missing file but not a missing folder, so
    // the connect fails.
    broken.DataBase = dir_.filePath(QStringLiteral("no/such/folder/x.db"));
    frame_->SetConnection(broken);
    frame_->tbRunSql->trigger();
    // Three messages from above plus one for the failed connect. None of the four attempts got as
    // far as a statement, hence the empty log.
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 4);
    EXPECT_EQ(frame_->LogPanel->md->RecordCount(), 0);
}

TEST_P(SqlFrmSQLiteTest, RecordsToFetchBoundTheRowsUnlessLoadAllIsDown) {
    SKIP_WITHOUT_TARGET();
    frame_->seRecords->setValue(1);
    Script(QStringLiteral("select * from ") + table_);
    frame_->RunSql();
    EXPECT_EQ(frame_->mds->RecordCount(), 1);
    frame_->tbLoadAll->setChecked(true);
    EXPECT_FALSE(frame_->seRecords->isEnabled());
    // Refresh runs the same statement again, now without the bound of 1, so both rows come.
    frame_->tbRefresh->trigger();
    EXPECT_EQ(frame_->mds->RecordCount(), 2);
    // A text of fewer than four characters becomes the selected table's
    // template.
    frame_->FillListBoxItems({table_});
    frame_->lbTablesList->setCurrentRow(0);
    frame_->tbLoadAll->setChecked(false);
    frame_->seRecords->setValue(1000);
    // One character is below the limit of four. The selected table's template replaces it in the
    // editor and is what runs, with the 1000 of the records box in its limit.
    Script(QStringLiteral("x"));
    frame_->RunSql();
    EXPECT_EQ(frame_->se->text(), QStringLiteral("select * from %1 limit 0,1000").arg(table_));
    EXPECT_EQ(frame_->mds->RecordCount(), 2);
}

TEST_P(SqlFrmSQLiteTest, ImportDataAppendsAWorkbooksRowsToTheTable) {
    SKIP_WITHOUT_TARGET();
    // Emptied first, so the workbook's ids cannot clash with Ann and Bob and the final rows come
    // from the import alone.
    session_->execute(QStringLiteral("delete from ") + table_);
    Script(QStringLiteral("select * from ") + table_);
    frame_->RunSql();
    // Registered before the trigger, which blocks in the modal wizard. An ASSERT in here leaves
    // only the lambda, so the flag checked afterwards tells whether a dialog was answered at all.
    auto answered = testing::AnswerNextModal([](QWidget* w) {
        auto* wizard = qobject_cast<TDatasetImportWizardFrm*>(w);
        ASSERT_NE(wizard, nullptr);
        wizard->Wizard->SelectNextPage();
        // Each page is filled in before moving on: first the file, then a sheet of it.
        wizard->fe->setText(
            QStringLiteral(KESTRAVA_TESTDATA_DIR "/widgets/importwizard/people.xlsx"));
        ASSERT_TRUE(wizard->Wizard->SelectNextPage());
        wizard->cbSheet->setCurrentText(QStringLiteral("People"));
        ASSERT_TRUE(wizard->Wizard->SelectNextPage());
        wizard->StartBtnClick();
        wizard->accept();
    });
    frame_->tbImport->trigger();
    EXPECT_TRUE(*answered);
    // Row 2 arrives with a null name and not with an empty text.
    EXPECT_EQ(Rows(), "1|Ann\n2|<null>\n3|Bob\n4|Cy");
}

TEST_P(SqlFrmSQLiteTest, ExportToExcelWritesTheRowsAndOpensTheFile) {
    SKIP_WITHOUT_TARGET();
    QUrl opened;
    // Takes the place of the system's opener while in scope, so no program starts; returning true
    // reports the file as opened.
    const kestrava::testing::ScopedShellOpener shellOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    Script(QStringLiteral("select * from ") + table_);
    frame_->RunSql();
    frame_->tbExportExcel->trigger();
    ASSERT_TRUE(opened.isLocalFile());
    EXPECT_TRUE(opened.toLocalFile().endsWith(QLatin1String("/Quorvex.xlsx")));
    EXPECT_TRUE(QFile::exists(opened.toLocalFile()));
    // Takes the whole folder of the exported file along, which is right only as long as the export
    // writes into a folder of its own.
    QDir(QFileInfo(opened.toLocalFile()).path()).removeRecursively();
}

TEST_P(SqlFrmSQLiteTest, LayoutAndOptionsAreStoredAndRestored) {
    SKIP_WITHOUT_TARGET();
    frame_->tbReadOnly->setChecked(true);
    frame_->tbOptimizeWidth->setChecked(true);
    frame_->tbShowConnections->setChecked(false);
    frame_->tbShowLog->setChecked(true);
    frame_->tbShowSql->setChecked(false);
    frame_->cbAutoClearLog->setChecked(true);
    frame_->tbAutoComplete->setChecked(false);
    frame_->seRecords->setValue(250);
    frame_->peSeparator->setCurrentIndex(2);
    frame_->se->setText(QStringLiteral("select 1\nselect 2"));
    // Saved explicitly while the first frame is still alive, so the second one reads what this
    // call stored.
    frame_->SaveLayout();

    TSqlFrm other;
    other.resize(1100, 700);
    // Shown before the restore, because the isVisible checks on its panels would be false in a
    // hidden window whatever was restored.
    other.show();
    other.RestoreLayout();
    EXPECT_TRUE(other.tbReadOnly->isChecked());
    EXPECT_TRUE(other.tbOptimizeWidth->isChecked());
    EXPECT_FALSE(other.tbShowConnections->isChecked());
    EXPECT_FALSE(other.Panel1->isVisible());
    EXPECT_TRUE(other.tbShowLog->isChecked());
    EXPECT_TRUE(other.LogPanel->isVisible());
    EXPECT_FALSE(other.tbShowSql->isChecked());
    EXPECT_FALSE(other.SqlPanel->isVisible());
    EXPECT_TRUE(other.cbAutoClearLog->isChecked());
    EXPECT_FALSE(other.tbAutoComplete->isChecked());
    // The option has two buttons, one on the frame and one in its editor frame; restoring has to
    // bring both into step.
    EXPECT_FALSE(other.SqlEditor->tbAutoComplete->isChecked());
    // Restoring read-only must also apply it: the Add button is hidden, not merely the option
    // ticked.
    EXPECT_FALSE(other.tbAdd->isVisible());
    EXPECT_EQ(other.seRecords->value(), 250);
    EXPECT_EQ(other.peSeparator->currentText(), QStringLiteral(";"));
    EXPECT_EQ(other.se->text(), QStringLiteral("select 1\nselect 2"));

    FormStorage fs(QStringLiteral("SQL\\"));
    // Checks that each key exists, not its value. Stored layouts are found by these names, so
    // renaming one would lose the setting for existing users.
    for (const char* name :
         {"ConnectionsGrid.Height", "SqlPanel.Height", "Panel1.Width", "se.Lines",
          "LogPanel.Height", "tbReadOnly.Down", "tbOptimizeWidth.Down", "tbShowGroupping.Down",
          "tbShowConnections.Down", "tbShowGroupping.DrawPosition", "tbShowLog.Down",
          "tbShowSql.Down", "cbAutoClearLog.Down", "seRecords.Value", "peSeparator.Text",
          "peSeparator.ItemIndex", "TablesPanel.Height", "tbAutoComplete.Down"})
        EXPECT_TRUE(fs.ReadString(QString::fromLatin1(name)).has_value()) << name;
}

TEST_P(SqlFrmSQLiteTest, TableMenuFillsTheEditorOnly) {
    SKIP_WITHOUT_TARGET();
    // The first name already carries its quotes; the templates have to use it as it stands and not
    // quote it again.
    frame_->FillListBoxItems({QStringLiteral("\"t\""), QStringLiteral("other")});
    frame_->JvIncSearch->setText(QStringLiteral("OTH"));
    EXPECT_TRUE(frame_->lbTablesList->item(0)->isHidden());
    EXPECT_FALSE(frame_->lbTablesList->item(1)->isHidden());
    // Filtering hides entries but keeps their indexes, so row 0 can still be made current though
    // "OTH" hides it.
    frame_->lbTablesList->setCurrentRow(0);
    const std::pair<QAction*, QString> cases[] = {
        {frame_->miSelectAll, QStringLiteral("select * from \"t\" limit 0,1000")},
        {frame_->miSelectCount, QStringLiteral("select count(*) as rec_count from \"t\"")},
        {frame_->miDeleteFrom, QStringLiteral("delete from \"t\"")},
        {frame_->miTruncate, QStringLiteral("truncate table \"t\"")},
    };
    for (const auto& [action, text] : cases) {
        action->trigger();
        EXPECT_EQ(frame_->se->text(), text);
    }
    // The menu only writes text. Had one of these statements run, delete and truncate included,
    // the log would hold a record.
    EXPECT_EQ(frame_->LogPanel->md->RecordCount(), 0);
}

TEST_P(SqlFrmSQLiteTest, SqlBuilderEditsTheEditorsText) {
    SKIP_WITHOUT_TARGET();
    const QString sql = QStringLiteral("select * from ") + table_;
    Script(sql);
    QString title;
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        title = w->windowTitle();
        // Escape closes the builder as cancelled, which must leave the editor's text alone.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    frame_->tbSqlBuilder->trigger();
    EXPECT_TRUE(*answered);
    EXPECT_FALSE(title.isEmpty());
    // Cancel keeps the text.
    EXPECT_EQ(frame_->se->text(), sql);
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());
}

TEST_P(SqlFrmSQLiteTest, ABoundHistoryKeepsTheStatementsRun) {
    SKIP_WITHOUT_TARGET();
    // Without a history the buttons change nothing and the dialog lists nothing.
    Script(QStringLiteral("select 1"));
    frame_->tbPrevSql->trigger();
    frame_->tbNextSql->trigger();
    auto empty = testing::AnswerNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<TSqlSelectFrm*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Sql Execution History"));
        // Without a bound history the dialog has no model, and clearing, saving and OK must all
        // cope with that.
        EXPECT_EQ(dlg->gSql->model(), nullptr);
        dlg->ClearHistory();
        dlg->SaveToFile();
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    });
    frame_->tbSqlHistory->trigger();
    EXPECT_TRUE(*empty);
    EXPECT_EQ(frame_->se->text(), QStringLiteral("select 1"));

    // A local that the frame only points to, so it has to be unbound before the test ends: the
    // frame lives on until TearDown.
    TMemTable history;
    history.AddField(TFieldDef(QStringLiteral("EXECUTED_SQL"), TFieldType::ftMemo));
    history.Open();
    frame_->BindHistory(&history);
    const QString first = QStringLiteral("select * from ") + table_;
    const QString second = QStringLiteral("select id from ") + table_;
    // The second run of the same statement equals the history's current one and is not appended,
    // so three runs leave two records.
    for (const QString& sql : {first, first, second}) {
        Script(sql);
        frame_->RunSql();
    }
    ASSERT_EQ(history.RecordCount(), 2);
    frame_->tbPrevSql->trigger();
    EXPECT_EQ(frame_->se->text(), first);
    frame_->tbNextSql->trigger();
    EXPECT_EQ(frame_->se->text(), second);

    const QString file = dir_.filePath(QStringLiteral("history.sql"));
    // The dialog's save asks for a file name, and this queued choice answers it.
    prompter.fileAnswers.push_back(FileChoice{file, 2});
    auto chosen = testing::AnswerNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TSqlSelectFrm*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->SaveToFile();
        // The dialog works on the history table itself, so moving its current record changes which
        // statement OK puts into the editor.
        history.First();
        testing::Screenshot(dlg, QStringLiteral("sql-history"));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    });
    frame_->tbSqlHistory->trigger();
    EXPECT_TRUE(*chosen);
    EXPECT_EQ(frame_->se->text(), first);
    // The statements are written one after the other with nothing between them.
    EXPECT_EQ(unitest::ReadFile(file), first + second);

    auto cleared = testing::AnswerNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<TSqlSelectFrm*>(w);
        ASSERT_NE(dlg, nullptr);
        QTest::mouseClick(dlg->btnClear, Qt::LeftButton);
        // Clearing leaves the dialog open, so it still has to be closed for the trigger to return.
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    frame_->tbSqlHistory->trigger();
    EXPECT_TRUE(*cleared);
    EXPECT_EQ(history.RecordCount(), 0);
    frame_->BindHistory(nullptr);
}

// The derived fixture inherits the parameter and the set-up, and the single value keeps these
// tests off the servers.
INSTANTIATE_TEST_SUITE_P(Databases, SqlFrmSQLiteTest, ::testing::Values(UniBackend::SQLite),
                         unitest::BackendName);

}  // namespace
}  // namespace kestrava::shell
