/*
 * Drives the editor frames through their actions and keys, and checks the caret, selection, text,
 * files and log rows that result. Modal dialogs and prompts are answered by handlers or queued
 * answers, which must be set up before the action that opens them, as that action returns only
 * once the dialog is done. The search state is shared by all editors, so the fixture resets it
 * before each test. The script tests run once per database backend against a real target and skip
 * where none is available.
 */
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest/QTest>

#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "uitesting/active_window.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/sql_editor_frm.h"
#include "widgets/editors/sql_log_frame.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/editors/text_search.h"
#include "widgets/grid/mem_table.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {
namespace {

using testing::AnswerNextModal;
using testing::PromptKind;
using testing::RecordingPrompter;

// Base of the tests here. The tools and the prompter are its members, so they exist before the
// frames of a test body, and before the frame_ of RunScriptTest, and are destroyed after them.
class EditorTest : public ::testing::Test {
  protected:
    // Search text, options and histories live in one process-wide state; without the reset a test
    // would start with what the one before it left there.
    void SetUp() override { TextSearchState() = TTextSearchState(); }

    // Fills the next search (or replace) dialog and presses OK.
    static std::shared_ptr<bool> AnswerSearch(const QString& text, bool fromCaret,
                                              const QString& replace = QString(),
                                              const QString& screenshot = QString()) {
        // The handler runs after this function has returned, so it captures its arguments by
        // value. Tests assert the returned flag after the trigger, to tell a dialog that was
        // answered from one that did not open.
        return AnswerNextModal([=](QWidget* w) {
            auto* dlg = qobject_cast<TTextSearchDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->cbSearchText->setCurrentText(text);
            dlg->cbSearchFromCursor->setChecked(fromCaret);
            // The replace dialog passes the cast above as well, so one helper serves both; only
            // the replace dialog has this second field.
            if (auto* r = qobject_cast<TTextReplaceDialog*>(w))
                r->cbReplaceText->setCurrentText(replace);
            // The picture must come before Return, which closes the dialog.
            if (!screenshot.isEmpty())
                testing::Screenshot(dlg, screenshot);
            QTest::keyClick(dlg, Qt::Key_Return);
        });
    }

    TdmTools tools;
    // Stands in for the message, file and input boxes: it hands out the queued answers and records
    // what was shown.
    RecordingPrompter prompter;
};

// At the width the wizard's Source Tables page gives it at the wizard's
// first size, and narrower, every button shows: the row wraps.
TEST_F(EditorTest, EveryToolBarButtonShowsAtTheWidthOfAWizardPage) {
    for (const int width : {700, 420}) {
        TTextEditorFrame frame;
        frame.resize(width, 300);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        const QString shot = testing::Screenshot(&frame, QStringLiteral("text-editor-frame-tool-bar-%1").arg(width));
        EXPECT_FALSE(shot.isEmpty());
        // Editor and buttons are compared in the frame's coordinates, hence the mapTo below.
        const QRect editor = frame.smEditor->geometry();
        QStringList hidden;
        for (QAction* a : frame.tb->actions()) {
            // An action the frame itself hides needs no button, so it does not count as lost.
            if (!a->isVisible())
                continue;
            const QWidget* button = frame.tb->WidgetForAction(a);
            // A button counts as hidden if it has no widget, is not visible, sticks out of the
            // tool bar or reaches into the editor. With the editor's top at 60, a button whose
            // last pixel row is 59 passes and one at 60 fails.
            if (!button || !button->isVisible() ||
                !frame.tb->rect().contains(button->geometry()) ||
                frame.tb->mapTo(&frame, button->geometry().bottomLeft()).y() >= editor.top())
                hidden << a->toolTip();
        }
        // Comparing the lists, not their sizes, makes a failure print the tool tips of the lost
        // buttons.
        EXPECT_EQ(hidden, QStringList{}) << width;
        // The loop above skips invisible actions, so it would also pass if these had been hidden;
        // this check rules that out.
        for (QAction* a : {frame.tbFindPrevious, frame.tbReplace, frame.tbClear})
            EXPECT_TRUE(a->isVisible()) << a->toolTip().toStdString();
    }
}

// Walks through three matches, one at the start of each line, first forward to the end and then
// back. Each step starts where the one before left the caret, so the order of the steps matters.
TEST_F(EditorTest, SearchStartsAtTheTopUnlessFromCaretAndRepeatsFromTheCaret) {
    TTextEditorFrame frame;
    frame.resize(700, 300);
    frame.smEditor->setText(QStringLiteral("one two\none three\none"));
    frame.smEditor->setCursorPosition(1, 5);  // past the second "one"
    testing::ActivateWindow(frame);

    auto answered = AnswerSearch(QStringLiteral("one"), false, {}, QStringLiteral("search-dialog"));
    frame.tbSearch->trigger();
    ASSERT_TRUE(*answered);
    int line = 0, index = 0;
    frame.smEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(frame.smEditor->selectedText(), QStringLiteral("one"));
    EXPECT_EQ(line, 0);  // the first one, not the one behind the caret

    frame.tbRepeatSearch->trigger();
    frame.smEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    // The offscreen platform gives the activation back to no window.
    testing::ActivateWindow(frame);
    frame.smEditor->setFocus();
    QTest::keyClick(frame.smEditor, Qt::Key_F3);
    frame.smEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);

    // Nothing further: the selection collapses to its end.
    frame.tbRepeatSearch->trigger();
    EXPECT_FALSE(frame.smEditor->hasSelectedText());
    frame.smEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 3);

    // Shift+F3 goes back: first the "one" before the caret, then the one
    // before that, with the caret at its start.
    QTest::keyClick(frame.smEditor, Qt::Key_F3, Qt::ShiftModifier);
    // The match covers columns 0 to 3 and ends right at the caret, which still counts as lying
    // before it.
    frame.smEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(frame.smEditor->selectedText(), QStringLiteral("one"));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 0);
    QTest::keyClick(frame.smEditor, Qt::Key_F3, Qt::ShiftModifier);
    frame.smEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 0);
}

TEST_F(EditorTest, SearchFromCaretStartsAtTheCaretAndOptionsAreShared) {
    TTextEditorFrame first;
    TTextEditorFrame second;
    // The three words start at offsets 0, 5 and 10. From caret 1 with case sensitivity on, the
    // first hit is the one at 5.
    first.smEditor->setText(QStringLiteral("Word word WORD"));
    first.smEditor->setCursorPosition(0, 1);
    testing::ActivateWindow(first);
    // AnswerSearch has no parameter for case sensitivity, so this test fills the dialog itself.
    auto answered = AnswerNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<TTextSearchDialog*>(w);
        dlg->cbSearchText->setCurrentText(QStringLiteral("word"));
        dlg->cbSearchFromCursor->setChecked(true);
        dlg->cbSearchCaseSensitive->setChecked(true);
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    QTest::keyClick(first.smEditor, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(*answered);
    EXPECT_EQ(first.smEditor->selectedText(), QStringLiteral("word"));
    EXPECT_EQ(first.smEditor->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART), 5);

    // Another editor repeats with the same text and options, from its caret.
    second.smEditor->setText(QStringLiteral("WORD word"));
    // The case option set in the first editor's dialog applies here: without it the match would be
    // "WORD" at 0, not "word" at 5. The result is the number of matches, here 1.
    EXPECT_EQ(RunTextSearch(false, false, second.smEditor), 1);
    EXPECT_EQ(second.smEditor->SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART), 5);
}

// The later steps skip the dialog and set the shared state directly; what they leave unset carries
// over from the step before.
TEST_F(EditorTest, ReplaceChangesEveryOccurrenceInOneUndoStep) {
    TTextEditorFrame frame;
    frame.resize(700, 300);
    frame.smEditor->setText(QStringLiteral("select a from tab\nwhere a = 1"));
    testing::ActivateWindow(frame);
    // Three matches are expected: the lone "a" on each line and the one in "tab".
    auto answered = AnswerSearch(QStringLiteral("a"), false, QStringLiteral("b"),
                                 QStringLiteral("replace-dialog"));
    QTest::keyClick(frame.smEditor, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(*answered);
    // Whole words are off: the "a" inside "tab" too.
    EXPECT_EQ(frame.smEditor->text(), QStringLiteral("select b from tbb\nwhere b = 1"));
    // One undo must bring back all three replacements; an undo step for each would leave two of
    // them in place.
    frame.smEditor->undo();
    EXPECT_EQ(frame.smEditor->text(), QStringLiteral("select a from tab\nwhere a = 1"));

    // Search and replace text are still "a" and "b" from the dialog. With whole words on, "tab"
    // stays, which leaves two matches.
    TextSearchState().SearchWholeWords = true;
    // A run without the dialog goes on from the caret, as the repeat in the search test shows;
    // clearing this makes it begin at the top.
    TextSearchState().SearchContinueFromCaret = false;
    EXPECT_EQ(RunTextSearch(true, false, frame.smEditor), 2);
    EXPECT_EQ(frame.smEditor->text(), QStringLiteral("select b from tab\nwhere b = 1"));

    // Selected text only: the occurrences outside the selection stay.
    frame.smEditor->setText(QStringLiteral("x x x x"));
    // Columns 2 to 5 hold the two middle x. Replacing the first one with "yy" moves the second
    // from column 4 to 5, so a run from front to back has to move the end of its range along, or
    // it would miss that x.
    frame.smEditor->setSelection(0, 2, 0, 5);
    TextSearchState().SearchText = QStringLiteral("x");
    TextSearchState().ReplaceText = QStringLiteral("yy");
    TextSearchState().SearchSelectionOnly = true;
    EXPECT_EQ(RunTextSearch(true, false, frame.smEditor), 2);
    EXPECT_EQ(frame.smEditor->text(), QStringLiteral("x yy yy x"));
}

// Covers the three ways a history is filled: by AddToHistory, by the dialog's setters and by OK
// through the shared state.
TEST_F(EditorTest, HistoriesHoldTenEntriesWithoutRepeats) {
    TTextReplaceDialog dlg;
    QStringList entered;
    for (int i = 1; i <= 12; ++i)
        AddToHistory(*dlg.cbSearchText, QStringLiteral("text %1").arg(i));
    // Twelve entries leave 12 down to 3, newest first. "text 5" is among them, so it moves to the
    // top instead of being added twice, and the empty text is not taken: the list ends as 5, 12,
    // 11 and so on, still ten long.
    AddToHistory(*dlg.cbSearchText, QStringLiteral("text 5"));
    AddToHistory(*dlg.cbSearchText, QString());
    // The dialog hands a history over as one string with CR LF between the entries; the setter
    // below takes the same form.
    const QStringList history = dlg.SearchTextHistory().split(QStringLiteral("\r\n"));
    ASSERT_EQ(history.size(), kSearchHistorySize);
    EXPECT_EQ(history.first(), QStringLiteral("text 5"));
    EXPECT_EQ(history.count(QStringLiteral("text 5")), 1);
    EXPECT_EQ(history.at(1), QStringLiteral("text 12"));

    dlg.SetReplaceTextHistory(QStringLiteral("a\r\nb"));
    EXPECT_EQ(dlg.ReplaceTextHistory(), QStringLiteral("a\r\nb"));

    // Through the state: OK puts the text on top of the state's history.
    TTextEditorFrame frame;
    frame.smEditor->setText(QStringLiteral("abc"));
    TextSearchState().SearchTextHistory = {QStringLiteral("abc"), QStringLiteral("xyz")};
    // "xyz" does not occur in the editor, so this also shows that OK records a text whether or not
    // it is found.
    auto answered = AnswerSearch(QStringLiteral("xyz"), false);
    frame.tbSearch->trigger();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(TextSearchState().SearchTextHistory,
              QStringList({QStringLiteral("xyz"), QStringLiteral("abc")}));
}

// The dialog's "c" does occur in "abc", so a search run in spite of Esc would show up as a
// selection, and a text stored too early would replace the "b" in the state.
TEST_F(EditorTest, CancelledSearchChangesNothing) {
    TTextEditorFrame frame;
    frame.smEditor->setText(QStringLiteral("abc"));
    TextSearchState().SearchText = QStringLiteral("b");
    auto answered = AnswerNextModal([](QWidget* w) {
        qobject_cast<TTextSearchDialog*>(w)->cbSearchText->setCurrentText(QStringLiteral("c"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    frame.tbSearch->trigger();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(TextSearchState().SearchText, QStringLiteral("b"));
    EXPECT_FALSE(frame.smEditor->hasSelectedText());
}

TEST_F(EditorTest, CompletionOffersTheDialectsWordsForThePrefix) {
    TSqlEditorFrm frame;
    testing::ActivateWindow(frame);
    frame.smEditor->setText(QStringLiteral("SELECT * FR"));
    // Column 11 is the end of the text, right behind the prefix "FR".
    frame.smEditor->setCursorPosition(0, 11);
    frame.smEditor->setFocus();
    QTest::keyClick(frame.smEditor, Qt::Key_Space, Qt::ControlModifier);
    // On an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(frame.scp.AssignedList.isEmpty());
    for (const QString& item : frame.scp.AssignedList)
        EXPECT_TRUE(item.startsWith(QLatin1String("FR"), Qt::CaseInsensitive))
            << item.toStdString();
    EXPECT_TRUE(frame.scp.AssignedList.contains(QStringLiteral("FROM?203")));
    // Takes the place of picking the word in the list; the signal carries the bare word without
    // the "?" suffix of the list entry. The word must replace the typed prefix, as plain insertion
    // would give "FRFROM".
    emit frame.smEditor->userListActivated(1, QStringLiteral("FROM"));
    EXPECT_EQ(frame.smEditor->text(), QStringLiteral("SELECT * FROM"));
}

// Runs one save that works, then an open and a save that fail. Each file dialog takes one queued
// answer, so an answer is pushed right before its trigger.
TEST_F(EditorTest, FilesThatCannotBeOpenedOrSavedShowOneErrorBox) {
    QTemporaryDir dir;
    TTextEditorFrame frame;
    frame.smEditor->setText(QStringLiteral("line one   \nline two"));
    prompter.fileAnswers.push_back(FileChoice{dir.filePath(QStringLiteral("out.txt")), 1});
    frame.tbSave->trigger();
    QFile saved(dir.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Saving drops the blanks at the line's end and closes the last line with a line break. The
    // file is read without text mode, so the line ends are compared byte for byte.
    EXPECT_EQ(saved.readAll(), QByteArray("line one\nline two\n"));

    prompter.fileAnswers.push_back(FileChoice{dir.filePath(QStringLiteral("missing.txt")), 1});
    frame.tbOpen->trigger();
    // The folder does not exist, so the file cannot be created.
    prompter.fileAnswers.push_back(FileChoice{dir.filePath(QStringLiteral("no/such/dir.txt")), 1});
    frame.tbSave->trigger();
    const QStringList errors = prompter.Texts(PromptKind::Error);
    // Exactly two: one box for each failure and none for the save that worked.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.at(0).contains(QLatin1String("missing.txt")));
    EXPECT_TRUE(errors.at(1).contains(QLatin1String("dir.txt")));
    // The editor keeps its text, blanks included: saving trims only what is written, and the
    // failed open does not clear it.
    EXPECT_EQ(frame.smEditor->text(), QStringLiteral("line one   \nline two"));
}

TEST_F(EditorTest, SqlFrameHighlightsByDialect) {
    TSqlEditorFrm frame;
    frame.resize(760, 320);
    frame.smEditor->setText(QStringLiteral(
        "-- totals per customer\nSELECT c.name, COUNT(*) AS orders, NVL(SUM(o.total), 0)\n"
        "FROM customers c JOIN orders o ON o.customer_id = c.id\n"
        "WHERE o.placed >= DATE '2024-01-01' AND c.name LIKE 'A%'\n"
        "GROUP BY c.name;\nEXCEPTION WHEN NO_DATA_FOUND THEN NULL;"));
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsPostgreSQL;
    tools.SetSQLDialect(c);
    testing::Screenshot(&frame, QStringLiteral("sql-frame-postgresql"));
    // The frame is not touched between the two dialects, so the new words have to reach its lexer
    // through the tools.
    c.ConnectionType = TDataSourceType::dsOracle;
    tools.SetSQLDialect(c);
    testing::Screenshot(&frame, QStringLiteral("sql-frame-oracle"));
    // The editor takes the new dialect's words.
    EXPECT_NE(QByteArray(frame.smEditor->lexer()->keywords(8)).indexOf("no_data_found"), -1);
}

// --- Run Script --------------------------------------------------------

class RunScriptTest : public EditorTest, public ::testing::WithParamInterface<unitest::Backend> {
  protected:
    // target_ stays empty when the backend is not available. Each test therefore begins with the
    // skip macro, before anything reads target_.
    void SetUp() override {
        EditorTest::SetUp();
        target_ = unitest::TestTarget(GetParam(), dir_);
        // Opening through the test settings creates the SQLite file.
        if (target_)
            unitest::ReadRows(*target_, QStringLiteral("SELECT 1"));
    }

    // Fills the whole Connection anew from the target, so a test that changes a field must do so
    // after this call. It needs a target_ that is set.
    TSqlEditorFrm& Frame(const QString& separator) {
        frame_.Connection = unitest::WriterConnection(GetParam(), *target_);
        frame_.Connection.SQL_SEPARATOR = separator;
        frame_.resize(760, 420);
        return frame_;
    }

    // Returns status and statement text per record, in the order the statements were logged.
    std::vector<std::pair<int, QString>> Rows() const {
        std::vector<std::pair<int, QString>> rows;
        const TMemTable& md = *frame_.LogPanel->md;
        for (int r = 0; r < md.RecordCount(); ++r)
            rows.emplace_back(md.Value(r, TSqlLogFrame::fStatus).toInt(),
                              md.Value(r, TSqlLogFrame::fSQL).toString());
        return rows;
    }
    QString Message(int row) const {
        return frame_.LogPanel->md->Value(row, TSqlLogFrame::fMessage).toString();
    }

    // Declared first and so destroyed last: the folder goes away after the frame and the target
    // that use files in it.
    QTemporaryDir dir_;
    std::optional<unitest::Target> target_;
    TSqlEditorFrm frame_;
};

TEST_P(RunScriptTest, StatementsSplitAtTheSeparatorEachLogOneRow) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    TSqlEditorFrm& frame = Frame(QStringLiteral("GO"));
    // Eleven lines give five statements. "  go  " counts as a separator, the GO right after it
    // closes an empty statement that logs nothing, and the last INSERT spans two lines and runs
    // without a GO behind it.
    frame.SetLines({QStringLiteral("DROP TABLE IF EXISTS u2_script"), QStringLiteral("GO"),
                    QStringLiteral("CREATE TABLE u2_script (a INTEGER, note VARCHAR(200))"),
                    QStringLiteral("  go  "), QStringLiteral("GO"),
                    QStringLiteral("INSERT INTO u2_script VALUES (1, '<CommonDocumentsDir>')"),
                    QStringLiteral("GO"), QStringLiteral("UPDATE u2_script SET nothere = 1"),
                    QStringLiteral("GO"), QStringLiteral("INSERT INTO u2_script VALUES (2,"),
                    QStringLiteral("  '<CommonDocumentsDir>/x')")});
    frame.tbRunClick();
    EXPECT_TRUE(frame.tbShowLog->isChecked());
    EXPECT_FALSE(frame.LogPanel->isHidden());
    testing::Screenshot(&frame, QStringLiteral("sql-frame-run-%1").arg(target_->kind.toLower()));

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(rows[i].first, TSqlLogFrame::StatusOK) << i << " " << Message(i).toStdString();
    // The UPDATE names a column that does not exist. The row after it is OK, so the run went on.
    EXPECT_EQ(rows[3].first, TSqlLogFrame::StatusError);
    EXPECT_FALSE(Message(3).isEmpty());
    EXPECT_EQ(Message(0), QStringLiteral("OK"));
    for (const auto& row : rows)
        for (const QString& line : row.second.split(QLatin1Char('\n')))
            EXPECT_NE(line.trimmed().toUpper(), QStringLiteral("GO"));
    // The log shows the statement as it was run, with the macro already replaced.
    EXPECT_FALSE(rows[2].second.contains(QLatin1String("<CommonDocumentsDir>")));
    EXPECT_FALSE(rows[4].second.contains(QLatin1String("<CommonDocumentsDir>")));
    // The 2 was inserted after the failed UPDATE, so that failure neither undid nor blocked its
    // neighbours.
    EXPECT_EQ(unitest::ReadRows(*target_, "SELECT a FROM u2_script ORDER BY a"), "1\n2");
    EXPECT_TRUE(frame.LogPanel->seLog->text().startsWith(
        QStringLiteral("DROP TABLE IF EXISTS u2_script\nOK\nCREATE TABLE")));
}

TEST_P(RunScriptTest, ALowerCaseSeparatorNeverMatchesSoTheTextRunsAsOne) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    // Only the line is upper-cased before the comparison: "go" becomes "GO", which differs from
    // the stored "go".
    TSqlEditorFrm& frame = Frame(QStringLiteral("go"));
    frame.SetLines({QStringLiteral("SELECT 1"), QStringLiteral("go"), QStringLiteral("SELECT 2")});
    frame.tbRunClick();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second, QStringLiteral("SELECT 1\ngo\nSELECT 2"));
}

TEST_P(RunScriptTest, AConnectionThatFailsIsLoggedPerStatement) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    TSqlEditorFrm& frame = Frame(QStringLiteral("GO"));
    // The missing folder makes SQLite fail and the port makes PostgreSQL fail, so the same test
    // serves both backends.
    frame.Connection.Database = dir_.filePath(QStringLiteral("no/such/folder/x.db"));
    frame.Connection.Port = 1;
    frame.SetLines({QStringLiteral("SELECT 1"), QStringLiteral("GO"), QStringLiteral("SELECT 2")});
    frame.tbRunClick();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, TSqlLogFrame::StatusError);
    EXPECT_EQ(rows[1].first, TSqlLogFrame::StatusError);
    // The reason of the first attempt is kept and logged again for the second statement, with no
    // new attempt to connect.
    EXPECT_EQ(Message(0), Message(1));
}

// Every TEST_P above runs once for each backend listed here.
INSTANTIATE_TEST_SUITE_P(Targets, RunScriptTest,
                         ::testing::Values(unitest::Backend::SQLite, unitest::Backend::PostgreSql),
                         unitest::BackendName);

TEST_F(EditorTest, LogFrameKeepsRowsAndClearsThem) {
    TSqlLogFrame log;
    log.resize(600, 200);
    log.SetSQL(QStringLiteral("  SELECT 1  "));
    // SetMessage completes the row that the last SetSQL began, so the calls come in pairs.
    log.SetMessage(QStringLiteral("OK"), TSqlLogFrame::StatusOK);
    log.SetSQL(QStringLiteral("SELECT x"));
    log.SetMessage(QStringLiteral("no such column: x"), TSqlLogFrame::StatusError);
    ASSERT_EQ(log.md->RecordCount(), 2);
    EXPECT_EQ(log.md->Value(0, TSqlLogFrame::fN).toInt(), 1);
    EXPECT_EQ(log.md->Value(1, TSqlLogFrame::fN).toInt(), 2);
    EXPECT_EQ(log.md->Value(1, TSqlLogFrame::fStatus).toInt(), 2);
    EXPECT_GE(log.md->Value(1, TSqlLogFrame::fTimeTaken).toDouble(), 0.0);
    // The editor gets the statement trimmed, each message on the line below it.
    EXPECT_EQ(log.seLog->text(), QStringLiteral("SELECT 1\nOK\nSELECT x\nno such column: x"));
    testing::Screenshot(&log, QStringLiteral("sql-log-frame"));
    // The log editor searches on F3 like every editor.
    testing::ActivateWindow(log);
    // The editor lies on the second tab and can take the focus, which its F3 shortcut needs, only
    // once that tab is current.
    log.pc->setCurrentWidget(log.seLog);
    log.seLog->setFocus();
    TextSearchState().SearchText = QStringLiteral("select");
    QTest::keyClick(log.seLog, Qt::Key_F3);
    EXPECT_EQ(log.seLog->selectedText(), QStringLiteral("SELECT"));

    // From record 1 the search begins at record 2, whose message matches without regard to case.
    log.md->First();
    prompter.inputAnswers.push_back(QStringLiteral("NO SUCH"));
    log.FindInGrid();
    EXPECT_EQ(log.md->RecNo(), 2);
    log.Clear();
    EXPECT_EQ(log.md->RecordCount(), 0);
    EXPECT_TRUE(log.seLog->text().isEmpty());
}

}  // namespace
}  // namespace kestrava::shell
