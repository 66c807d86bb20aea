/*
 * Drives the wizard over sample workbooks and checks the recorded prompts, the preview grid and
 * the records that reach the table. The fixture opens a typed table and shows a wizard bound to it
 * before each test. Some tests go through the wizard's pages and buttons, which also exercises the
 * hooks set in the constructor, while others call the step methods directly. The last one runs a
 * separate wizard through the modal entry point.
 */
#include "widgets/importwizard/dataset_import_wizard.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/string_grid.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/wizard/route_map_wizard.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

const QString kPeople = QStringLiteral(KESTRAVA_TESTDATA_DIR "/widgets/importwizard/people.xlsx");

class ImportWizardTest : public ::testing::Test {
  protected:
    // Expected date texts such as 05/17/1990 depend on the format settings, so they are pinned for
    // the life of the fixture.
    ImportWizardTest() : pinned_(rtl::FormatSettings()) {
        table.AddField(TFieldDef(QStringLiteral("id"), TFieldType::ftInteger));
        // A hidden field takes no column: the next column feeds "name".
        TFieldDef hidden(QStringLiteral("internal"), TFieldType::ftWideString);
        hidden.Visible = false;
        table.AddField(hidden);
        table.AddField(TFieldDef(QStringLiteral("name"), TFieldType::ftWideString, 40));
        table.AddField(TFieldDef(QStringLiteral("born"), TFieldType::ftDate));
        table.AddField(TFieldDef(QStringLiteral("score"), TFieldType::ftFloat));
        table.Open();
        form.ds = &table;
        form.show();
    }

    // Walks to the ready page of `sheet`.
    void ToReadyPage(const QString& sheet) {
        // The welcome page has no Next hook of its own, so this step opens nothing; the two
        // asserted steps run the file and sheet handlers.
        form.Wizard->SelectNextPage();
        form.fe->setText(kPeople);
        ASSERT_TRUE(form.Wizard->SelectNextPage());
        form.cbSheet->setCurrentText(sheet);
        ASSERT_TRUE(form.Wizard->SelectNextPage());
        ASSERT_EQ(form.Wizard->ActivePage(), form.ReadyP);
    }

    // Members are built in this order and destroyed in reverse: the pinned settings are there
    // before everything else, and form goes before the table its ds points to.
    rtl::ScopedDefaultFormatSettings pinned_;
    TdmTools tools;
    RecordingPrompter prompter;
    TMemTable table;
    TDatasetImportWizardFrm form;
};

TEST_F(ImportWizardTest, PagesGuardTheirInput) {
    EXPECT_EQ(form.Wizard->ActivePage(), form.WelcomeP);
    EXPECT_EQ(form.Wizard->TitleLbl->text(), QStringLiteral("Welcome to Data Import Wizard"));
    EXPECT_EQ(form.Wizard->SubtitleLbl->text(), QStringLiteral("By Varnhold"));
    // The picture survives the first show only if the subtitle built from the running program's
    // version data equals the designed one, so this check depends on the test program's company
    // name too.
    EXPECT_FALSE(form.Wizard->RouteMapSteps->Picture().isNull());
    testing::Screenshot(&form, QStringLiteral("import-wizard-1-welcome"));

    ASSERT_TRUE(form.Wizard->SelectNextPage());
    // A script that is no workbook, so opening it fails and the page must hold.
    form.fe->setText(
        QStringLiteral(KESTRAVA_TESTDATA_DIR "/widgets/importwizard/make_fixtures.py"));
    EXPECT_FALSE(form.Wizard->SelectNextPage());
    EXPECT_EQ(form.Wizard->ActivePage(), form.UseMaskP);
    ASSERT_EQ(prompter.Texts(PromptKind::Error).size(), 1u);
    EXPECT_TRUE(
        prompter.Texts(PromptKind::Error).at(0).startsWith(QLatin1String("Cannot open workbook")));
    form.fe->setText(kPeople);
    testing::Screenshot(&form, QStringLiteral("import-wizard-2-file"));
    ASSERT_TRUE(form.Wizard->SelectNextPage());
    EXPECT_EQ(form.cbSheet->count(), 2);
    // The first sheet is preselected; the tests that need another must name it.
    EXPECT_EQ(form.cbSheet->currentText(), QStringLiteral("Other"));
    testing::Screenshot(&form, QStringLiteral("import-wizard-3-sheet"));

    // The combo box is editable, so this sets a text that is not in its list and reaches the
    // lookup as a typed name would.
    form.cbSheet->setCurrentText(QStringLiteral("Nowhere"));
    EXPECT_FALSE(form.Wizard->SelectNextPage());
    EXPECT_EQ(prompter.Texts(PromptKind::Information),
              QStringList{QStringLiteral("Wrong selection: Nowhere")});
    EXPECT_EQ(form.Wizard->ActivePage(), form.SourceIsTableOrSqlP);
}

TEST_F(ImportWizardTest, TheSecondSheetImportsIntoTypedFields) {
    // The quotes are part of the typed text and must be gone from SheetName below.
    ToReadyPage(QStringLiteral("\"People\""));
    EXPECT_EQ(form.SheetName, QStringLiteral("People"));
    // Sheet numbers count from 1, so the second sheet is 2.
    EXPECT_EQ(form.SheetID, 2);
    EXPECT_EQ(form.RowCount, 4);
    EXPECT_EQ(form.ColCount, 4);
    // Four sheet columns plus row number and status give 6; four sheet rows plus the heading give
    // 5.
    EXPECT_EQ(form.gData->ColCount(), 6);
    EXPECT_EQ(form.gData->RowCount(), 5);
    EXPECT_EQ(form.gData->Cell(5, 0), QStringLiteral("Status"));
    EXPECT_EQ(form.gData->Cell(0, 3), QStringLiteral("3"));
    EXPECT_EQ(form.gData->Cell(3, 1), QStringLiteral("05/17/1990"));
    // Column 3 feeds "born", a date field, as the hidden field is passed over; this text cannot
    // become a date, so row 3 is the one that fails.
    EXPECT_EQ(form.gData->Cell(3, 3), QStringLiteral("abc"));
    testing::Screenshot(&form, QStringLiteral("import-wizard-4-ready"));

    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    testing::Screenshot(&form, QStringLiteral("import-wizard-5-processed"));
    // The bar counts failed rows too, so it ends at the last row.
    EXPECT_EQ(form.pb->value(), 4);
    EXPECT_EQ(form.gData->Cell(5, 1), QStringLiteral("OK"));
    EXPECT_EQ(form.gData->Cell(5, 2), QStringLiteral("OK"));
    EXPECT_TRUE(form.gData->Cell(5, 3).startsWith(QLatin1String("Failed-")));
    // The prefix alone has 7 characters; anything longer shows that a reason follows it.
    EXPECT_GT(form.gData->Cell(5, 3).size(), 7);
    EXPECT_EQ(form.gData->Cell(5, 4), QStringLiteral("OK"));

    // Four rows less the failed one. The records close up, so sheet row 4 becomes record 2, whose
    // id is checked last.
    ASSERT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.Value(0, 0).toLongLong(), 1);
    EXPECT_FALSE(table.Value(0, 1).isValid());  // the hidden field
    EXPECT_EQ(table.Value(0, 2).toString(), QStringLiteral("Ann"));
    EXPECT_DOUBLE_EQ(table.Value(0, 3).toDouble(), rtl::EncodeDate(1990, 5, 17));
    EXPECT_DOUBLE_EQ(table.Value(0, 4).toDouble(), 1.5);
    // Empty cells are nulls, not empty texts.
    EXPECT_FALSE(table.Value(1, 2).isValid());
    EXPECT_FALSE(table.Value(1, 4).isValid());
    EXPECT_EQ(table.Value(2, 0).toLongLong(), 4);
}

TEST_F(ImportWizardTest, TheFirstSheetImportsItsOwnRows) {
    // The fixture's fields are replaced while the table is closed; form.ds still points to the
    // same object.
    table.Close();
    table.ClearFields();
    table.AddField(TFieldDef(QStringLiteral("code"), TFieldType::ftWideString, 10));
    table.AddField(TFieldDef(QStringLiteral("n"), TFieldType::ftInteger));
    table.AddField(TFieldDef(QStringLiteral("extra"), TFieldType::ftInteger));
    table.Open();
    // Differs from the sheet's name "Other" in case only, so it is found by the fallback that
    // ignores case.
    ToReadyPage(QStringLiteral("other"));
    form.StartBtnClick();
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.Value(1, 0).toString(), QStringLiteral("y"));
    EXPECT_EQ(table.Value(1, 1).toLongLong(), 2);
    // No text was found for the third field in this row, which gives null and does not fail the
    // row.
    EXPECT_FALSE(table.Value(1, 2).isValid());
}

TEST_F(ImportWizardTest, AnExcel97WorkbookReadsThroughTheSameReader) {
    form.fe->setText(QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/xlwt.xls"));
    // The handlers are called without moving the pages, and nothing is imported: the test ends at
    // the filled grid.
    ASSERT_TRUE(form.UseMaskPNextButtonClick());
    ASSERT_GT(form.cbSheet->count(), 0);
    ASSERT_TRUE(form.SourceIsTableOrSqlPNextButtonClick());
    EXPECT_GT(form.RowCount, 0);
    EXPECT_EQ(form.gData->RowCount(), form.RowCount + 1);
    // Both handlers report their failures through prompts, so an empty list means neither had one.
    EXPECT_TRUE(prompter.prompts.empty());
}

TEST_F(ImportWizardTest, ImportIntoDatasetShowsTheWizardModally) {
    bool seen = false;
    // Set up before the call below, because exec blocks until the dialog closes and the answer has
    // to come from inside it.
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* wizard = qobject_cast<TDatasetImportWizardFrm*>(w);
        // A failure here leaves only the lambda; seen then stays false and fails the test at its
        // end.
        ASSERT_NE(wizard, nullptr);
        seen =
            wizard->ds == &table && wizard->windowTitle() == QStringLiteral("Data Import Wizard");
        // Cancel rejects the dialog, which lets exec return. The wizard is freed after that, so
        // its state is copied into seen beforehand.
        QTest::mouseClick(wizard->Wizard->CancelButton, Qt::LeftButton);
    });
    ImportIntoDataset(table);
    EXPECT_TRUE(*answered);
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kestrava::shell
