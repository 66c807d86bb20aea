/*
 * Drives the OLE DB string editor through its real widgets and compares the resulting strings and
 * error prompts. The first test works on a dialog it builds itself; the later ones reach it
 * modally, through EditOleDbConnectionString or the source dialog. For these, AnswerNextModal has
 * to be called before the code that opens the dialog, as that code does not return until the
 * dialog closes. Prompts go to a RecordingPrompter, so the tests can compare their texts.
 */
#include "editor/connections/oledb_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest/QTest>
#include <algorithm>

#include "dbclients/dbaccess/ado_connection.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "editor/connections/connection_list.h"
#include "editor/connections/masked_value_delegate.h"
#include "editor/connections/reader_prop_frm.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::AnswerNextModal;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

// Needs an item in each cell of the column; a cell without one would be a null pointer here.
QStringList Column(const QTableWidget* grid, int column) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts << grid->item(row, column)->text();
    return texts;
}

// What a cell shows on screen.
QString Shown(const QTableWidget* grid, int row) {
    // Asks the delegate for the text it would paint, as the item itself still holds the plain
    // value. The cast relies on the grid using a TMaskedValueDelegate.
    QStyleOptionViewItem option;
    static_cast<TMaskedValueDelegate*>(grid->itemDelegate())
        ->initStyleOption(&option, grid->model()->index(row, 1));
    return option.text;
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
    grid->item(row, column)->setText(text);
}

// The input mixes the ways of writing an entry: a quoted value with a doubled quote, blanks around
// "=", and a braced value in which "}}" stands for one "}".
TEST(OleDbEditor, ShowsTheEntriesUnquotedAndJoinsThemBackWithThePasswordMasked) {
    RecordingPrompter prompter;
    const QString text = R"(Provider=MSDASQL.1;Password="p;w""x";User ID = u ;)"
                         R"(Extended Properties={DRIVER={SQLite3}};Database=/t/a b.db})";
    TOleDbDlgFrm dialog(text);
    EXPECT_EQ(dialog.windowTitle(), "OLE DB Connection String");
    EXPECT_EQ(Column(dialog.EntriesGrid, 0),
              (QStringList{"Provider", "Password", "User ID", "Extended Properties"}));
    EXPECT_EQ(Column(dialog.EntriesGrid, 1),
              (QStringList{"MSDASQL.1", "p;w\"x", "u", "DRIVER={SQLite3};Database=/t/a b.db"}));
    // The unquoted password p;w"x has five characters and shows as five dots.
    EXPECT_EQ(Shown(dialog.EntriesGrid, 1), QString(5, QChar(0x25CF)));
    EXPECT_EQ(Shown(dialog.EntriesGrid, 2), "u");

    // Untouched, the string reads back to the same keys and values.
    const auto back = dbaccess::ParseConnectionString(dialog.ConnectionString());
    const auto before = dbaccess::ParseConnectionString(text);
    ASSERT_EQ(back.size(), before.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].name, before[i].name);
        EXPECT_EQ(back[i].value, before[i].value);
    }

    // A row added with a password key is masked at once; an empty row and a
    // deleted one are left out.
    dialog.AddBtn->click();
    // Four entries filled rows 0 to 3, so the added row is row 4.
    SetCell(dialog.EntriesGrid, 4, 0, "Jet OLEDB:Database Password");
    SetCell(dialog.EntriesGrid, 4, 1, "top");
    EXPECT_EQ(Shown(dialog.EntriesGrid, 4), QString(3, QChar(0x25CF)));
    dialog.AddBtn->click();
    // Row 2 is "User ID". Once it is deleted, the empty row added last is the only one that
    // ConnectionString has to skip.
    dialog.EntriesGrid->setCurrentCell(2, 1);
    dialog.DeleteBtn->click();
    EXPECT_EQ(dialog.ConnectionString().toStdString(),
              "Provider=MSDASQL.1;Password={p;w\"x};"
              "Extended Properties={DRIVER={SQLite3}};Database=/t/a b.db};"
              "Jet OLEDB:Database Password=top");
    dialog.resize(dialog.sizeHint());
    Screenshot(&dialog, "oledb_editor");
    EXPECT_TRUE(prompter.prompts.empty());
}

// The dialog stays open across two refused OKs and closes on the third. Each refusal must select
// row 1, the row with the bad key, or at least keep the dialog visible.
TEST(OleDbEditor, OKRefusesAValueWithoutKeyAndKeysThatWouldSplit) {
    RecordingPrompter prompter;
    QString text = "Provider=SQLOLEDB;Data Source=srv";
    bool checked = false;
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = static_cast<TOleDbDlgFrm*>(modal);
        SetCell(dialog->EntriesGrid, 1, 0, "Data=Source");
        dialog->OKBtn->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->EntriesGrid->currentRow(), 1);
        // A single blank is trimmed to an empty key while the value "srv" remains, which gives the
        // message about a value without a key.
        SetCell(dialog->EntriesGrid, 1, 0, " ");
        dialog->OKBtn->click();
        EXPECT_TRUE(dialog->isVisible());
        // The blanks around this key must be gone from the joined string.
        SetCell(dialog->EntriesGrid, 1, 0, " Initial Catalog ");
        // Set before the last click; the check after the dialog closes proves that the handler ran
        // to this point.
        checked = true;
        dialog->OKBtn->click();
    });
    EXPECT_TRUE(EditOleDbConnectionString(text));
    EXPECT_TRUE(checked);
    EXPECT_EQ(prompter.Texts(PromptKind::Error),
              (QStringList{"A key cannot hold \"=\" or \";\": Data=Source",
                           "Please provide the key of every value"}));
    EXPECT_EQ(text, "Provider=SQLOLEDB;Initial Catalog=srv");
}

// Covers both ways to get false: leaving with Escape after an edit, and a string whose quoted
// value is never closed. In both the caller's text must stay as it was.
TEST(OleDbEditor, CancelAndAStringThatDoesNotParseKeepTheText) {
    RecordingPrompter prompter;
    QString text = "Provider=MSDASQL;Data Source=x";
    AnswerNextModal([](QWidget* modal) {
        auto* dialog = static_cast<TOleDbDlgFrm*>(modal);
        SetCell(dialog->EntriesGrid, 1, 1, "changed");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditOleDbConnectionString(text));
    EXPECT_EQ(text, "Provider=MSDASQL;Data Source=x");

    // No editor opens; the error names the part with its password masked.
    text = "Provider=MSDASQL;Password=\"secret";
    // No modal answer is prepared for this call, because the constructor throws before exec is
    // reached.
    EXPECT_FALSE(EditOleDbConnectionString(text));
    EXPECT_EQ(text, "Provider=MSDASQL;Password=\"secret");
    EXPECT_EQ(prompter.Texts(PromptKind::Error),
              QStringList{"The connection string cannot be read at: Password=****"});
}

// "Build Connection String" of an OLE DB source: the edited string lands in
// the memo and the source lists its tables with it.
TEST(OleDbEditor, TheSourceDialogsOleDbStringIsEditedAndThenConnects) {
    // Runs against a real SQLite database through ODBC, with a file of its own in a temporary
    // directory and one table to look for.
    KESTRAVA_REQUIRE_ODBC_SQLITE(shared);
    QTemporaryDir dir;
    const testing::ODBCTestSource sqlite = testing::WithOwnFile(shared, dir.filePath("oledb.sqlite"));
    testing::ExecODBC(sqlite, {"CREATE TABLE oledb_orders (a INTEGER)"});
    // Made before the panel, whose constructor uses shell::dmTools.
    shell::TdmTools tools;
    RecordingPrompter prompter;
    TReaderPropFrm frame;
    TReaderPropPanel& panel = *frame.Panel;
    frame.show();
    QAbstractButton* oleDb = panel.gbKinds->findChild<QAbstractButton*>("rbOleDB");
    ASSERT_NE(oleDb, nullptr);
    oleDb->click();
    EXPECT_TRUE(panel.tbODBCTools.BuildConnectionString->isVisible());
    EXPECT_TRUE(panel.tbODBCTools.BuildConnectionString->isEnabled());
    panel.mOleDbConnection->setPlainText("Provider=MSDASQL.1;Persist Security Info=False");
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TOleDbDlgFrm*>(modal);
        // ASSERT_NE returns only from this lambda, not from the test.
        ASSERT_NE(dialog, nullptr);
        dialog->AddBtn->click();
        // The memo's two entries take rows 0 and 1, so the new entry is row 2.
        SetCell(dialog->EntriesGrid, 2, 0, "Extended Properties");
        SetCell(dialog->EntriesGrid, 2, 1, sqlite.connectionString);
        dialog->OKBtn->click();
    });
    panel.atb1Tools.BuildConnectionString->trigger();
    const QString memo = panel.mOleDbConnection->toPlainText();
    // The ODBC string holds semicolons, so it is joined in braces with each "}" in it doubled.
    EXPECT_EQ(memo, "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties={" +
                        QString(sqlite.connectionString).replace("}", "}}") + "}");
    EXPECT_EQ(panel.Connection().Server, memo);
    panel.tbODBCTools.UpdateList->trigger();
    // The tables are listed in the background; the wait ends when the list stops running, or fails
    // after two minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.TablesList->Running(); }, 120000))
        << "the table list";
    EXPECT_FALSE(panel.lblTablesList->isVisible()) << panel.lblTablesList->text().toStdString();
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_EQ(prompter.Texts(PromptKind::Information), QStringList{});
    // Searches by substring, so a name listed with a schema or quotes around it also counts.
    EXPECT_TRUE(std::any_of(panel.lb.begin(), panel.lb.end(),
                            [](const QString& t) { return t.contains("oledb_orders"); }))
        << panel.lb.join(',').toStdString();
}

}  // namespace
}  // namespace kestrava::editor
