/*
 * Drives the two options dialogs with real clicks and key presses and checks what lands in the
 * bound builder, generator and layout structs. The fixture points the options store at a fresh
 * temporary folder, so reading and saving "options.ini" happens there instead of beside the
 * program. Dialogs run either modally through Execute, with an answer armed beforehand by
 * AnswerNextModal, or directly after Bind and ActivateWindow. Expected values come from copies of
 * Bound, a pair of settings that differ from the defaults, so a dialog that shows or writes back
 * defaults by mistake fails the comparison.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <tuple>
#include <vector>

#include "platform/registry/registry.h"
#include "uitesting/active_window.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/querybuilder/options/aqb_options_frm.h"
#include "widgets/querybuilder/options/sql_builder_options_frm.h"

namespace kestrava::shell {
namespace {

using testing::AnswerNextModal;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

// On the left, where a check box has its indicator whatever its width.
void Click(QWidget* w) {
    // The click goes 8 pixels in from the left edge at half height. The centre of a wide check box
    // could lie past its text, where a click does not toggle it.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}

// Class and text of each widget, for a failing comparison of chains.
std::string Describe(const std::vector<QWidget*>& widgets) {
    // Widgets are told apart by class and text alone, so two spin boxes showing the same number
    // look equal here. A swap of such a pair in the tab order goes unnoticed.
    QStringList out;
    for (QWidget* w : widgets) {
        // A class without a "text" property yields an invalid variant, which becomes an empty
        // string, so the line holds just the class name.
        QString text = w->property("text").toString();
        out << QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), text);
    }
    return out.join(QStringLiteral("\n")).toStdString();
}

// Presses Tab from the focused widget and lists where the focus goes,
// until it comes back to where it started.
std::vector<QWidget*> TabChain(QWidget& window) {
    // The starting widget is not part of the result. A widget must have the focus before the call,
    // so callers activate the window first.
    std::vector<QWidget*> chain;
    QWidget* start = QApplication::focusWidget();
    // The bound of 100 ends the loop when the focus settles into a cycle that never passes the
    // start again.
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == start || !window.isAncestorOf(now))
            break;
        chain.push_back(now);
    }
    return chain;
}

// A builder and a generator with settings away from the defaults, as a
// window holds them after some use.
struct Bound {
    TQueryBuilderOptions builder;
    TSQLGeneratorOptions generator;
    Bound() {
        // Index 2 is the last link style, which leaves room for one step up by key in a later
        // test.
        builder.Common.LinkPainter = 2;
        builder.Common.ShowTreePane = true;
        builder.MetadataTreePane.GroupingType = 3;
        builder.TreePane.UnionsCaption = QStringLiteral("Parts");
        generator.MainQuery.OrderItemNewLine = true;
        // 2 means a line break after top-most operators but not after the rest. Ticking the second
        // box turns it into 3.
        generator.MainQuery.WhereNewLine = 2;
        generator.Subqueries.GlobalIndent = 4;
        // This setting has no key in the options file. It shows that OK leaves alone what the
        // dialogs do not edit, and that a save does not carry it over.
        generator.QuoteAllIdentifiers = true;
        generator.ParenthesizeSingleCriterion = true;
    }
};

// Gives each test its own program folder and a prompter that records messages instead of showing
// them. The folder override is a global of the options store, so it has to be reset after each
// test.
class QueryBuilderOptionsDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unusable folder.
        ASSERT_TRUE(dir.isValid());
        SetQueryBuilderOptionsHostFolder(dir.path());
    }
    void TearDown() override {
        // An empty folder name switches the override off, and the store falls back to the folder
        // of the host program.
        SetQueryBuilderOptionsHostFolder(QString());
        registry::Registry reg(registry::RootKey::CurrentUser);
        reg.DeleteKey(QStringLiteral("SOFTWARE\\Varnhold"));
    }
    // Has to name the same path as the store builds from the override, since tests both write this
    // file and look for its name in messages.
    QString HostFile() const { return dir.filePath(QStringLiteral("options.ini")); }

    QTemporaryDir dir;
    RecordingPrompter prompter;
};

TEST_F(QueryBuilderOptionsDialogs, WithoutAFileTheControlsShowTheDefaults) {
    // The temporary folder is writable but empty, so the store finds no file to read and does not
    // turn to the user's file either.
    TfmAQBOptions dlg;
    EXPECT_EQ(dlg.ControlsOptions(), TQueryBuilderStoredOptions{});
    // The text stands at index 1 of the link styles, and the grouping below at index 6, so these
    // lines check the item order along with the defaults.
    EXPECT_EQ(dlg.cmbLinkPainter->currentText(), QStringLiteral("MS Access style"));
    EXPECT_EQ(dlg.cmbGroupingType->currentText(),
              QStringLiteral("Group by Database, Schema, Object Type"));
    EXPECT_EQ(dlg.edFieldsCaption->text(), QStringLiteral("Expressions"));
    EXPECT_EQ(dlg.seRightMargin->value(), 80);
    EXPECT_EQ(dlg.PageControl->currentIndex(), 0);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Query Builder Options"));
}

TEST_F(QueryBuilderOptionsDialogs, OkWithoutChangesKeepsWordWrapAndMargin) {
    // A file with other values must not leak into a bound builder.
    QFile file(HostFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Builder]\nWordWrap=1\nRightMargin=100\n[Common]\nLinkPainter=0\n");
    file.close();
    // 0 stands for word wrap off, 57 is a margin that is neither the default nor the file's 100,
    // and 80 equals the default.
    for (int margin : {0, 57, 80}) {
        SCOPED_TRACE(margin);
        Bound bound;
        bound.generator.RightMargin = margin;
        // Copied after the margin is set, so the comparison at the end covers the margin too.
        const Bound before = bound;
        // Armed before Execute, because Execute does not return until the dialog is closed.
        auto answered = AnswerNextModal([](QWidget* w) {
            auto* dlg = qobject_cast<TfmAQBOptions*>(w);
            ASSERT_NE(dlg, nullptr);
            // Nothing has been copied yet in this dialog, so there is no layout to paste.
            EXPECT_FALSE(dlg->btnPasteLayout[0]->isEnabled());
            Click(dlg->OKBtn);
        });
        EXPECT_TRUE(TfmAQBOptions::Execute(bound.builder, bound.generator));
        // Without this check the test could pass although the answering function never ran.
        EXPECT_TRUE(*answered);
        EXPECT_EQ(bound.builder, before.builder);
        EXPECT_EQ(bound.generator, before.generator);
    }
}

TEST_F(QueryBuilderOptionsDialogs, CancelChangesNothing) {
    Bound bound;
    const Bound before = bound;
    auto answered = AnswerNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<TfmAQBOptions*>(w);
        ASSERT_NE(dlg, nullptr);
        // The page is brought to the front before its box is clicked, as a mouse event needs a
        // visible target.
        dlg->PageControl->setCurrentIndex(0);
        Click(dlg->cbAllowSleepMode);
        dlg->PageControl->setCurrentIndex(3);
        dlg->edObjectsCaption->setText(QStringLiteral("Tables"));
        dlg->PageControl->setCurrentIndex(4);
        Click(dlg->cbWordWrap);
        // A layout changed through its own dialog is dropped with the rest.
        auto sub = AnswerNextModal([](QWidget* s) {
            auto* layout = qobject_cast<TfmSQLBuilderOptions*>(s);
            ASSERT_NE(layout, nullptr);
            Click(layout->cbSelectItemNewLine);
            Click(layout->OKBtn);
        });
        // The click returns after the nested dialog has closed. That is why its answer is armed
        // above and can be checked on the next line.
        Click(dlg->btnLayoutOptions[TfmAQBOptions::lrMain]);
        EXPECT_TRUE(*sub);
        // Escape is sent once the layout dialog is gone, so it rejects the outer dialog together
        // with the layout already accepted inside it.
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_FALSE(TfmAQBOptions::Execute(bound.builder, bound.generator));
    EXPECT_TRUE(*answered);
    EXPECT_EQ(bound.builder, before.builder);
    EXPECT_EQ(bound.generator, before.generator);
}

TEST_F(QueryBuilderOptionsDialogs, ClicksAndKeysSetTheBuilderAndGenerator) {
    Bound bound;
    {
        TfmAQBOptions dlg;
        // Bind hands over pointers that OK writes through, so the bound structs must outlive the
        // dialog. The inner block ends the dialog's life first.
        dlg.Bind(&bound.builder, &bound.generator);
        testing::ActivateWindow(dlg);
        // Word wrap off: the margin box is disabled and the generator
        // gets margin 0.
        dlg.PageControl->setCurrentIndex(4);
        Click(dlg.cbWordWrap);
        EXPECT_FALSE(dlg.cbWordWrap->isChecked());
        EXPECT_FALSE(dlg.seRightMargin->isEnabled());
        // The link style by keys.
        dlg.PageControl->setCurrentIndex(1);
        dlg.cmbLinkPainter->setFocus();
        // One step up from the bound index 2 gives 1.
        QTest::keyClick(dlg.cmbLinkPainter, Qt::Key_Up);
        EXPECT_EQ(dlg.cmbLinkPainter->currentIndex(), 1);
        dlg.PageControl->setCurrentIndex(3);
        dlg.edUnionsCaption->setFocus();
        // Selecting first makes the typed text replace "Parts" instead of joining it.
        dlg.edUnionsCaption->selectAll();
        QTest::keyClicks(dlg.edUnionsCaption, QStringLiteral("Union parts"));
        // Return in the line edit reaches the default button, so it accepts the dialog just as a
        // click on OK would.
        QTest::keyClick(dlg.edUnionsCaption, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(bound.generator.RightMargin, 0);
    EXPECT_EQ(bound.builder.Common.LinkPainter, 1);
    EXPECT_EQ(bound.builder.TreePane.UnionsCaption, QStringLiteral("Union parts"));
    EXPECT_TRUE(bound.generator.QuoteAllIdentifiers);

    {
        // A second dialog on the same structs starts from what the first one wrote, in particular
        // margin 0.
        TfmAQBOptions dlg;
        dlg.Bind(&bound.builder, &bound.generator);
        testing::ActivateWindow(dlg);
        dlg.PageControl->setCurrentIndex(4);
        // Off came from the generator; switching it on offers the stored
        // margin, and a typed one wins.
        EXPECT_FALSE(dlg.cbWordWrap->isChecked());
        Click(dlg.cbWordWrap);
        EXPECT_TRUE(dlg.seRightMargin->isEnabled());
        // The generator's 0 carries no usable margin. With no options file in the folder, the
        // stored margin is the default 80.
        EXPECT_EQ(dlg.seRightMargin->value(), 80);
        dlg.seRightMargin->setFocus();
        dlg.seRightMargin->selectAll();
        QTest::keyClicks(dlg.seRightMargin, QStringLiteral("95"));

        // Copy the main layout, edit the main layout, paste the copy into
        // the derived one.
        Click(dlg.btnCopyLayout[TfmAQBOptions::lrMain]);
        // One copy enables paste for all layouts, including the one it was taken from.
        for (QPushButton* paste : dlg.btnPasteLayout)
            EXPECT_TRUE(paste->isEnabled());
        Click(dlg.btnPasteLayout[TfmAQBOptions::lrDerived]);
        auto sub = AnswerNextModal([](QWidget* s) {
            auto* layout = qobject_cast<TfmSQLBuilderOptions*>(s);
            ASSERT_NE(layout, nullptr);
            // WHERE 2 loads as top-most only.
            EXPECT_TRUE(layout->cbWhereTopMost->isChecked());
            EXPECT_FALSE(layout->cbWhereRest->isChecked());
            // Top-most is ticked already, so ticking the rest as well takes WhereNewLine from 2 to
            // 3.
            Click(layout->cbWhereRest);
            Click(layout->cbFromObjectNewLine);
            QTest::keyClick(layout, Qt::Key_Return);
        });
        Click(dlg.btnLayoutOptions[TfmAQBOptions::lrMain]);
        EXPECT_TRUE(*sub);
        Click(dlg.OKBtn);
    }
    EXPECT_EQ(bound.generator.RightMargin, 95);
    EXPECT_EQ(bound.generator.MainQuery.WhereNewLine, 3);
    EXPECT_TRUE(bound.generator.MainQuery.FromObjectNewLine);
    EXPECT_TRUE(bound.generator.MainQuery.OrderItemNewLine);
    // A new Bound holds the main layout as it was when copied, with WhereNewLine 2. The derived
    // layout must equal that and not the edited main layout with 3.
    TStatementLayout copied = Bound().generator.MainQuery;
    EXPECT_EQ(bound.generator.DerivedQueries, copied);
}

TEST_F(QueryBuilderOptionsDialogs, SaveDefaultsThenANewDialogReadsThemBack) {
    Bound bound;
    {
        TfmAQBOptions dlg;
        dlg.Bind(&bound.builder, &bound.generator);
        testing::ActivateWindow(dlg);
        dlg.PageControl->setCurrentIndex(2);
        Click(dlg.cbShowSystemViews);
        Click(dlg.btnSaveDefaults);
        // A fatal check, because the next line indexes the first message and must not run on an
        // empty list.
        ASSERT_EQ(prompter.Texts(PromptKind::Information).size(), 1);
        EXPECT_TRUE(prompter.Texts(PromptKind::Information)[0].contains(HostFile()));
        // Saving is no OK: the dialog stays, the builder is untouched.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_FALSE(bound.builder.MetadataTreePane.ShowSystemViews);
        QTest::keyClick(&dlg, Qt::Key_Escape);
    }
    // Both start at their defaults, so a difference from the defaults can come only from the file.
    TQueryBuilderOptions builder;
    TSQLGeneratorOptions generator;
    ApplyStoredQueryBuilderOptions(builder, generator);
    Bound expected;
    expected.builder.MetadataTreePane.ShowSystemViews = true;
    EXPECT_EQ(builder, expected.builder);
    // The order-list line breaks are not stored.
    expected.generator.MainQuery.OrderItemNewLine = false;
    // QuoteAllIdentifiers has no key either, so the new generator keeps its own false although the
    // bound one held true.
    expected.generator.QuoteAllIdentifiers = false;
    EXPECT_EQ(generator, expected.generator);
    TfmAQBOptions fresh;
    // Index 3 is "Group by Database, Schema", the value set in Bound.
    EXPECT_EQ(fresh.cmbGroupingType->currentIndex(), 3);
    EXPECT_TRUE(fresh.cbShowSystemViews->isChecked());

    // A program folder that cannot take the file: the user's file, and the
    // message says so.
    SetQueryBuilderOptionsHostFolder(dir.filePath(QStringLiteral("missing")));
    TfmAQBOptions dlg;
    // Holds as long as no user's file exists, since the store would otherwise read it here.
    EXPECT_EQ(dlg.ControlsOptions(), TQueryBuilderStoredOptions{});
    const TOptionsSaveResult saved = dlg.SaveDefaults();
    EXPECT_TRUE(saved.ForUser);
    // The prompter belongs to the fixture and still holds the first message, so this one is the
    // second, at index 1.
    ASSERT_EQ(prompter.Texts(PromptKind::Information).size(), 2);
    EXPECT_TRUE(prompter.Texts(PromptKind::Information)[1].contains(saved.FileName));
    EXPECT_TRUE(
        prompter.Texts(PromptKind::Information)[1].contains(QStringLiteral("for you alone")));
    // This file lies outside the temporary folder and would survive the test. Left in place, it
    // would supply the values where the defaults are expected on the next run.
    QFile::remove(saved.FileName);
}

TEST_F(QueryBuilderOptionsDialogs, WhereAndHavingBoxesFollowEachOther) {
    // The new-line values as loaded (top-most, rest) and as written back.
    struct Case {
        int value;
        bool topMost;
        bool rest;
        int writtenBack;
    };
    // 1 and 2 both load as top-most only and come back as 2, so 1 is not kept. 4 lies outside the
    // known values, loads as no line breaks and comes back as 0.
    const Case cases[] = {{0, false, false, 0},
                          {1, true, false, 2},
                          {2, true, false, 2},
                          {3, true, true, 3},
                          {4, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TStatementLayout layout;
        layout.WhereNewLine = c.value;
        layout.HavingNewLine = c.value;
        TfmSQLBuilderOptions dlg(layout);
        // WHERE and HAVING have the same three controls, so one set of checks runs over both
        // groups.
        for (auto [top, rest, indent] :
             {std::tuple{dlg.cbWhereTopMost, dlg.cbWhereRest, dlg.seWhereIndent},
              std::tuple{dlg.cbHavingTopMost, dlg.cbHavingRest, dlg.seHavingIndent}}) {
            EXPECT_EQ(top->isChecked(), c.topMost);
            EXPECT_EQ(rest->isChecked(), c.rest);
            // The boxes form a chain: top-most enables the rest, and the rest enables the indent.
            EXPECT_EQ(rest->isEnabled(), c.topMost);
            EXPECT_EQ(indent->isEnabled(), c.rest);
        }
        // Read straight from the controls without a click, so this is the plain round trip of
        // loading and writing back.
        EXPECT_EQ(dlg.ControlsLayout().WhereNewLine, c.writtenBack);
        EXPECT_EQ(dlg.ControlsLayout().HavingNewLine, c.writtenBack);
    }

    // A default layout starts with both boxes ticked in each group. WHERE is not clicked below and
    // therefore still gives 3 at the end.
    TStatementLayout layout;
    TfmSQLBuilderOptions dlg(layout);
    testing::ActivateWindow(dlg);
    // Unticking top-most unticks rest and disables both dependants.
    Click(dlg.cbHavingTopMost);
    EXPECT_FALSE(dlg.cbHavingRest->isChecked());
    EXPECT_FALSE(dlg.cbHavingRest->isEnabled());
    EXPECT_FALSE(dlg.seHavingIndent->isEnabled());
    // Ticking top-most again enables the second box but does not bring its tick back, so HAVING
    // ends at 2 instead of 3.
    Click(dlg.cbHavingTopMost);
    EXPECT_TRUE(dlg.cbHavingRest->isEnabled());
    EXPECT_FALSE(dlg.cbHavingRest->isChecked());
    dlg.seWhereIndent->setFocus();
    dlg.seWhereIndent->selectAll();
    QTest::keyClicks(dlg.seWhereIndent, QStringLiteral("5"));
    // OK writes into the layout passed to the constructor, which the checks below read, so that
    // layout must outlive the dialog.
    Click(dlg.OKBtn);
    EXPECT_EQ(layout.HavingNewLine, 2);
    EXPECT_EQ(layout.WhereNewLine, 3);
    EXPECT_EQ(layout.WhereIndent, 5);
}

TEST_F(QueryBuilderOptionsDialogs, TabOrderAndScreenshots) {
    TStatementLayout layout;
    {
        TfmSQLBuilderOptions dlg(layout);
        testing::ActivateWindow(dlg);
        EXPECT_EQ(QApplication::focusWidget(), dlg.cbMainPartNewLine);
        // The box with the first focus is missing here because TabChain leaves out its starting
        // widget. A control added to the dialog has to be added at its place in this list.
        const std::vector<QWidget*> expected = {dlg.cbKeywordsNewLine,
                                                dlg.sePartIndent,
                                                dlg.seGlobalIndent,
                                                dlg.cbSelectItemNewLine,
                                                dlg.cbFromObjectNewLine,
                                                dlg.cbFromJoinNewLine,
                                                dlg.cbGroupItemNewLine,
                                                dlg.cbOrderItemNewLine,
                                                dlg.cbWhereTopMost,
                                                dlg.cbWhereRest,
                                                dlg.seWhereIndent,
                                                dlg.cbHavingTopMost,
                                                dlg.cbHavingRest,
                                                dlg.seHavingIndent,
                                                dlg.OKBtn,
                                                dlg.CancelBtn};
        EXPECT_EQ(Describe(TabChain(dlg)), Describe(expected));
        Screenshot(&dlg, QStringLiteral("sql-builder-options"));
        // Taken before any resize, so the wide picture grows from the size the dialog chooses
        // itself.
        const QSize natural = dlg.size();
        dlg.resize(natural.width() + 200, natural.height() + 120);
        Screenshot(&dlg, QStringLiteral("sql-builder-options-wide"));
        // Asks for far less than the controls need, so the dialog has to stop at its minimum size.
        dlg.resize(10, 10);
        EXPECT_GE(dlg.width(), dlg.minimumSizeHint().width());
        Screenshot(&dlg, QStringLiteral("sql-builder-options-smallest"));
    }

    TfmAQBOptions dlg;
    testing::ActivateWindow(dlg);
    EXPECT_TRUE(dlg.PageControl->isAncestorOf(QApplication::focusWidget()));
    // Focus starts inside the tab widget, on neither of the two boxes listed here. Controls of
    // hidden pages take no part in the chain.
    const std::vector<QWidget*> behaviorChain = {dlg.cbAllowSleepMode,
                                                 dlg.cbParsingErrorOnUnknownObjects,
                                                 dlg.btnSaveDefaults, dlg.OKBtn, dlg.CancelBtn};
    EXPECT_EQ(Describe(TabChain(dlg)), Describe(behaviorChain));
    // Indexed by page number, so there must be a name for each page, in page order. A new page
    // without a name would read past the end.
    const char* names[] = {"behavior", "visual", "metadata-tree", "query-tree", "sql-builder"};
    for (int page = 0; page < dlg.PageControl->count(); ++page) {
        dlg.PageControl->setCurrentIndex(page);
        Screenshot(&dlg, QStringLiteral("aqb-options-%1").arg(QLatin1String(names[page])));
    }
    // The loop leaves the last page in front, so the wide and smallest pictures show the SQL
    // builder page.
    dlg.resize(dlg.width() + 250, dlg.height() + 150);
    Screenshot(&dlg, QStringLiteral("aqb-options-sql-builder-wide"));
    dlg.resize(10, 10);
    Screenshot(&dlg, QStringLiteral("aqb-options-sql-builder-smallest"));
}

}  // namespace
}  // namespace kestrava::shell
