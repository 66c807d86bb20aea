/*
 * Checks the auto mapping at two levels: the matching functions with plain data, and the dialog
 * through real mouse and key events. The helpers turn short literal lists into field definitions,
 * so the expected rows can be read next to their input. The dialog tests share a fixture that
 * clears the stored settings first, because each dialog closed through done() writes them. Results
 * are mostly read from the dataset behind the grid, and modal runs are answered by a handler that
 * must be installed before the dialog opens.
 */
#include "editor/dialogs/auto_map_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "platform/registry/registry.h"
#include "testing/qt_printers.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/tools/dm_tools.h"

// Readable failures.

namespace kestrava::editor {

// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// TAutoMapRow and not in the unnamed one below.
static void PrintTo(const TAutoMapRow& r, std::ostream* os) {
    *os << "{" << r.No << ", " << r.SourceField.toStdString() << ", " << r.TargetField.toStdString()
        << ", " << r.DateFormat.toStdString() << "}";
}

namespace {

// Takes pairs of field name and type name; the literals are read as Latin-1.
TZUBFieldDefs Targets(std::initializer_list<std::pair<const char*, const char*>> fields) {
    TZUBFieldDefs defs;
    for (const auto& [name, type] : fields) {
        TZUBFieldDef d;
        d.FieldName = QString::fromLatin1(name);
        d.DataType = QString::fromLatin1(type);
        defs.push_back(std::move(d));
    }
    return defs;
}

TFieldMaps Sources(std::initializer_list<const char*> names) {
    TFieldMaps maps;
    for (const char* n : names) {
        TFieldMap m;
        m.FieldName = QString::fromLatin1(n);
        maps.push_back(m);
    }
    return maps;
}

// Reduces the rows to their sources, so a test can compare one list and a failure shows the whole
// column.
QStringList SourceColumn(const std::vector<TAutoMapRow>& rows) {
    QStringList column;
    for (const TAutoMapRow& r : rows)
        column << r.SourceField;
    return column;
}

// Covers each step switched on and off. "src_Name" with prefix "SRC_" stays whole while case
// counts; ignoring case it becomes "SRC_NAME" and then "NAME". "Name]" has no prefix to lose but
// still loses its suffix, and "[]" ends up empty. "a_b_c" shows that a list of specials does
// nothing while its flag is off.
TEST(NormalizeFieldNameTest, FoldsCutsAndRemovesOnlyAsAsked) {
    struct Case {
        const char* name;
        bool ignoreCase, usePrefix;
        const char* prefix;
        bool useSuffix;
        const char* suffix;
        bool ignoreSpecial;
        const char* specials;
        const char* expected;
    } cases[] = {
        {"[Customer]", false, true, "[", true, "]", false, "", "Customer"},
        {"[Customer]", true, true, "[", true, "]", false, "", "CUSTOMER"},
        {"[Customer]", false, false, "[", false, "]", false, "", "[Customer]"},
        {"src_Name", false, true, "SRC_", false, "", false, "", "src_Name"},  // case counts
        {"src_Name", true, true, "SRC_", false, "", false, "", "NAME"},
        {"Name]", false, true, "[", true, "]", false, "", "Name"},  // each cut on its own
        {"[]", false, true, "[", true, "]", false, "", ""},
        {"First_Name-2", false, false, "", false, "", true, "_-", "FirstName2"},
        {"a_b_c", false, false, "", false, "", false, "_", "a_b_c"},
        {"x", false, true, "", true, "", false, "", "x"},  // empty prefix and suffix
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeFieldName(QString::fromLatin1(c.name), c.ignoreCase, c.usePrefix,
                                     QString::fromLatin1(c.prefix), c.useSuffix,
                                     QString::fromLatin1(c.suffix), c.ignoreSpecial,
                                     QString::fromLatin1(c.specials)),
                  QString::fromLatin1(c.expected))
            << c.name;
    }
}

// The two targets differ only in case. The initial settings cut the brackets, so "[CUSTOMER]" is
// compared as "CUSTOMER" and equals the first target but not the second.
TEST(ProposeAutoMapTest, ByNamesWithTheInitialSettingsAndIgnoringCase) {
    const TZUBFieldDefs targets = Targets({{"CUSTOMER", "VARCHAR"}, {"Customer", "VARCHAR"}});
    const TFieldMaps sources = Sources({"[ID]", "[CUSTOMER]"});
    TAutoMapSettings s;
    s.MatchByNames = true;
    EXPECT_EQ(SourceColumn(ProposeAutoMap(targets, sources, s)), QStringList({"[CUSTOMER]", ""}));
    // Now both targets fold to "CUSTOMER", and the same source is proposed for both.
    s.IgnoreCase = true;
    EXPECT_EQ(SourceColumn(ProposeAutoMap(targets, sources, s)),
              QStringList({"[CUSTOMER]", "[CUSTOMER]"}));
}

// "[FIRST_NAME]" and "[FIRST NAME]" both come down to "FIRSTNAME", and the second overwrites the
// first. "[LAST]" follows them to show that the last equal name counts, not the last name.
TEST(ProposeAutoMapTest, TheLastOfTwoEqualSourceNamesWins) {
    TAutoMapSettings s;
    s.MatchByNames = true;
    s.IgnoreSpecial = true;
    s.SpecialCharacters = QStringLiteral("_ ");
    const std::vector<TAutoMapRow> rows =
        ProposeAutoMap(Targets({{"FIRSTNAME", "VARCHAR"}}),
                       Sources({"[FIRST_NAME]", "[FIRST NAME]", "[LAST]"}), s);
    // Stops the test here if the count is wrong, since the next line indexes the vector.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (TAutoMapRow{1, "[FIRST NAME]", "FIRSTNAME", ""}));
}

// Five targets meet three sources. The initial settings match by position, so the brackets stay in
// the result and rows four and five get no source.
TEST(ProposeAutoMapTest, ByPositionLeavesTheRowsBeyondTheSourcesEmpty) {
    const std::vector<TAutoMapRow> rows = ProposeAutoMap(
        Targets({{"A", "INT"}, {"B", "INT"}, {"C", "INT"}, {"D", "INT"}, {"E", "INT"}}),
        Sources({"[x]", "[y]", "[z]"}), TAutoMapSettings());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(SourceColumn(rows), QStringList({"[x]", "[y]", "[z]", "", ""}));
    // A row without a source is still numbered and named.
    EXPECT_EQ(rows[4].No, 5);
    EXPECT_EQ(rows[4].TargetField, QStringLiteral("E"));
}

// Passes no sources at all, which shows that the mask depends on the target type alone. Lower-case
// types count, and "TIMESTAMP" counts through the "TIME" in it, while a type named just "D" does
// not.
TEST(ProposeAutoMapTest, ProposesTheDateFormatForDateAndTimeTypesOnly) {
    const TZUBFieldDefs targets = Targets({{"A", "DATE"},
                                           {"B", "datetime"},
                                           {"C", "TIMESTAMP"},
                                           {"D", "D"},
                                           {"E", "VARCHAR"},
                                           {"F", "time"}});
    TAutoMapSettings s;
    // The mask is filled in while the flag is still off, so the first pass proves that the flag
    // decides and not the text.
    s.DateFormat = QStringLiteral("DD/MM/YYYY");
    std::vector<TAutoMapRow> rows = ProposeAutoMap(targets, {}, s);
    for (const TAutoMapRow& r : rows)
        EXPECT_TRUE(r.DateFormat.isEmpty()) << "not asked for";
    s.SetDateFormat = true;
    rows = ProposeAutoMap(targets, {}, s);
    QStringList formats;
    for (const TAutoMapRow& r : rows)
        formats << r.DateFormat;
    EXPECT_EQ(formats,
              QStringList({"DD/MM/YYYY", "DD/MM/YYYY", "DD/MM/YYYY", "", "", "DD/MM/YYYY"}));
}

class AutoMapDialogTest : public ::testing::Test {
  protected:
    // Each test starts from the initial settings and placement.
    void SetUp() override {
        // Without this, the matching mode or ticked boxes stored by one test would be restored in
        // the next dialog, and the test of the initial settings would depend on the order of the
        // run.
        registry::Registry().DeleteKey(QStringLiteral("SOFTWARE\\Varnhold\\AutoMapFrm"));
    }
    // Waits for activation because focus and key events need an active window. An ASSERT in a
    // helper leaves only the helper, so the calling test goes on after a failure.
    void Show(TAutoMapFrm& dlg) {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    // Reads the dataset, not the view, so an edit shows up here only once it has been committed.
    QString Cell(const TAutoMapFrm& dlg, int row, int field) const {
        return dlg.FieldsList->Value(row, field).toString();
    }
    // Mouse events must go to the header's viewport. The point lies 10 pixels inside the section
    // and at half height, away from the edge where a press would resize the column.
    void ClickTitle(TAutoMapFrm& dlg, int column) {
        QHeaderView* titles = dlg.gFieldsList->horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(column) + 10, titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
    }

    // A fixture member, so it exists before each dialog a test creates and outlives it.
    shell::TdmTools tools;
    testing::RecordingPrompter prompter;
    const TZUBFieldDefs targets =
        Targets({{"ID", "INTEGER"}, {"CUSTOMER", "VARCHAR"}, {"Created", "DATETIME"}});
    // The order differs from that of the targets, so matching by name and by position give
    // different rows. "[customer]" is found only if case is ignored, and "[NOTE]" belongs to no
    // target.
    const TFieldMaps sources = Sources({"[CREATED]", "[ID]", "[customer]", "[NOTE]"});
};

// Storage is empty here, so showing the dialog restores nothing and the values set by the
// constructor remain.
TEST_F(AutoMapDialogTest, StartsWithTheInitialSettings) {
    TAutoMapFrm dlg;
    Show(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Auto Map"));
    EXPECT_TRUE(dlg.rbNumbers->isChecked());
    EXPECT_FALSE(dlg.rbFieldNumbers->isChecked());
    EXPECT_TRUE(dlg.cbUseSourcePrefix->isChecked());
    EXPECT_EQ(dlg.SourcePrefixEdt->text(), QStringLiteral("["));
    EXPECT_TRUE(dlg.cbUseSourceSuffix->isChecked());
    EXPECT_EQ(dlg.SourceSuffixEdt->text(), QStringLiteral("]"));
    for (QCheckBox* off : {dlg.cbIngnoreCase, dlg.cbIgnoreSpecial, dlg.cbUseTargetPrefix,
                           dlg.cbUseTargetSuffix, dlg.cbDeleteAllObjects, dlg.cbSetDateFormat})
        EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
    // Their boxes are not ticked, so both inputs must be disabled from the start.
    EXPECT_FALSE(dlg.TargetPrefixEdt->isEnabled());
    EXPECT_FALSE(dlg.cbDateFormats->isEnabled());
    // The settings box has a longer list of its own than the 17 masks offered in the grid.
    EXPECT_GT(dlg.cbDateFormats->count(), 17);
    const QStringList titles = {dlg.FieldsList->DisplayName(0), dlg.FieldsList->DisplayName(1),
                                dlg.FieldsList->DisplayName(2), dlg.FieldsList->DisplayName(3)};
    EXPECT_EQ(titles, QStringList({"No", "Source Field", "Target Fields", "Date Format"}));
    EXPECT_EQ(GridDateFormats().size(), 17);
}

TEST_F(AutoMapDialogTest, MapNowFillsTheGridAndOkSortsItByNo) {
    TAutoMapFrm dlg;
    dlg.SetFields(targets, sources);
    Show(dlg);
    QTest::mouseClick(dlg.rbFieldNumbers, Qt::LeftButton);
    ASSERT_TRUE(dlg.rbFieldNumbers->isChecked());
    QTest::mouseClick(dlg.cbIngnoreCase, Qt::LeftButton);
    QTest::mouseClick(dlg.cbSetDateFormat, Qt::LeftButton);
    // On an editable combo box this sets the text, whether or not the list contains it.
    dlg.cbDateFormats->setCurrentText(QStringLiteral("DD/MM/YYYY HH:NN:SS"));
    QTest::mouseClick(dlg.GoButton, Qt::LeftButton);
    ASSERT_EQ(dlg.FieldsList->RecordCount(), 3);
    // "ID" takes "[ID]", "CUSTOMER" takes "[customer]" and "Created" takes "[CREATED]" through the
    // folded names. Only the third has a date type, so only it gets the mask.
    EXPECT_EQ(dlg.Rows(),
              (std::vector<TAutoMapRow>{{1, "[ID]", "ID", ""},
                                        {2, "[customer]", "CUSTOMER", ""},
                                        {3, "[CREATED]", "Created", "DD/MM/YYYY HH:NN:SS"}}));
    EXPECT_TRUE(dlg.Result());

    // Title clicks sort, with letter case, and the second click turns the order.
    ClickTitle(dlg, TAutoMapFrm::fSourceField);
    // The direction of the first click is read from the header and not assumed; the second click
    // must then give the opposite one.
    const Qt::SortOrder first = dlg.gFieldsList->horizontalHeader()->sortIndicatorOrder();
    QStringList column = {Cell(dlg, 0, 1), Cell(dlg, 1, 1), Cell(dlg, 2, 1)};
    // Upper-case letters come before lower-case ones, so "[ID]" stands ahead of "[customer]".
    const QStringList ascending = {"[CREATED]", "[ID]", "[customer]"};
    const QStringList descending = {"[customer]", "[ID]", "[CREATED]"};
    EXPECT_EQ(column, first == Qt::DescendingOrder ? descending : ascending);
    ClickTitle(dlg, TAutoMapFrm::fSourceField);
    column = {Cell(dlg, 0, 1), Cell(dlg, 1, 1), Cell(dlg, 2, 1)};
    EXPECT_EQ(column, first == Qt::DescendingOrder ? ascending : descending);
    testing::Screenshot(&dlg, QStringLiteral("auto-map"));

    // At this point the rows are sorted by source, with No running 3, 1, 2 or 2, 1, 3, so the
    // check below fails unless OK sorts them again.
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    std::vector<int> numbers;
    for (const TAutoMapRow& r : dlg.Rows())
        numbers.push_back(r.No);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
}

TEST_F(AutoMapDialogTest, TheGridEditsTheSourceFieldFromItsPickListByKeyboard) {
    TAutoMapFrm dlg;
    dlg.SetFields(targets, sources);
    Show(dlg);
    QTest::mouseClick(dlg.GoButton, Qt::LeftButton);  // by position
    // By position the third target gets the third source, although their names have nothing in
    // common.
    ASSERT_EQ(Cell(dlg, 2, TAutoMapFrm::fSourceField), QStringLiteral("[customer]"));
    shell::TDataGrid* grid = dlg.gFieldsList;
    grid->setFocus();
    const QModelIndex source = dlg.FieldsList->index(2, TAutoMapFrm::fSourceField);
    grid->setCurrentIndex(source);
    // F2 is the edit key that the grid's edit triggers react to.
    QTest::keyClick(grid, Qt::Key_F2);
    auto* box = qobject_cast<QComboBox*>(grid->indexWidget(source));
    ASSERT_NE(box, nullptr);
    // All four sources are offered, including "[NOTE]", which the proposal by position did not
    // use.
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(box->currentText(), QStringLiteral("[customer]"));
    // The entries keep the order of the sources, so one step down from "[customer]" is "[NOTE]".
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentText(), QStringLiteral("[NOTE]"));
    QTest::keyClick(box, Qt::Key_Return);
    // The editor is removed through the event loop, not within the key press, so the test has to
    // wait for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->indexWidget(source) == nullptr; }, 60000));
    EXPECT_EQ(Cell(dlg, 2, TAutoMapFrm::fSourceField), QStringLiteral("[NOTE]"));
    // Return must end the edit without also closing the dialog.
    EXPECT_TRUE(dlg.isVisible());

    // No is read-only; the date column offers the grid's masks.
    const QModelIndex no = dlg.FieldsList->index(0, TAutoMapFrm::fNo);
    grid->setCurrentIndex(no);
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_EQ(grid->indexWidget(no), nullptr);
    const QModelIndex date = dlg.FieldsList->index(0, TAutoMapFrm::fDateFormat);
    grid->setCurrentIndex(date);
    QTest::keyClick(grid, Qt::Key_F2);
    box = qobject_cast<QComboBox*>(grid->indexWidget(date));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 17);
    // The editor is left open on purpose: the click on OK has to commit this value.
    box->setCurrentText(QStringLiteral("YYMMDD"));
    testing::Screenshot(&dlg, QStringLiteral("auto-map-pick-list"));
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    // Row 0 is still the same record after the sort in OK, because the rows were already in No
    // order.
    EXPECT_EQ(Cell(dlg, 0, TAutoMapFrm::fDateFormat), QStringLiteral("YYMMDD"));
}

TEST_F(AutoMapDialogTest, AutoMapIsTrueOnlyAfterMapNowAndOk) {
    // OK alone is not enough, and Cancel takes back an earlier "Map Now"; only both steps together
    // give true.
    struct Case {
        bool mapNow;
        bool ok;
        bool expected;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        TAutoMapFrm dlg;
        // Installed before AutoMap is called, because exec() blocks until this handler has closed
        // the dialog.
        auto answered = testing::AnswerNextModal([&](QWidget*) {
            if (c.mapNow)
                QTest::mouseClick(dlg.GoButton, Qt::LeftButton);
            QTest::mouseClick(c.ok ? dlg.OKBtn : dlg.CancelBtn, Qt::LeftButton);
        });
        EXPECT_EQ(dlg.AutoMap(targets, sources), c.expected) << c.mapNow << c.ok;
        // Proves that the handler really ran.
        EXPECT_TRUE(*answered);
        // Cancel leaves the three proposed rows in the table, so a caller has to go by the
        // returned value and not by the row count.
        EXPECT_EQ(dlg.FieldsList->RecordCount(), c.mapNow ? 3 : 0);
    }
}

TEST_F(AutoMapDialogTest, TheSixteenSettingsSurviveAReopen) {
    // Each value differs from its initial one, so a setting that was not stored or not restored
    // shows up as a mismatch.
    TAutoMapSettings changed;
    changed.MatchByNames = true;
    changed.IgnoreCase = true;
    changed.IgnoreSpecial = true;
    changed.SpecialCharacters = QStringLiteral("_-");
    changed.UseSourcePrefix = false;
    changed.SourcePrefix = QStringLiteral("src_");
    changed.UseSourceSuffix = false;
    changed.SourceSuffix = QStringLiteral("_s");
    changed.UseTargetPrefix = true;
    changed.TargetPrefix = QStringLiteral("t_");
    changed.UseTargetSuffix = true;
    changed.TargetSuffix = QStringLiteral("_t");
    changed.DeleteAllObjects = true;
    changed.SetDateFormat = true;
    changed.DateFormat = QStringLiteral("YYYYMMDD");
    {
        TAutoMapFrm dlg;
        auto answered = testing::AnswerNextModal([&](QWidget*) {
            // Done while the dialog is open, because the restore at the first show would come
            // after an earlier call.
            dlg.SetSettings(changed);
            // Leaves with Cancel to show that the settings are stored even if the mapping is given
            // up.
            QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
        });
        dlg.AutoMap(targets, sources);
        ASSERT_TRUE(*answered);
    }
    // A new form after the first is destroyed, so the changed values can reach it only through
    // storage.
    TAutoMapFrm again;
    Show(again);
    const TAutoMapSettings s = again.Settings();
    EXPECT_EQ(s.MatchByNames, true);
    EXPECT_EQ(s.IgnoreCase, true);
    EXPECT_EQ(s.IgnoreSpecial, true);
    EXPECT_EQ(s.SpecialCharacters, changed.SpecialCharacters);
    EXPECT_EQ(s.UseSourcePrefix, false);
    EXPECT_EQ(s.SourcePrefix, changed.SourcePrefix);
    EXPECT_EQ(s.UseSourceSuffix, false);
    EXPECT_EQ(s.SourceSuffix, changed.SourceSuffix);
    EXPECT_EQ(s.UseTargetPrefix, true);
    EXPECT_EQ(s.TargetPrefix, changed.TargetPrefix);
    EXPECT_EQ(s.UseTargetSuffix, true);
    EXPECT_EQ(s.TargetSuffix, changed.TargetSuffix);
    EXPECT_EQ(s.DeleteAllObjects, true);
    EXPECT_EQ(s.SetDateFormat, true);
    EXPECT_EQ(s.DateFormat, changed.DateFormat);
    EXPECT_TRUE(again.rbFieldNumbers->isChecked());
    EXPECT_FALSE(again.rbNumbers->isChecked());
    // The enabled state is not stored; it must follow from the restored check box.
    EXPECT_TRUE(again.TargetPrefixEdt->isEnabled());
}

}  // namespace
}  // namespace kestrava::editor
