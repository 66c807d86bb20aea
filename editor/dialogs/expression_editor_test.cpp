/*
 * Drives the expression dialog with simulated clicks and keys and checks what its lists, its
 * description boxes and its editor then hold. One test calls the name filter directly with a table
 * of patterns. The others share a fixture that clears the stored placement and shows the dialog
 * until it is the active window, because the key and focus checks need that. Each dialog is a
 * local of its test, so it is gone before the fixture's tool module, on which the editor and its
 * completion depend. Several expected lists are computed from the function catalogue instead of
 * being written out, so they follow changes to it.
 */
#include "editor/dialogs/expression_editor.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <vector>

#include "core/catalogue/function_catalogue.h"
#include "platform/registry/registry.h"
#include "testing/qt_printers.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/tools/dm_tools.h"

// Readable failures.

namespace kestrava::editor {
namespace {

using enum TZubFunctionType;

// Returns a copy in row order, so a caller may sort it without disturbing the widget.
QStringList ListItems(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Gives -1 when no row has exactly this text; of several equal rows the first one counts.
int Row(const QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}

class ExpressionEditorTest : public ::testing::Test {
  protected:
    // A size kept by an earlier test, such as the 900 x 640 of the placement test, would otherwise
    // shape the dialog of the next one.
    void SetUp() override {
        registry::Registry().DeleteKey(QStringLiteral("SOFTWARE\\Varnhold\\ee"));
    }
    // Waits for activation because focus and key events are checked afterwards. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void Show(TExpressionFrm& dlg) {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    // Selects the row in code, without a click. The tests rely on that change alone to refill the
    // function list.
    void ChooseCategory(TExpressionFrm& dlg, const QString& caption) {
        const int row = Row(dlg.lbTypes, caption);
        ASSERT_GE(row, 0) << caption.toStdString();
        dlg.lbTypes->setCurrentRow(row);
    }
    // Double-clicks the function `name` as a user does.
    void DoubleClickFunction(TExpressionFrm& dlg, const QString& name) {
        const int row = Row(dlg.lbFormulas, name);
        // Stops here for an unknown name, since item(-1) would be null in the lines below.
        ASSERT_GE(row, 0) << name.toStdString();
        QListWidgetItem* item = dlg.lbFormulas->item(row);
        // Must come before the rectangle is read: visualItemRect is in viewport coordinates and
        // changes when the list scrolls.
        dlg.lbFormulas->scrollToItem(item);
        const QPoint at = dlg.lbFormulas->visualItemRect(item).center();
        // The single click makes the row current first, as the first half of a user's double click
        // does.
        QTest::mouseClick(dlg.lbFormulas->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dlg.lbFormulas->viewport(), Qt::LeftButton, {}, at);
    }

    // As a fixture member it is built before the test body runs and destroyed after the body's
    // locals, so it outlives the dialog.
    shell::TdmTools tools;
    testing::RecordingPrompter prompter;
};

// The search counts as "*" + search + "*". So "s?b" finds "Sub" in SubString and "sxb" in asxb,
// but not ASB, which has nothing between S and B. Ten "?" ask for at least ten characters:
// UpdateDate has exactly ten, SubString only nine.
TEST(FilterFunctionNamesTest, MatchesTheSearchAnywhereWithWildcardsAndWithoutCase) {
    const QStringList names = {"SubString", "Date", "UpdateDate", "Sum",
                               "ASB",       "asxb", "a.b",        "Chr"};
    struct Case {
        const char* search;
        QStringList expected;
    } cases[] = {
        {"", names},
        {"date", {"Date", "UpdateDate"}},
        {"s?b", {"SubString", "asxb"}},
        {"s*g", {"SubString"}},
        {"u?d", {"UpdateDate"}},
        {".", {"a.b"}},  // no regular expression
        {"(", {}},
        {"??????????", {"UpdateDate"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterFunctionNames(names, QString::fromLatin1(c.search)), c.expected)
            << c.search;
}

TEST_F(ExpressionEditorTest, OffersTheCategoriesOfFunctionTypesInListOrder) {
    TExpressionFrm dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Expression Editor"));
    // A new dialog offers all eleven categories before SetFunctionTypes is called.
    EXPECT_EQ(
        ListItems(dlg.lbTypes),
        QStringList({"All Functions", "String Functions", "Conversion Functions", "FileSystem",
                     "Numeric Functions", "Date Functions", "Miscellaneous Functions",
                     "Math Functions", "Variables", "Templates", "Procedures"}));

    // Without zuftAll the first category shown is the first member in list order.
    dlg.SetFunctionTypes({zuftProcedures, zuftDatetime, zuftString});
    // Procedures is named first in the set above yet comes last here: the order in which a caller
    // names the members has no effect.
    EXPECT_EQ(ListItems(dlg.lbTypes),
              QStringList({"String Functions", "Date Functions", "Procedures"}));
    Show(dlg);
    // The first category is chosen without a click, and its caption and names are already in
    // place.
    EXPECT_EQ(dlg.lbTypes->currentRow(), 0);
    EXPECT_EQ(dlg.lbl->text(), QStringLiteral("String Functions"));
    QStringList strings;
    GetFunctionNames(zuftString, strings);
    EXPECT_EQ(dlg.lb, strings);
    EXPECT_EQ(dlg.lbFormulas->count(), strings.size());
    EXPECT_EQ(Row(dlg.lbFormulas, QStringLiteral("Now")), -1);
}

TEST_F(ExpressionEditorTest, SearchFiltersTheSortedFunctionListAsYouType) {
    TExpressionFrm dlg;
    Show(dlg);
    ASSERT_EQ(dlg.lbl->text(), QStringLiteral("All Functions"));
    QTest::keyClicks(dlg.JvIncSearch, QStringLiteral("date"));
    QStringList expected;
    // The expected names are found by a plain substring search over the catalogue, independent of
    // the wildcard filter under test.
    for (const TZubFunction& f : ZubFunctions()) {
        if (f.Name.contains(QLatin1String("DATE"), Qt::CaseInsensitive))
            expected << f.Name;
    }
    ASSERT_FALSE(expected.isEmpty());
    QStringList shown = ListItems(dlg.lbFormulas);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }));
    // The display order has just been checked, so both lists are brought into one common order and
    // only their contents are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);

    dlg.JvIncSearch->clear();
    QTest::keyClicks(dlg.JvIncSearch, QStringLiteral("s?b"));
    EXPECT_GE(Row(dlg.lbFormulas, QStringLiteral("SubString")), 0);
    // Filtering a list of one name tells whether that name matches: size 1 for a match, 0
    // otherwise.
    for (const QString& name : ListItems(dlg.lbFormulas))
        EXPECT_TRUE(FilterFunctionNames({name}, QStringLiteral("s?b")).size() == 1);

    // A category click applies the search again.
    ChooseCategory(dlg, QStringLiteral("Math Functions"));
    EXPECT_EQ(dlg.lbl->text(), QStringLiteral("Math Functions"));
    // The box still holds "s?b" after the category change. The member lb keeps the whole category,
    // and the visible list is that category filtered.
    EXPECT_EQ(ListItems(dlg.lbFormulas), FilterFunctionNames(dlg.lb, QStringLiteral("s?b")));
}

TEST_F(ExpressionEditorTest, AFunctionShowsItsDescriptionAndExampleATemplateItsCode) {
    TExpressionFrm dlg;
    Show(dlg);
    dlg.lbFormulas->setCurrentRow(Row(dlg.lbFormulas, QStringLiteral("Trim")));
    const TZubFunction& trim = ZubFunctions().at(GetFunctionIndex(QStringLiteral("Trim")));
    EXPECT_EQ(dlg.MDescr->toPlainText(), trim.Description);
    EXPECT_EQ(dlg.Label2->toPlainText(), trim.Example);

    ChooseCategory(dlg, QStringLiteral("Templates"));
    // The description of Trim must not stay behind when the category changes.
    EXPECT_TRUE(dlg.MDescr->toPlainText().isEmpty());
    dlg.lbFormulas->setCurrentRow(Row(dlg.lbFormulas, QStringLiteral("Default Template")));
    // The first line is a title above the code. The double-click test shows that insertion starts
    // only at "begin".
    EXPECT_EQ(dlg.MDescr->toPlainText(),
              QStringLiteral("Basic template\nbegin\n Result:=12\nend;"));
    EXPECT_TRUE(dlg.Label2->toPlainText().isEmpty());
    testing::Screenshot(&dlg, QStringLiteral("expression-editor-template"));
}

TEST_F(ExpressionEditorTest, DoubleClickInsertsByCategoryAtTheCursor) {
    TExpressionFrm dlg;
    Show(dlg);
    dlg.ExEdt->setText(QStringLiteral("Result := X;"));
    // The arguments are line and index of the start, then of the end, counted from 0. "Result := "
    // takes indexes 0 to 9, so the X lies between 10 and 11.
    dlg.ExEdt->setSelection(0, 10, 0, 11);  // the X

    ChooseCategory(dlg, QStringLiteral("String Functions"));
    DoubleClickFunction(dlg, QStringLiteral("Trim"));
    // The insertion replaces the selected X and leaves the semicolon after it.
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("Result := Trim();"));

    dlg.ExEdt->setText(QString());
    ChooseCategory(dlg, QStringLiteral("Templates"));
    DoubleClickFunction(dlg, QStringLiteral("Default Template"));
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("begin\n Result:=12\nend;"));

    // Items of these two categories go in bare, without parentheses.
    for (const char* category : {"Variables", "Procedures"}) {
        dlg.ExEdt->setText(QString());
        ChooseCategory(dlg, QString::fromLatin1(category));
        ASSERT_GT(dlg.lbFormulas->count(), 0);
        // Takes whatever name is listed first, so the test does not depend on particular catalogue
        // entries.
        const QString name = dlg.lbFormulas->item(0)->text();
        DoubleClickFunction(dlg, name);
        EXPECT_EQ(dlg.ExEdt->text(), name) << category;
    }

    // In "All Functions" every name gets its parentheses, a template's too.
    dlg.ExEdt->setText(QString());
    ChooseCategory(dlg, QStringLiteral("All Functions"));
    DoubleClickFunction(dlg, QStringLiteral("Default Template"));
    // The same item inserted its code while "Templates" was chosen: the chosen category decides
    // the form, not the item.
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("Default Template()"));
}

// A function's arguments go between its parentheses, and the lists stay
// where they are, so that a second double-click at the same place hits.
TEST_F(ExpressionEditorTest, AFieldGoesIntoTheFunctionAndTheLayoutStaysStill) {
    TExpressionFrm dlg;
    dlg.lbVariables->addItems({QStringLiteral("[F1]"), QStringLiteral("[F2]")});
    Show(dlg);
    ChooseCategory(dlg, QStringLiteral("String Functions"));
    dlg.ExEdt->setText(QString());
    // Takes a fresh snapshot at each call, so the same four widgets are compared before and after
    // each step.
    const auto geometries = [&dlg] {
        return std::vector<QRect>{dlg.ExEdtFrame->geometry(), dlg.lbVariables->geometry(),
                                  dlg.lbFormulas->geometry(), dlg.MDescr->geometry()};
    };
    const std::vector<QRect> before = geometries();
    DoubleClickFunction(dlg, QStringLiteral("UpperCase"));
    // The example box must have been filled, or unchanged positions below would prove nothing.
    ASSERT_FALSE(dlg.Label2->toPlainText().isEmpty());
    // Delivers pending layout requests first; a delayed move would otherwise escape the
    // comparison.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(geometries(), before);

    // Computed once and reused for the later double click, which must hit the same row without any
    // new lookup.
    const QRect row = dlg.lbVariables->visualItemRect(dlg.lbVariables->item(1));
    QTest::mouseClick(dlg.lbVariables->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(dlg.lbVariables->viewport(), Qt::LeftButton, {}, row.center());
    // After "UpperCase()" goes in, the cursor stands between the parentheses, so the field lands
    // there.
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("UpperCase([F2])"));
    QTest::mouseClick(dlg.OperatorButtons.at(1), Qt::LeftButton);  // "+"
    QTest::mouseDClick(dlg.lbVariables->viewport(), Qt::LeftButton, {}, row.center());
    // Each insertion leaves the cursor behind its text and still before the closing parenthesis,
    // so "+" and the second [F2] follow the first one.
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("UpperCase([F2]+[F2])"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(geometries(), before);
    testing::Screenshot(&dlg, QStringLiteral("expression-editor-function-and-field"));
}

TEST_F(ExpressionEditorTest, FieldsAndOperatorsInsertTheirText) {
    TExpressionFrm dlg;
    dlg.lbVariables->addItems({QStringLiteral("[CUSTOMER]"), QStringLiteral("[AMOUNT]")});
    Show(dlg);
    // Must hold before the buttons are picked by position; at(12) further down throws on a shorter
    // list.
    ASSERT_EQ(dlg.OperatorButtons.size(), 17u);
    QStringList captions;
    for (const QPushButton* b : dlg.OperatorButtons)
        captions << b->text();
    // The order matters as well as the texts, because these tests find "+" at index 1 and "=" at
    // index 12.
    EXPECT_EQ(captions, QStringList({"-", "+", "*", "/", "**", "%", "Not", "Or", "And", "Xor", "<",
                                     ">", "=", "<=", ">=", "(", ")"}));

    dlg.ExEdt->setText(QString());
    const QRect row = dlg.lbVariables->visualItemRect(dlg.lbVariables->item(1));
    QTest::mouseClick(dlg.lbVariables->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(dlg.lbVariables->viewport(), Qt::LeftButton, {}, row.center());
    QPushButton* equals = dlg.OperatorButtons.at(12);
    QTest::mouseClick(equals, Qt::LeftButton);
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("[AMOUNT]="));
    // The focus returns to the editor after a button click, so the user can go on typing.
    EXPECT_TRUE(dlg.ExEdt->hasFocus());

    // Enter in the field list inserts too, and does not close the dialog.
    dlg.lbVariables->setFocus();
    dlg.lbVariables->setCurrentRow(0);
    QTest::keyClick(dlg.lbVariables, Qt::Key_Return);
    // The editor kept its cursor behind "=" while the focus was in the field list.
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("[AMOUNT]=[CUSTOMER]"));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(ExpressionEditorTest, KeyboardSearchMovesAndInserts) {
    TExpressionFrm dlg;
    Show(dlg);
    ChooseCategory(dlg, QStringLiteral("String Functions"));
    dlg.JvIncSearch->setFocus();
    QTest::keyClicks(dlg.JvIncSearch, QStringLiteral("trim"));
    ASSERT_EQ(ListItems(dlg.lbFormulas), QStringList({"Trim", "TrimLeft", "TrimRight"}));
    // The keys go to the search box, yet the function list moves: the first Down reaches row 0,
    // Trim, and the second row 1, TrimLeft.
    QTest::keyClick(dlg.JvIncSearch, Qt::Key_Down);
    QTest::keyClick(dlg.JvIncSearch, Qt::Key_Down);
    EXPECT_EQ(dlg.lbFormulas->currentItem()->text(), QStringLiteral("TrimLeft"));
    // Moving by key fills the description just as a click does.
    EXPECT_FALSE(dlg.MDescr->toPlainText().isEmpty());
    QTest::keyClick(dlg.JvIncSearch, Qt::Key_Return);
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("TrimLeft()"));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(ExpressionEditorTest, EditorCompletesTheScriptWordsOnCtrlSpaceAndAfterAFullStop) {
    TExpressionFrm dlg;
    Show(dlg);
    dlg.ExEdt->setText(QStringLiteral("Result := SubStr"));
    // Index 16 is the end of the text: ten characters of "Result := " and six of "SubStr".
    dlg.ExEdt->setCursorPosition(0, 16);
    dlg.ExEdt->setFocus();
    QTest::keyClick(dlg.ExEdt, Qt::Key_Space, Qt::ControlModifier);
    // A reference to the live list, so it has to be read before the list is cleared further down.
    const QStringList& shown = dlg.ExEdtFrame->scp.AssignedList;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& item) {
        return item.startsWith(QLatin1String("SubString"));
    }));
    // Scintilla answers nonzero while its completion list is open.
    EXPECT_TRUE(dlg.ExEdt->SendScintilla(QsciScintilla::SCI_AUTOCACTIVE));
    // Closes the completion list and not the dialog. The list must be gone before Return is sent,
    // or Return would accept one of its items.
    QTest::keyClick(dlg.ExEdt, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    // Enter in the editor breaks the line instead of closing the dialog.
    QTest::keyClick(dlg.ExEdt, Qt::Key_Return);
    EXPECT_EQ(dlg.ExEdt->text(), QStringLiteral("Result := SubStr\n"));
    EXPECT_TRUE(dlg.isVisible());

    // Emptied so that a filled list below can only come from the full stop.
    dlg.ExEdtFrame->scp.AssignedList.clear();
    dlg.ExEdt->setText(QString());
    QTest::keyClicks(dlg.ExEdt, QStringLiteral("x."));
    // Polls for up to a minute, as the list need not be ready when the key event returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.ExEdtFrame->scp.AssignedList.isEmpty(); }, 60000));
    // A letter alone opens nothing by itself.
    QTest::keyClick(dlg.ExEdt, Qt::Key_Escape);
    dlg.ExEdtFrame->scp.AssignedList.clear();
    QTest::keyClicks(dlg.ExEdt, QStringLiteral(" a"));
    // An event that must not happen cannot be waited for, so a fixed half second gives a late list
    // time to show up.
    QTest::qWait(500);
    EXPECT_TRUE(dlg.ExEdtFrame->scp.AssignedList.isEmpty());
}

TEST_F(ExpressionEditorTest, KeepsItsPlacementAndSize) {
    {
        // The inner block destroys this dialog before the second one is built, so the size can
        // only come from the stored settings.
        TExpressionFrm dlg;
        Show(dlg);
        dlg.resize(900, 640);
        dlg.move(40, 30);
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    TExpressionFrm again;
    Show(again);
    EXPECT_EQ(again.size(), QSize(900, 640));
    EXPECT_EQ(again.fs().Key(), QStringLiteral("SOFTWARE\\Varnhold\\ee"));
    // Fills the dialog for the picture only; no check follows.
    again.lbVariables->addItems({QStringLiteral("[CUSTOMER]"), QStringLiteral("[AMOUNT]")});
    again.ExEdt->setText(QStringLiteral("Result := Trim([CUSTOMER]) + '-' + [AMOUNT];"));
    testing::Screenshot(&again, QStringLiteral("expression-editor"));
}

}  // namespace
}  // namespace kestrava::editor
