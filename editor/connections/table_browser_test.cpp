/*
 * Drives the real dialog against a small SQLite database created in a temporary directory for each
 * test. A Caller opens the window modally and a callback plays the user: it picks a table, types,
 * clicks and closes. The tests then check what reached the caller, what the next window remembers
 * and that no message box was raised. Table lists arrive asynchronously, so tests that depend on
 * them wait through List.
 */
#include "editor/connections/table_browser.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include "editor/connections/connection_list.h"
#include "platform/db/session.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/workbench/sql_frm.h"
#include "widgets/workbench/sql_select_frm.h"

namespace kestrava::editor {
namespace {

using shell::TdmTools;
using testing::RecordingPrompter;

// A caller of the browser as the connection dialogs use it: the table and the
// SQL change only after OK.
struct Caller {
    // Starting values that no test picks or types, so an unchanged caller can be told from one
    // that took a result.
    QString table = QStringLiteral("\"before\"");
    QString sql = QStringLiteral("select 'caller'");

    // Plays one round of the dialog: hands in the SQL, runs the window and takes the results after
    // OK. An empty selection keeps the old table, whereas the SQL is taken as it is.
    int Browse(TTableBrowserFrm& browser, const std::function<void(TTableBrowserFrm&)>& user) {
        browser.SetSqlText(sql);
        // Registered before exec, which blocks until the window closes; the user's actions have to
        // run from inside its event loop.
        auto answered = testing::AnswerNextModal([&](QWidget*) { user(browser); });
        const int result = browser.exec();
        // Catches a window that closed without the callback having run, which would leave the
        // checks inside it unexecuted.
        EXPECT_TRUE(*answered);
        if (result == QDialog::Accepted) {
            if (!browser.SelectedTable().isEmpty())
                table = browser.SelectedTable();
            sql = browser.SqlText();
        }
        return result;
    }
};

class TableBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db::ConnectionSettings s;
        s.providerName = QStringLiteral("SQLITE");
        s.database = dir_.filePath(QStringLiteral("browse.db"));
        // The file does not exist yet in the fresh directory, so opening it has to create it.
        s.specificOptions.set(QStringLiteral("SQLite.CreateIfMissing"), QStringLiteral("True"));
        auto session = db::Session::open(s);
        session->execute(QStringLiteral("create table people (id integer primary key, name text)"));
        session->execute(QStringLiteral("insert into people values (1, 'Ann')"));
        session->execute(QStringLiteral("create table orders (id integer primary key)"));
        // A view beside the two tables, there to show that the browser's list leaves views out.
        session->execute(QStringLiteral("create view people_view as select * from people"));
        connection_.ConnectionType = TDataSourceType::dsSqLite;
        connection_.DataBase = s.database;
        // A procedure target's connection is still browsed as tables.
        connection_.TableType = TTargetTableType::ttStoredProcedure;
    }

    // Lists the tables and waits for them.
    static void List(TTableBrowserFrm& b) {
        // UpdateTablesList returns before the names are there. qWaitFor keeps processing events
        // while it waits, so the result can be delivered; the limit of 120000 ms is two minutes.
        b.UpdateTablesList();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !b.TablesList->Running(); }, 120000))
            << "the table list";
    }

    // Selects by the exact text, quotes included, as the list shows it. ASSERT leaves this helper
    // and not the calling test, which goes on without a selection.
    static void Pick(TTableBrowserFrm& b, const QString& table) {
        const QList<QListWidgetItem*> found = b.sql->lbTablesList->findItems(table, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << table.toStdString();
        b.sql->lbTablesList->setCurrentItem(found.first());
    }

    // A fixture member outlives the browsers that are local to a test body, as table_browser.h
    // asks of the tools. It also lets several windows within one test share stored layouts and
    // histories.
    TdmTools tools;
    // Records prompts, so a test can prove that a failure or a choice raised none.
    RecordingPrompter prompter;
    QTemporaryDir dir_;
    TReaderConnection connection_;
};

TEST_F(TableBrowserTest, ListsTheTablesOfAConnectionAndReturnsTheChoiceAfterOK) {
    TTableBrowserFrm browser;
    browser.SetConnection(connection_);
    // SetUp stored a procedure target, so this shows the change to ttTable in the window's copy,
    // and the next line shows it in the frame's.
    EXPECT_EQ(browser.Connection().TableType, TTargetTableType::ttTable);
    EXPECT_EQ(browser.sql->Connection().TableType, TTargetTableType::ttTable);
    List(browser);
    QStringList names;
    for (int i = 0; i < browser.sql->lbTablesList->count(); ++i)
        names << browser.sql->lbTablesList->item(i)->text();
    // Sorted because the order of the fetched names is not what is tested; people_view must be
    // missing.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("\"orders\""), QStringLiteral("\"people\"")}));
    EXPECT_EQ(browser.windowTitle(), QStringLiteral("Table Browser"));
    EXPECT_EQ(browser.sql->ConnectionsCaption->text(), QStringLiteral("<B>Tables</B>"));
    EXPECT_EQ(browser.sql->tbShowConnections->toolTip(), QStringLiteral("Show Tables List"));
    EXPECT_FALSE(browser.sql->tbAddTab->isVisible());

    Caller caller;
    const int result = caller.Browse(browser, [&](TTableBrowserFrm& b) {
        Pick(b, QStringLiteral("\"people\""));
        // A click shows the rows.
        QListWidget* list = b.sql->lbTablesList;
        // Item views take mouse events on their viewport, so the click goes there, at the centre
        // of the current row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->currentItem()).center());
        // One row, since people holds just Ann.
        EXPECT_EQ(b.sql->mds->RecordCount(), 1);
        b.SetSqlText(QStringLiteral("select name from people"));
        b.resize(b.sizeHint());
        testing::Screenshot(&b, QStringLiteral("table-browser"));
        // Enter belongs to the editor, not to OK.
        b.sql->se->setFocus();
        QTest::keyClick(b.sql->se, Qt::Key_Return);
        EXPECT_TRUE(b.isVisible());
        // An Enter that the list does not consume climbs to the window, so this reaches
        // keyPressEvent, unlike the one the editor took.
        QTest::keyClick(b.sql->lbTablesList, Qt::Key_Return);
        EXPECT_TRUE(b.isVisible());
        QTest::mouseClick(b.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(caller.table, QStringLiteral("\"people\""));
    // The editor took the Enter as a line break.
    EXPECT_EQ(caller.sql.trimmed(), QStringLiteral("select name from people"));
    EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(TableBrowserTest, CancelChangesNothing) {
    TTableBrowserFrm browser;
    browser.SetConnection(connection_);
    List(browser);
    Caller caller;
    const int result = caller.Browse(browser, [&](TTableBrowserFrm& b) {
        Pick(b, QStringLiteral("\"orders\""));
        b.SetSqlText(QStringLiteral("select 2"));
        // Escape is not among the keys that keyPressEvent holds back, so the base dialog still
        // rejects on it.
        QTest::keyClick(&b, Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(caller.table, QStringLiteral("\"before\""));
    EXPECT_EQ(caller.sql, QStringLiteral("select 'caller'"));
}

TEST_F(TableBrowserTest, RestoreSqlBringsTheLastTextBackAndWithoutItTheCallersTextStays) {
    {
        // The three windows run in order and depend on each other: this one stores its text on
        // closing, the second shows it, the third declines it.
        TTableBrowserFrm first;
        first.SetConnection(connection_);
        Caller caller;
        caller.Browse(first, [](TTableBrowserFrm& b) {
            b.SetSqlText(QStringLiteral("select 'typed last time'"));
            QTest::mouseClick(b.OKBtn, Qt::LeftButton);
        });
    }
    {
        TTableBrowserFrm restoring;
        restoring.SetConnection(connection_);
        Caller caller;
        QString shown;
        caller.Browse(restoring, [&](TTableBrowserFrm& b) {
            // Browse set "select 'caller'" before exec, so seeing the other text proves that the
            // restore on showing came later and won.
            shown = b.SqlText();
            b.reject();
        });
        EXPECT_EQ(shown, QStringLiteral("select 'typed last time'"));
    }
    {
        TTableBrowserFrm keeping;
        // Has to be set before Browse, because showEvent reads it.
        keeping.RestoreSQL = false;
        keeping.SetConnection(connection_);
        Caller caller;
        QString shown;
        caller.Browse(keeping, [&](TTableBrowserFrm& b) {
            shown = b.SqlText();
            QTest::mouseClick(b.OKBtn, Qt::LeftButton);
        });
        EXPECT_EQ(shown, QStringLiteral("select 'caller'"));
        // OK without a table changes only the SQL.
        EXPECT_EQ(caller.table, QStringLiteral("\"before\""));
    }
}

TEST_F(TableBrowserTest, ACallersNamesFillTheListInTheirOrderWithoutAskingTheDatabase) {
    TTableBrowserFrm browser;
    browser.SetConnection(connection_);
    List(browser);
    // The caller's names replace the fetched ones, in the caller's order; a
    // name the database does not have is still listed as given.
    const QStringList names{QStringLiteral("\"people\""), QStringLiteral("listed only"),
                            QStringLiteral("\"orders\"")};
    // Replaces two fetched names with three, one of them unknown to the database; any fetch or
    // sort on the way would change the result.
    browser.FillTablesList(names);
    QStringList listed;
    for (int i = 0; i < browser.sql->lbTablesList->count(); ++i) {
        listed << browser.sql->lbTablesList->item(i)->text();
        EXPECT_FALSE(browser.sql->lbTablesList->item(i)->isHidden());
    }
    EXPECT_EQ(listed, names);
    // Filling the list selects nothing, so a caller cannot mistake the first name for a choice.
    EXPECT_TRUE(browser.SelectedTable().isEmpty());

    Caller caller;
    caller.Browse(browser, [&](TTableBrowserFrm& b) {
        Pick(b, QStringLiteral("\"orders\""));
        QTest::mouseClick(b.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(caller.table, QStringLiteral("\"orders\""));

    // An empty list is a valid input: it clears the names and with them the earlier selection.
    browser.FillTablesList({});
    EXPECT_EQ(browser.sql->lbTablesList->count(), 0);
    EXPECT_TRUE(browser.SelectedTable().isEmpty());
}

TEST_F(TableBrowserTest, ATableListThatFailsIsSaidUnderTheListWhichKeepsItsNames) {
    TTableBrowserFrm browser;
    // The folder is missing and the connection does not ask for the file to be created, so opening
    // the database has to fail.
    connection_.DataBase = dir_.filePath(QStringLiteral("no/such/folder/x.db"));
    browser.SetConnection(connection_);
    browser.sql->FillListBoxItems({QStringLiteral("kept")});
    // A child widget counts as visible once its window is shown, so without this the label check
    // below would fail regardless of its text.
    browser.show();
    List(browser);
    EXPECT_TRUE(browser.lblTablesList->isVisible());
    EXPECT_FALSE(browser.lblTablesList->text().isEmpty());
    EXPECT_EQ(browser.sql->lbTablesList->count(), 1);
    EXPECT_TRUE(prompter.prompts.empty());
}

// Clicks the tool button that shows `action`.
void ClickButton(QAction* action) {
    for (QObject* o : action->associatedObjects()) {
        auto* button = qobject_cast<QToolButton*>(o);
        if (button && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button shows " << action->objectName().toStdString();
}

TEST_F(TableBrowserTest, EachConnectionKeepsItsStatementsForTheNextBrowser) {
    TReaderConnection other = connection_;
    other.DataBase = dir_.filePath(QStringLiteral("other.db"));
    {
        db::ConnectionSettings s;
        s.providerName = QStringLiteral("SQLITE");
        s.database = other.DataBase;
        s.specificOptions.set(QStringLiteral("SQLite.CreateIfMissing"), QStringLiteral("True"));
        db::Session::open(s)->execute(QStringLiteral("create table things (id integer)"));
    }
    const QString first = QStringLiteral("select * from people");
    const QString second = QStringLiteral("select name from people");
    const auto run = [](TTableBrowserFrm& b, const QString& sql) {
        b.SetSqlText(sql);
        ClickButton(b.sql->tbRunSql);
    };
    // Each round uses a new window on the same fixture, so statements found later must come from
    // the shared histories and not from the previous window.
    const auto browse = [&](const TReaderConnection& c,
                            const std::function<void(TTableBrowserFrm&)>& user) {
        TTableBrowserFrm browser;
        // Keeps the stored SQL text out, so that what the editor shows comes from the caller or
        // from the history buttons.
        browser.RestoreSQL = false;
        browser.SetConnection(c);
        Caller caller;
        caller.Browse(browser, [&](TTableBrowserFrm& b) {
            b.resize(b.sizeHint());
            user(b);
            QTest::mouseClick(b.OKBtn, Qt::LeftButton);
        });
    };

    // Three runs leave two entries, first and second; the check on the history window's rows
    // relies on that.
    browse(connection_, [&](TTableBrowserFrm& b) {
        // A statement run twice in a row is kept once.
        for (const QString& sql : {first, first, second})
            run(b, sql);
        EXPECT_EQ(b.sql->mds->RecordCount(), 1);
    });
    // This connection has no statements yet, so the back button must leave the typed text alone
    // instead of offering those of the first database.
    browse(other, [&](TTableBrowserFrm& b) {
        b.SetSqlText(QStringLiteral("select 'typed'"));
        ClickButton(b.sql->tbPrevSql);
        EXPECT_EQ(b.SqlText(), QStringLiteral("select 'typed'"));
        run(b, QStringLiteral("select count(*) from things"));
    });
    // The same place under another password is the same connection.
    connection_.Password = QStringLiteral("changed");
    // The statement run on the other database must not appear: going back gives first and going
    // forward gives second, the two entries from the opening round.
    browse(connection_, [&](TTableBrowserFrm& b) {
        ClickButton(b.sql->tbPrevSql);
        EXPECT_EQ(b.SqlText(), first);
        ClickButton(b.sql->tbNextSql);
        EXPECT_EQ(b.SqlText(), second);
        // Prepared before the click, because the history window is modal and the click returns
        // once it has closed.
        auto picked = testing::AnswerNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<shell::TSqlSelectFrm*>(w);
            ASSERT_NE(dlg, nullptr);
            QAbstractItemModel* model = dlg->gSql->model();
            ASSERT_NE(model, nullptr);
            // Two rows for three runs: the repeated statement was stored once.
            ASSERT_EQ(model->rowCount(), 2);
            testing::Screenshot(dlg, QStringLiteral("table-browser-sql-history"));
            const QRect row = dlg->gSql->visualRect(model->index(0, 0));
            QTest::mouseClick(dlg->gSql->viewport(), Qt::LeftButton, {}, row.center());
            // The double click takes row 0 and closes the window. It is the older statement, so
            // the editor changes from second back to first.
            QTest::mouseDClick(dlg->gSql->viewport(), Qt::LeftButton, {}, row.center());
        });
        ClickButton(b.sql->tbSqlHistory);
        EXPECT_TRUE(*picked);
        EXPECT_EQ(b.SqlText(), first);
        testing::Screenshot(&b, QStringLiteral("table-browser-history-taken"));
    });
    EXPECT_TRUE(prompter.prompts.empty());
}

}  // namespace
}  // namespace kestrava::editor
