// The wizard form driven as a user drives it: clicks and keys through its
// pages for imports of a CSV file into SQLite and PostgreSQL and for an
// export of SQLite tables, the page rules and validations, the script
// operations and the runs from Ready, from "Open Configuration and Run" and
// in a host started with an argument. Every page leaves a screenshot.
#include "shell/wizard/wizard_frm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <functional>
#include <map>

#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "editor/connections/connection_list.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/connections/writer_prop_layout.h"
#include "editor/dialogs/data_preview.h"
#include "editor/mapping/frame/fields_grid.h"
#include "editor/mapping/imp_ed_frm.h"
#include "editor/mapping/mapping_model.h"
#include "editor/mapping/source_preview/source_grid.h"
#include "editor/mapping/source_preview/source_preview.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "platform/mq/testing/posix_queue.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/format_settings.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "shell/wizard/wizard_summary.h"
#include "testing/access_fixture.h"
#include "testing/db/private_database.h"
#include "testing/file_bytes.h"
#include "testing/scoped_replacement.h"
#include "uitesting/layout_faults.h"
#include "uitesting/mnemonics.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/dialogs/wrapping_tool_bar.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/wizard/route_map_wizard.h"

namespace kestrava::wizard {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;
using unitest::Backend;

// The helpers build on one another: ImportWalk calls WalkToTheRun, which calls
// WalkToTheSourcePages and then WalkTheTargetToTheRun, and that one ends in WaitForRun. A failed
// ASSERT leaves the helper it stands in and not the test, so a caller that goes on to look at
// results has to ask HasFatalFailure or assert the active page itself.
class WizardFrmTest : public ::testing::Test {
  protected:
    WizardFrmTest() {
        // The default log file name is built under this directory, so it is pointed into the
        // temporary one before a test presses Next on the first page. The two dialogs stop
        // insisting on a description because the walks type none. A host argument would make the
        // form close itself after a successful run, which most tests here must not have, so it is
        // cleared.
        SetCommonDocumentsDir(dir_.path());
        source_.Panel->DescriptionIsMandatory = false;
        target_.Panel->DescriptionIsMandatory = false;
        wizard_.HostArgument.clear();
        wizard_.resize(1100, 760);
    }
    // The directory setting lives outside the fixture and would otherwise still name this test's
    // folder in the next test. The body of a destructor runs before the members go, so the setting
    // is changed while dir_ still exists.
    ~WizardFrmTest() override { SetCommonDocumentsDir(QString()); }

    // Builds an absolute name inside the test's own directory and creates nothing. Tests use it
    // both for files they write and for names that must not exist, such as gone.csv.
    QString Path(const QString& name) const { return dir_.filePath(name); }
    shell::TWizard& W() { return *wizard_.JvWizard1; }
    shell::TWizardPage* Active() { return W().ActivePage(); }

    // Into build/screenshots/wizard.
    void Shot(const QString& name) {
        // The path is taken relative to the screenshot directory, so the pictures land in a
        // sibling folder named wizard. mkpath also succeeds when the folder is already there,
        // which lets each shot call it without asking first.
        QDir(testing::ScreenshotDir()).mkpath(QStringLiteral("../wizard"));
        testing::Screenshot(&wizard_, QStringLiteral("../wizard/") + name);
    }

    // Next by the Enter key; the page must change.
    void Next(const char* shot = nullptr) {
        // The picture is taken before the key is sent, so it shows the page as the user leaves it,
        // with what was typed or chosen on it. A shot is therefore named after the page being
        // left, not the one that follows.
        if (shot)
            Shot(QString::fromLatin1(shot));
        // The page is remembered as a pointer and compared after the key. A page that refuses to
        // be left fails here together with the error texts the prompter recorded, which usually
        // name the validation that refused. The caller still has to assert which page came next,
        // since this only proves that it changed.
        shell::TWizardPage* before = Active();
        QTest::keyClick(&wizard_, Qt::Key_Return);
        ASSERT_NE(Active(), before) << "Next refused on " << before->Title.toStdString()
                                    << ": " << prompter_.Texts(PromptKind::Error).join('|').toStdString();
    }
    // Unlike Next, this asserts nothing about the page. It serves the tests in which the page is
    // expected to refuse, and those in which the caller checks the page or waits for it.
    void ClickNext() { QTest::mouseClick(W().NextButton, Qt::LeftButton); }
    // On the indicator: a radio button's middle may lie past its text.
    static void ClickRadio(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        // The state is checked at once, so a click that missed the indicator or met a disabled
        // button fails here and not several pages later with a misleading message. The ASSERT ends
        // this helper only.
        ASSERT_TRUE(b->isChecked()) << b->text().toStdString();
    }

    void ClickSourceKind(TDataSourceType kind) {
        // Source kinds are found through the index of their button in the panel's button group,
        // and a kind without a button gives an empty optional. The enabled check matters because
        // an export switches some kinds off, and a click on a disabled button would simply do
        // nothing.
        const std::optional<int> i = editor::ReaderKindButtonIndex(kind);
        ASSERT_TRUE(i);
        QAbstractButton* b = source_.Panel->KindButtons->button(*i);
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        ASSERT_TRUE(b->isChecked());
    }
    void ClickTargetKind(TDataTargetType kind) {
        // The target panel's buttons are looked up by object name, taken from the layout table,
        // where the source side goes by group index. findChild gives null when no radio button of
        // that name exists in the panel, hence the check before the click.
        auto* b = target_.Panel->findChild<QRadioButton*>(
            QString::fromLatin1(editor::TargetKindButtonFor(kind)->name));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        ASSERT_TRUE(b->isChecked());
    }
    static void Type(QLineEdit* edit, const QString& text) {
        // keyClicks inserts at the cursor, so the old text has to go first: typing b.csv into a
        // box holding a.csv would otherwise join the two. Real key events are used instead of
        // setText so that handlers of edits by the user run as well.
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Waits for the run that the wizard started.
    void WaitForRun() {
        // The order of the two waits matters. Between Next on Ready and the firing of Timer1 there
        // is no worker yet, so Running() is false and waiting on it alone would return before the
        // run began. Both waits keep the event loop turning, which the timer and the worker's
        // queued reports need to reach the form.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !wizard_.Timer1->isActive(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !wizard_.Running(); }, 60000));
    }

    // The mapping editor shows its target page only, with none of the
    // commands that the wizard's own pages hold.
    void ExpectMappingCommandsHidden() {
        // Called while the Mapping page is active, because isVisible is true only for widgets
        // inside a shown window. The checks are EXPECTs, so one pass reports each tab and command
        // that is wrong instead of stopping at the first.
        editor::TImpEdFrm& e = *wizard_.ise;
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.PCTarget->currentWidget(), e.tsDataTarget);
        // The tabs are hidden and not removed: indexOf still finds each page, and the tab at that
        // index must be invisible.
        for (QWidget* page : {e.tsSql, e.tsScript, e.tsLogFile, e.tsRejected})
            EXPECT_FALSE(e.PCTarget->isTabVisible(e.PCTarget->indexOf(page)))
                << page->objectName().toStdString();
        for (QAction* a : {e.tbTargetProperties, e.tbOpen, e.tbSave, e.tbSaveAs, e.tbSaveToDB,
                           e.tbDataPreview, e.tbRun, e.tbVersionControl, e.tbCheckIn,
                           e.tbRevert, e.tbReadOnly, e.Source->actDataSourceOptions})
            EXPECT_FALSE(a->isVisible()) << a->text().toStdString();
        for (QAction* a : {e.tbRefreshFields, e.tbClearMapping, e.tbShowMapping, e.tbCheckScript})
            EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
        // The file box inside the mapping editor's own source view is a different widget from the
        // one on the source dialog's panel. The wizard asks for the file on its source page, so
        // this second box has to stay out of sight.
        EXPECT_FALSE(e.Source->fe->isVisible());
    }

    // The CSV import walk from Welcome to the Log File page into `target`.
    void ImportWalk(const unitest::Target& target, Backend backend, const QString& table);
    // Its part up to Next on Ready; the run has been started. The target
    // fields that the file holds are mapped to it, the others left alone.
    // `errorHandling` runs on the Error handling page.
    void WalkToTheRun(const unitest::Target& target, Backend backend, const QString& table,
                      bool abortOnError = false,
                      const std::function<void()>& errorHandling = {});
    // The wizard's target: rows added to `table` of SQLite database `t`.
    void AddIntoSqlite(const unitest::Target& t, const QString& table) {
        // Setting the connection before the walk also selects the target kind, so the walk can
        // pass the Data Target Type page with a plain Next. ttADD is set explicitly so that the
        // result does not depend on what the dialog held before.
        TWriterConnection w = unitest::WriterConnection(Backend::SQLite, t);
        w.TargetTable = table;
        w.TransformationType = TTransformationType::ttADD;
        wizard_.SetWConnection(w);
    }
    // An import walk from Welcome through Next on the Data Source Type page
    // with `kind` chosen.
    void WalkToTheSourcePages(TDataSourceType kind);
    // An import walk from the Data Target Type page through Next on Ready:
    // `fields` mapped to the source fields of their names (after
    // `beforeMapping` on the Mapping page), the Data Preview showing
    // `previewRows` rows, Ready's summary holding `summary`.
    struct TargetWalk {
        // Names are given in upper case, because the walk converts the target's field names to
        // upper case before it looks them up here. The struct is filled by brace lists in the
        // tests, so the order of its members is part of how it is used.
        QStringList fields;
        // The exact number of rows the Data Preview must show. Zero is a real expectation for a
        // message queue, whose messages the preview must leave alone.
        int previewRows = 0;
        QString summary;
        bool abortOnError = false;
        // Runs on the Error handling page after the abort check box has been set and before Next,
        // so it can set up rejected records. An ASSERT inside it leaves only the callback.
        std::function<void()> errorHandling;
        // Runs on the Mapping page after the hidden commands were checked and before any field is
        // mapped. It is the place for whatever gives the source fields their names.
        std::function<void()> beforeMapping;
    };
    void WalkTheTargetToTheRun(const unitest::Target& target, Backend backend, const QString& table,
                               const TargetWalk& walk);

    // The order of these members is the order of their lifetimes, and destruction runs backwards.
    // The wizard goes first: its destructor stops a run and waits for it, and it keeps plain
    // pointers to the two dialogs. dir_ goes last, so the files a stopping run still uses are
    // there until the end.
    QTemporaryDir dir_;
    shell::TdmTools tools_;
    // Declared before the form so that it is in place when the form is built. It records errors
    // and questions and answers questions, file choices and inputs from lists filled by the test,
    // so no modal box can block a run.
    RecordingPrompter prompter_;
    editor::TReaderPropFrm source_;
    editor::TWriterPropFrm target_;
    TWizardFrm wizard_{&source_, &target_};
};

void WizardFrmTest::WalkToTheSourcePages(TDataSourceType kind) {
    // Shots in these walks are numbered by the page's place among the form's 24 pages, not by the
    // step of the walk. Gaps are therefore normal: an import has no 09 and no 18, which belong to
    // the two export pages, and a text source goes from 06 to 08 because it lists no tables.
    wizard_.show();
    ASSERT_EQ(Active(), wizard_.WelcomeP);
    // There is nothing before the first page, so Back must be hidden and not just disabled.
    EXPECT_FALSE(W().BackButton->isVisible());
    Next("01_welcome");
    ASSERT_EQ(Active(), wizard_.OpenP);
    EXPECT_TRUE(wizard_.rbNewConfig->isChecked());
    Next("02_open");
    ASSERT_EQ(Active(), wizard_.OperationTypeP);
    // The operation is clicked even though it may already be selected, so the walk does not rest
    // on the page's default.
    ClickRadio(wizard_.rbImport);
    Next("03_operation_type");
    ASSERT_EQ(Active(), wizard_.DSTypeP);
    ClickSourceKind(kind);
    Next("04_source_type");
}

void WizardFrmTest::WalkToTheRun(const unitest::Target& target, Backend backend,
                                 const QString& table, bool abortOnError,
                                 const std::function<void()>& errorHandling) {
    // One header line and three records. The numbers in the tests that use this walk follow from
    // it: a header count of 1, a preview of 3 rows, and "3 of 3 record(s)" where the target
    // rejects them.
    testing::WriteFileBytes(Path("orders.csv"), "ID,NAME,AMOUNT\n1,Anna,1.50\n2,Bert,2.50\n3,Carl,3.50\n");
    // The whole target connection is handed over before the wizard is shown. The later target
    // pages then only confirm it, apart from the SQLite file name, which is typed again the way a
    // user would.
    TWriterConnection w = unitest::WriterConnection(backend, target);
    w.TargetTable = table;
    w.TransformationType = TTransformationType::ttADD;
    w.CommitData = true;
    wizard_.SetWConnection(w);
    WalkToTheSourcePages(TDataSourceType::dsText);
    ASSERT_EQ(Active(), wizard_.UseMaskP);
    Type(source_.Panel->fe, Path("orders.csv"));
    Next("05_source_file");
    ASSERT_EQ(Active(), wizard_.SourceFileFormatlP);
    // The radio button belongs to the source dialog's panel. It is visible only if that panel has
    // really been moved onto the wizard's page, so this also checks the embedding.
    EXPECT_TRUE(source_.Panel->rbDelimited->isVisible());
    ClickRadio(source_.Panel->rbDelimited);
    // Delimiter and header count are set explicitly because the dialog's panel is shared by the
    // pages and may hold other values. With a header count of 1 the line "ID,NAME,AMOUNT" is not
    // loaded as a record, which would make the row count 4.
    source_.Panel->cbDataDelimeter->setCurrentText(QStringLiteral(","));
    source_.Panel->seHeader->setValue(1);
    Next("06_format");
    // A text source lists no tables.
    ASSERT_EQ(Active(), wizard_.RestrictionsP);
    Next("08_restrictions");
    // The header line names the source fields.
    WalkTheTargetToTheRun(target, backend, table,
                          {{"ID", "NAME", "AMOUNT"},
                           3,
                           "Source type is a text file",
                           abortOnError,
                           errorHandling,
                           [this] {
                               prompter_.inputAnswers = {QStringLiteral("1")};
                               wizard_.ise->Source->actSetFirstLine->trigger();
                           }});
}

void WizardFrmTest::WalkTheTargetToTheRun(const unitest::Target& target, Backend backend,
                                          const QString& table, const TargetWalk& walk) {
    // Export File Format is for exports.
    ASSERT_EQ(Active(), wizard_.TargetTypePage);
    // No kind is clicked here: the connection set before the walk already selected it, and this
    // Next shows that the page accepts the selection.
    Next("10_target_type");
    ASSERT_EQ(Active(), wizard_.TargetConnectionP);
    // Only a file database needs its name in the file box. The PostgreSQL connection already
    // carries its server and database from SetWConnection.
    if (backend == Backend::SQLite)
        Type(target_.Panel->fe, target.database);
    // Entering the page again lists the target's tables.
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    ASSERT_EQ(Active(), wizard_.TargetTypePage);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.TargetConnectionP);
    // The table list is read on another thread, so the combo box is not filled when the page
    // appears. The generous limit allows for a slow server; a quick answer ends the wait early.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !target_.Panel->TablesList->Running(); }, 120000))
        << "the target table list";
    // MatchContains also accepts an entry that adds something to the bare table name, so the same
    // check serves both backends.
    EXPECT_GE(target_.Panel->cbtdTables->findText(table, Qt::MatchContains), 0);
    Next("11_target_connection");
    ASSERT_EQ(Active(), wizard_.TransformationsP);
    EXPECT_TRUE(target_.Panel->rgTransformation->isVisible());
    Next("12_transformations");
    ASSERT_EQ(Active(), wizard_.ErrorHandlingP);
    EXPECT_TRUE(target_.Panel->cbWriteRejected->isVisible());
    // A click toggles the box, so it is clicked only when its state differs from the one wanted.
    // The assertion after it catches a click that missed.
    if (target_.Panel->cbAbortImport->isChecked() != walk.abortOnError)
        QTest::mouseClick(target_.Panel->cbAbortImport, Qt::LeftButton, {},
                          QPoint(6, target_.Panel->cbAbortImport->height() / 2));
    ASSERT_EQ(target_.Panel->cbAbortImport->isChecked(), walk.abortOnError);
    if (walk.errorHandling)
        walk.errorHandling();
    Next("13_error_handling");
    ASSERT_EQ(Active(), wizard_.MappingP);
    ExpectMappingCommandsHidden();
    if (walk.beforeMapping)
        walk.beforeMapping();
    // Each target field is mapped to its source field in the grid.
    editor::TFieldsList& fields = wizard_.ise->Model().FieldsList();
    // The table may have more fields than the walk maps, as the CODE column in the tests of
    // rejected rows, so this is a lower bound. It also stops a walk whose target fields were not
    // read at all, where the loop below would do nothing and the failure would surface much later.
    ASSERT_GE(fields.RecordCount(), walk.fields.size());
    for (int row = 0; row < fields.RecordCount(); ++row) {
        // Upper case bridges the two backends: a PostgreSQL column amount becomes AMOUNT, is found
        // in the list, and is mapped to "[AMOUNT]", the name from the source's header line. The
        // target field keeps its own spelling in the model.
        const QString name = fields.Row(row).Field.toUpper();
        // A field that is not listed stays unmapped on purpose. This is how the tests get a NOT
        // NULL column without a value and with it a run whose rows are rejected.
        if (!walk.fields.contains(name))
            continue;
        // The edits go through the model's setData with the edit role, the path a cell editor in
        // the grid uses, so the model treats them as a user's changes and not as loaded data.
        fields.setData(fields.index(row, editor::TFieldsList::cMappingType),
                       QStringLiteral("Mapped To"), Qt::EditRole);
        fields.setData(fields.index(row, editor::TFieldsList::cMappedTo),
                       QStringLiteral("[%1]").arg(name), Qt::EditRole);
    }
    // The spy must exist before Next, because Next starts the preview and a small source can
    // finish before the page is looked at.
    QSignalSpy previewed(wizard_.DataPreview, &editor::TDataPreviewFrm::Finished);
    Next("14_mapping");
    ASSERT_EQ(Active(), wizard_.DataPreviewP);
    // The count is asked first: wait() notices only signals that come after it is called, so a
    // preview that had already finished would otherwise cost the full minute and then fail.
    ASSERT_TRUE(previewed.count() > 0 || previewed.wait(60000));
    EXPECT_EQ(wizard_.DataPreview->Model().RowCount(), walk.previewRows);
    Next("15_data_preview");
    ASSERT_EQ(Active(), wizard_.SqlBeforeP);
    Next("16_sql_before");
    ASSERT_EQ(Active(), wizard_.SqlAfterP);
    Next("17_sql_after");
    ASSERT_EQ(Active(), wizard_.LoggingP);
    // The name typed here replaces the default one, and the tests read this file and its page
    // afterwards.
    Type(wizard_.feLog, Path("import.log"));
    Next("19_logging");
    ASSERT_EQ(Active(), wizard_.ReadyP);
    // The text was composed when Ready was entered, so a match shows that the source settings made
    // many pages earlier reached the summary.
    EXPECT_TRUE(wizard_.mSummary->toPlainText().contains(walk.summary))
        << wizard_.mSummary->toPlainText().toStdString();
    Next("20_ready");
    ASSERT_EQ(Active(), wizard_.ProgressP);
    WaitForRun();
}

void WizardFrmTest::ImportWalk(const unitest::Target& target, Backend backend,
                               const QString& table) {
    // A fatal failure inside the walk returns here, not out of the test. Without the check below
    // it, the expectations would run on whatever page the walk got stuck on and bury the first
    // error under others.
    WalkToTheRun(target, backend, table);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    EXPECT_TRUE(wizard_.MStatus->toPlainText().contains("Execution Completed"));
    // "Finished" says only that the run has ended: a failed run shows the same word, and a stopped
    // one shows "Stopped". The success itself is checked separately.
    EXPECT_EQ(wizard_.btnStop->text(), "Finished");
    // The log name typed on the Logging page has to arrive in the mapping editor, whose settings
    // the import uses.
    EXPECT_EQ(wizard_.ise->LogFile(), Path("import.log"));
    Next("21_progress");
    ASSERT_EQ(Active(), wizard_.LogP);
    Shot("22_log");
    // In this list column 1 holds the status, column 2 the time and column 3 the message; the
    // other tests read the same columns.
    ASSERT_GT(wizard_.lvLog->topLevelItemCount(), 2);
    EXPECT_EQ(wizard_.lvLog->topLevelItem(0)->text(1), "Information");
}

TEST_F(WizardFrmTest, CsvIntoSqliteByClicksAndKeys) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)
        ->execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL, NAME VARCHAR(20), AMOUNT NUMERIC(10,2))");
    ImportWalk(*t, Backend::SQLite, QStringLiteral("ORDERS"));
    // SQLite keeps NUMERIC values as numbers, so 1.50 in the file reads back as 1.5. The
    // PostgreSQL test with the same file expects 1.50, because NUMERIC(10,2) there keeps its two
    // decimals.
    EXPECT_EQ(unitest::ReadRows(*t, "SELECT ID, NAME, AMOUNT FROM ORDERS ORDER BY ID"),
              "1|Anna|1.5\n2|Bert|2.5\n3|Carl|3.5");
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join('|').toStdString();

    // On to the last pages.
    Next();
    ASSERT_EQ(Active(), wizard_.RejectedP);
    Shot("23_rejected");
    Next();
    ASSERT_EQ(Active(), wizard_.SaveP);
    Type(wizard_.feSave, Path("import.cfg"));
    Shot("24_save");
    // The spy is set up before the click so that the accept is counted. Finish on the Save page
    // both writes the configuration and closes the dialog, and the file is looked at only after
    // the close was seen.
    QSignalSpy finished(&wizard_, &QDialog::accepted);
    QTest::mouseClick(W().FinishButton, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(testing::ReadFileBytes(Path("import.cfg")).contains("ORDERS"));
}

TEST_F(WizardFrmTest, AnAccessFileIntoSqliteByClicksAndKeys) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    // The target names five columns of the Access table. The kinds are mixed on purpose: text,
    // integer, date, number and yes/no each take their own way from the source to the target.
    db::Session::open(t->settings)
        ->execute("CREATE TABLE T1 (A VARCHAR(20), C INTEGER, G DATE, H NUMERIC, I BOOLEAN)");
    const QString file = testing::UnpackAccessFixture("test-V2010.accdb", dir_.path(), "test.accdb");
    AddIntoSqlite(*t, "T1");
    WalkToTheSourcePages(TDataSourceType::dsAccess);
    ASSERT_EQ(Active(), wizard_.UseMaskP);
    EXPECT_TRUE(source_.Panel->gbAccessVersion->isVisible());
    Type(source_.Panel->fe, file);
    Next("05_source_file_access");
    ASSERT_EQ(Active(), wizard_.SourceIsTableOrSqlP);
    ClickRadio(source_.Panel->rbOdbcTables);
    // The file's tables, as the driver lists them off the window's thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source_.Panel->TablesList->Running(); }, 120000))
        << "the table list";
    QStringList listed;
    for (int i = 0; i < source_.Panel->lbAlTables->count(); ++i)
        listed << source_.Panel->lbAlTables->item(i)->text();
    // An empty list normally means that the machine has no driver for Access files, and the test
    // is then skipped. Where the environment variable is set, the skip is off and the empty list
    // runs into the assertion below it, so a machine that is supposed to have the driver cannot
    // pass silently.
    if (listed.isEmpty() && !qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
        GTEST_SKIP() << "no mdbtools ODBC driver registered";
    ASSERT_EQ(listed, (QStringList{"Table1", "Table2", "Table3", "Table4"}));
    // Row 0 is Table1, as the list just compared shows. The table takes effect by being moved into
    // the list of source tables, which is what the count of 1 checks.
    source_.Panel->lbAlTables->setCurrentRow(0);
    QTest::mouseClick(source_.Panel->btnAddTable, Qt::LeftButton);
    ASSERT_EQ(source_.Panel->lbSourceTables->count(), 1);
    Next("07_source_tables_access");
    ASSERT_EQ(Active(), wizard_.RestrictionsP);
    Next();
    WalkTheTargetToTheRun(*t, Backend::SQLite, "T1",
                          {{"A", "C", "G", "H", "I"}, 2, "Source type is an MS Access Database", false, {}, {}});
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    // Ordering by A gives a stable result, since "a" sorts before "abcdefg". Dates arrive in
    // year-month-day form and the yes/no field as 0 or 1.
    EXPECT_EQ(unitest::ReadRows(*t, "SELECT A, C, G, H, I FROM T1 ORDER BY A"),
              "a|0|1981-12-12|0|0\nabcdefg|2|1974-09-21|3.5|1");
}

TEST_F(WizardFrmTest, AFolderOfDBaseTablesIntoSqliteByClicksAndKeys) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)
        ->execute("CREATE TABLE PEOPLE (NAME VARCHAR(20), AMOUNT NUMERIC, BORN DATE)");
    // The source is a whole folder, so the tables get one of their own. In the test's main
    // directory the source would sit among the target database and the log.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("dbf"));
    // Each table is copied with the memo file that belongs to it, .dbt for one and .fpt for the
    // other. Four files thus make two tables, which is what the table list must show.
    for (const char* name : {"people3.dbf", "people3.dbt", "peoplefp.dbf", "peoplefp.fpt"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRAVA_SOURCE_DIR "/testdata/reader/dbf/") + name,
                                Path(QStringLiteral("dbf/") + name)));
    AddIntoSqlite(*t, "PEOPLE");
    WalkToTheSourcePages(TDataSourceType::dsDbf);
    ASSERT_EQ(Active(), wizard_.UseMaskP);
    // A dBase source is chosen by directory, so the name goes into the directory box de and not
    // into the file box fe that the other file sources use.
    Type(source_.Panel->de, Path("dbf"));
    Next("05_source_directory_dbf");
    ASSERT_EQ(Active(), wizard_.SourceIsTableOrSqlP);
    ClickRadio(source_.Panel->rbOdbcTables);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source_.Panel->TablesList->Running(); }, 120000))
        << "the table list";
    ASSERT_EQ(source_.Panel->lbAlTables->count(), 2);
    // Both tables are moved into the job at once. Their records are read one table after the
    // other, and the five preview rows are those of both together.
    QTest::mouseClick(source_.Panel->btnAddAllTables, Qt::LeftButton);
    ASSERT_EQ(source_.Panel->lbSourceTables->count(), 2);
    Next("07_source_tables_dbf");
    ASSERT_EQ(Active(), wizard_.RestrictionsP);
    Next();
    WalkTheTargetToTheRun(*t, Backend::SQLite, "PEOPLE",
                          {{"NAME", "AMOUNT", "BORN"}, 5, "Source type is an DBF file(s)", false, {}, {}});
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    // COALESCE turns NULL into "-" so that a missing name or date is visible in the text and
    // cannot be mistaken for an empty string. Ordering by rowid keeps the order of insertion,
    // which also shows that the rows of the two tables are not mixed.
    EXPECT_EQ(unitest::ReadRows(*t, "SELECT COALESCE(NAME, '-'), AMOUNT, COALESCE(BORN, '-') "
                                    "FROM PEOPLE ORDER BY rowid"),
              "Müller|12.5|1899-12-31\nÆrø Ø|1234567.89|2026-02-28\n"
              "Müller|12.5|1899-12-31\n-|-0.25|-\nÆrø Ø|1234567.89|2026-02-28");
}

TEST_F(WizardFrmTest, AMessageQueueIntoSqliteByClicksAndKeys) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)->execute("CREATE TABLE INBOX (BODY VARCHAR(20), PRIORITY INTEGER)");
    mq::testing::PosixQueue queue;
    // The queue may be unavailable on the machine, and errno still holds the reason here because
    // nothing else has been called since the constructor.
    ASSERT_TRUE(queue.ok()) << "mq_open: " << std::strerror(errno);
    // The message with the lower priority is sent first. A POSIX queue hands out the highest
    // priority first, so "first" with 9 must arrive before "Grüße" with 1, the reverse of the
    // sending order. The umlaut and the ß also check the decoding of the body.
    for (const auto& [body, priority] : {std::pair{"Grüße", 1u}, {"first", 9u}})
        queue.Send(body, priority);
    AddIntoSqlite(*t, "INBOX");
    WalkToTheSourcePages(TDataSourceType::dsMQ);
    ASSERT_EQ(Active(), wizard_.UseMaskP);
    Type(source_.Panel->edQueueName, u'/' + queue.name());
    Next("05_source_queue");
    ASSERT_EQ(Active(), wizard_.RestrictionsP);
    Next();
    // Neither the mapping page's source view nor the Data Preview takes a
    // message off the queue: they show none, and the run gets both.
    const auto left = [&queue] { return queue.Waiting(); };
    WalkTheTargetToTheRun(*t, Backend::SQLite, "INBOX",
                          {{"BODY", "PRIORITY"}, 0, "Data Source:", false, {},
                           [&] { EXPECT_EQ(left(), 2); }});
    // The walk returns after the run has ended, so by now both messages must be gone. Together
    // with the count of 2 taken on the Mapping page and the preview of 0 rows, this shows that the
    // run alone consumed them.
    EXPECT_EQ(left(), 0);
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    EXPECT_EQ(unitest::ReadRows(*t, "SELECT BODY, PRIORITY FROM INBOX ORDER BY rowid"),
              "first|9\nGrüße|1")
        << testing::ReadFileBytes(Path("import.log")).toStdString();
}

// The rejected lines are written with the delimiter and qualifier that the
// Error handling page shows, not with the hidden source dialog's.
TEST_F(WizardFrmTest, RejectedLinesFollowTheErrorHandlingPage) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    // CODE must not be null and is in no line of the file, so the walk leaves it unmapped and each
    // of the three records is refused by the database.
    db::Session::open(t->settings)
        ->execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL, NAME VARCHAR(20), "
                  "AMOUNT NUMERIC(10,2), CODE VARCHAR(5) NOT NULL)");
    // The hidden source dialog has a delimiter box of its own. It is set to something other than
    // the semicolon typed later, so lines written with the wrong box's setting would show tabs and
    // fail the comparison.
    source_.Panel->cbRDelimeter->setCurrentText(QStringLiteral("TAB"));
    WalkToTheRun(*t, Backend::SQLite, QStringLiteral("ORDERS"), false, [&] {
        editor::TWriterPropPanel& p = *target_.Panel;
        // The box is clicked first because the name, delimiter and qualifier below it matter only
        // when rejected records are to be written. The job does not abort on errors here, so all
        // three records get their turn.
        QTest::mouseClick(p.cbWriteRejected, Qt::LeftButton, {},
                          QPoint(6, p.cbWriteRejected->height() / 2));
        ASSERT_TRUE(p.cbWriteRejected->isChecked());
        Type(wizard_.feRejected, Path("rejected.txt"));
        // The lists take a typed item.
        p.cbRDelimiter->setFocus();
        // The keys are sent to the combo box itself, as a user would type an item that need not be
        // in its list. The text is checked right away, since completion in the box could have
        // turned it into something else.
        QTest::keyClicks(p.cbRDelimiter, QStringLiteral(";"));
        ASSERT_EQ(p.cbRDelimiter->currentText(), QStringLiteral(";"));
        p.cbRQuote->setFocus();
        QTest::keyClicks(p.cbRQuote, QStringLiteral("\""));
        ASSERT_EQ(p.cbRQuote->currentText(), QStringLiteral("\""));
        Shot("13_error_handling_rejected");
    });
    EXPECT_TRUE(wizard_.MStatus->toPlainText().contains("3 of 3 record(s) were rejected"))
        << wizard_.MStatus->toPlainText().toStdString();
    // The file is split at CRLF, the line end that the rejected file uses, although the source
    // file has plain LF. Skipping empty parts drops the piece after the last line end.
    const QStringList lines =
        QString::fromUtf8(testing::ReadFileBytes(Path("rejected.txt"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    // The line holds the source's own text: 1.50 keeps its zero because the value is not taken
    // from the target. Each value is quoted, and CODE does not appear because the source has no
    // such field.
    EXPECT_EQ(lines[0], QStringLiteral("\"1\";\"Anna\";\"1.50\"")) << lines[0].toStdString();
}

// The log's times, in the file and on the Log File page, and the Processing
// page's start time are written in the one format of the process's settings
// (the user's locale unless set), whatever order its dates take.
TEST_F(WizardFrmTest, TheRunsDatesFollowTheFormatSettings) {
    rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
    // The pattern contains slashes and the separator is a hyphen, so a correct date reads like
    // 2026-02-28. Output with slashes would mean that the pattern was used literally and the
    // separator setting ignored.
    fs.shortDateFormat = QStringLiteral("yyyy/mm/dd");
    fs.dateSeparator = u'-';
    // The settings are process-wide and are restored when this object goes out of scope. It has to
    // be created before the walk, because the log is written during the run and the times must
    // already follow it then.
    const rtl::ScopedDefaultFormatSettings pinned(fs);
    // Anchored at both ends, so extra text such as a fraction of a second or a zone would fail the
    // match as well as a different order of the date's parts.
    const QRegularExpression moment(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)
        ->execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL, NAME VARCHAR(20), AMOUNT NUMERIC(10,2))");
    WalkToTheRun(*t, Backend::SQLite, QStringLiteral("ORDERS"));
    ASSERT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    const QStringList status = wizard_.MStatus->toPlainText().split(u'\n');
    const auto started = std::find_if(status.begin(), status.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Started:  "));
    });
    ASSERT_NE(started, status.end()) << status.join('|').toStdString();
    // "Started:  " is ten characters long with its two blanks, so mid(10) leaves just the moment
    // for the pattern.
    EXPECT_TRUE(moment.match(started->mid(10)).hasMatch()) << started->toStdString();
    Next("21_progress_dates");
    ASSERT_EQ(Active(), wizard_.LogP);
    ASSERT_GT(wizard_.lvLog->topLevelItemCount(), 2);
    // Each entry of the log is checked, not just the first, because different parts of the run
    // write them.
    for (int i = 0; i < wizard_.lvLog->topLevelItemCount(); ++i)
        EXPECT_TRUE(moment.match(wizard_.lvLog->topLevelItem(i)->text(2)).hasMatch())
            << wizard_.lvLog->topLevelItem(i)->text(2).toStdString();
    Shot("22_log_dates");
}

TEST_F(WizardFrmTest, AFailedImportStaysOnProgressWithFinished) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    // CODE is in no line of the file, and the job aborts on the first error.
    db::Session::open(t->settings)
        ->execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL, NAME VARCHAR(20), "
                  "AMOUNT NUMERIC(10,2), CODE VARCHAR(5) NOT NULL)");
    // The last argument sets "abort on error". That is what separates this test from the one that
    // rejects the same rows and goes on.
    WalkToTheRun(*t, Backend::SQLite, QStringLiteral("ORDERS"), true);
    Shot("21_progress_failed");
    EXPECT_FALSE(wizard_.Succeeded());
    EXPECT_EQ(Active(), wizard_.ProgressP);
    EXPECT_EQ(wizard_.btnStop->text(), "Finished");
    // The SQL After text (none) and the error, then in words what failed.
    const QStringList status = wizard_.MStatus->toPlainText().split(u'\n');
    // The text is read by position from both ends: the first line is the SQL After text, which is
    // empty here, and the last two are the first error and the hint. The size check keeps these
    // index accesses in range.
    ASSERT_GE(status.size(), 3) << status.join('|').toStdString();
    EXPECT_EQ(status[0], "");
    EXPECT_EQ(status[1], "Execution has failed");
    EXPECT_TRUE(status.contains("3 of 3 record(s) were rejected")) << status.join('|').toStdString();
    EXPECT_TRUE(status[status.size() - 2].startsWith("First error: ") &&
                status[status.size() - 2].contains("CODE"))
        << status.join('|').toStdString();
    EXPECT_EQ(status.last(), "Click next to check the log file");
    EXPECT_TRUE(wizard_.isVisible());
    // The host is told the same, without the page's hint.
    EXPECT_FALSE(wizard_.RunStopped());
    // RunFailure is the page's text without its first line and its last. With six lines on the
    // page, mid(1, 4) gives those at index 1 to 4, which drops the empty SQL After line and the
    // hint about the log.
    EXPECT_EQ(wizard_.RunFailure(), status.mid(1, status.size() - 2).join(u'\n'));
    // The log names what failed.
    Next();
    ASSERT_EQ(Active(), wizard_.LogP);
    bool named = false;
    // The position of the entry in the log is not fixed, so all entries are searched. It must be
    // an error and name the column, since a general failure message alone would not help the user.
    for (int i = 0; i < wizard_.lvLog->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = wizard_.lvLog->topLevelItem(i);
        named = named || (item->text(1) == "Error" && item->text(3).contains("CODE"));
    }
    EXPECT_TRUE(named);
    // None of the rows may be left behind by a job that aborted.
    EXPECT_EQ(unitest::ReadRows(*t, "SELECT COUNT(*) FROM ORDERS"), "0");
}

// Every row rejected is no success to look at: the page counts them as
// the job does and says so, with the first error.
TEST_F(WizardFrmTest, ARunThatRejectsEveryRowSaysSo) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)
        ->execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL, NAME VARCHAR(20), "
                  "AMOUNT NUMERIC(10,2), CODE VARCHAR(5) NOT NULL)");
    // Without "abort on error" the job goes on past each refused record to the end of the file.
    // Its three counts then have to agree: 3 read, 0 inserted, 3 rejected.
    WalkToTheRun(*t, Backend::SQLite, QStringLiteral("ORDERS"), false);
    Shot("21_progress_all_rejected");
    const QStringList status = wizard_.MStatus->toPlainText().split(u'\n');
    EXPECT_TRUE(status.contains("Records:  3")) << status.join('|').toStdString();
    EXPECT_TRUE(status.contains("Inserted:  0")) << status.join('|').toStdString();
    EXPECT_TRUE(status.contains("Rejected:  3")) << status.join('|').toStdString();
    EXPECT_TRUE(status.contains("3 of 3 record(s) were rejected")) << status.join('|').toStdString();
    // The first error is searched for among the lines instead of being expected at an index,
    // because this page also carries the counts and its length is not the point of the test.
    bool named = false;
    for (const QString& line : status)
        named = named || (line.startsWith("First error: ") && line.contains("CODE"));
    EXPECT_TRUE(named) << status.join('|').toStdString();
    EXPECT_EQ(unitest::ReadRows(*t, "SELECT COUNT(*) FROM ORDERS"), "0");
}

// A Stop is logged as a stop, and no time is left to count once it is asked.
// The page's counts are the table's once the job has ended: a job that does
// not commit as it goes rolls its rows back, and the page says so.
TEST_F(WizardFrmTest, AStoppedRunIsLoggedAsAStop) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)->execute("CREATE TABLE BIG (ID INTEGER, NAME VARCHAR(20))");
    // The file must be large enough for the run to be still going after its second progress
    // report, which is when Stop is pressed. A few thousand rows could be loaded before the click
    // arrives.
    QByteArray rows = "ID,NAME\n";
    for (int i = 1; i <= 400000; ++i)
        rows += QByteArray::number(i) + ",name " + QByteArray::number(i) + '\n';
    testing::WriteFileBytes(Path("big.csv"), rows);
    wizard_.feLog->setText(Path("big.log"));
    wizard_.show();
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "CommitData=True" : "CommitData=False");
        // The first pass commits as it goes and leaves rows in the table. They have to be removed
        // before the second pass, whose row count must come out as 0.
        db::Session::open(t->settings)->execute("DELETE FROM BIG");
        // The job is loaded from a script so that no walk is needed. The script names LF as the
        // line terminator because the generated file uses it, and CommitData is the one setting
        // that changes between the passes.
        testing::WriteFileBytes(Path("big.tjs"),
                  QStringLiteral("Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=,\n"
                                 "Quote=\"\nHeaderLines=1\nLineTerminator={LF}\nSourceFile=%1\n\n"
                                 "SourceFields\n\n:ID=[1,8]\n:NAME=[9,28]\n\nDataTarget\n\n"
                                 "DataTargetType=SQLITE\nDatabase=%2\nTargetTable=BIG\n"
                                 "TransformationType=ADD\nCommitData=%3\n\nField=ID\n"
                                 "Mapping=Mapped To\nMappedTo=ID\n\nField=NAME\nMapping=Mapped To\n"
                                 "MappedTo=NAME\n\nSqlBefore\n\nSqlAfter\n")
                      .arg(Path("big.csv"), t->database, commit ? "True" : "False")
                      .toUtf8());
        // The second pass starts from the Log File page on which the first one ended, so the form
        // is moved back to the Load Configuration page explicitly.
        ASSERT_TRUE(W().SetActivePage(wizard_.OpenP));
        ClickRadio(wizard_.rbOpenAndRun);
        QSignalSpy reported(&wizard_, &TWizardFrm::StatusReported);
        // The file dialog is answered from this list, so it is filled before the "..." button is
        // clicked. That button is the push button in the box that also holds feOpen. With "Open
        // Configuration and Run" chosen, picking the file loads the job and goes straight to the
        // Progress page.
        prompter_.fileAnswers = {shell::FileChoice{Path("big.tjs"), 1}};
        QTest::mouseClick(wizard_.feOpen->parentWidget()->findChild<QPushButton*>(), Qt::LeftButton);
        ASSERT_EQ(Active(), wizard_.ProgressP);
        // More than one report shows that the job has got under way. The wait also ends when the
        // window disappears, and the check of Running() after it tells a run that was too short
        // apart from a Stop that did not work.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reported.count() > 1 || !wizard_.isVisible(); }, 60000));
        ASSERT_TRUE(wizard_.Running()) << "the run ended before it could be stopped";
        QTest::mouseClick(wizard_.btnStop, Qt::LeftButton);
        WaitForRun();
        Shot(commit ? "21_progress_stopped" : "21_progress_stopped_rolled_back");
        EXPECT_FALSE(wizard_.Succeeded());
        EXPECT_EQ(wizard_.btnStop->text(), "Stopped");
        const QString status = wizard_.MStatus->toPlainText();
        EXPECT_TRUE(status.contains("\nTime Left: \n")) << status.toStdString();
        EXPECT_TRUE(status.contains("Stopped by the user after ")) << status.toStdString();
        // The rows are counted in the database and compared with the number on the page. The page
        // must therefore show what the table has kept, not what had been sent when Stop was
        // pressed: some rows with CommitData, and 0 without it.
        const QString kept = QString::fromStdString(unitest::ReadRows(*t, "SELECT COUNT(*) FROM BIG"));
        EXPECT_EQ(commit, kept != "0");
        EXPECT_TRUE(status.contains("\nInserted:  " + CountText(kept.toLongLong()) + '\n'))
            << kept.toStdString() << "\n" << status.toStdString();
        // The sentence about the rollback must appear in exactly one of the two passes; after a
        // committing job it would be untrue.
        EXPECT_EQ(!commit, status.contains("record(s) loaded were rolled back")) << status.toStdString();
        // What the host is told.
        EXPECT_TRUE(wizard_.RunStopped());
        EXPECT_TRUE(wizard_.RunFailure().startsWith("Stopped by the user after "))
            << wizard_.RunFailure().toStdString();
        Next();
        ASSERT_EQ(Active(), wizard_.LogP);
        QStringList log;
        // Status and message are joined so that whole entries can be compared. A stop has to be a
        // warning, and the two error entries that a failed run writes must be absent.
        for (int i = 0; i < wizard_.lvLog->topLevelItemCount(); ++i)
            log << wizard_.lvLog->topLevelItem(i)->text(1) + '|' + wizard_.lvLog->topLevelItem(i)->text(3);
        EXPECT_FALSE(log.contains("Error|Execution has failed")) << log.join('\n').toStdString();
        bool stopLogged = false;
        for (const QString& line : log)
            stopLogged = stopLogged || line.startsWith("Warning|Stopped by the user after ");
        EXPECT_TRUE(stopLogged) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains("Warning|Import was stopped")) << log.join('\n').toStdString();
        EXPECT_FALSE(log.contains("Error|Import has failed")) << log.join('\n').toStdString();
    }
}

TEST_F(WizardFrmTest, CsvIntoPostgreSqlReadsItsRowsBack) {
    std::optional<unitest::Target> t = unitest::TestTarget(Backend::PostgreSql, dir_);
    // Without a PostgreSQL server to test against, the test is skipped here. The code after it may
    // therefore rely on t holding a value.
    KESTRAVA_UNI_TARGET_OR_SKIP(t);
    // The wizard lists the target's tables: those of a database of the
    // test's own.
    const kestrava::testing::PrivateDatabase own(kestrava::testing::SharedServer::PostgreSql);
    // From here on the target names the private database. The session below is declared after that
    // database and so is closed before it goes out of scope.
    t = unitest::OnDatabase(*t, own.Name());
    auto session = db::Session::open(t->settings);
    session->execute(
        "CREATE TABLE wizard_orders (id INTEGER NOT NULL, name VARCHAR(20), amount NUMERIC(10,2))");
    ImportWalk(*t, Backend::PostgreSql, QStringLiteral("wizard_orders"));
    // The columns are lower case while the source fields are ID, NAME and AMOUNT, so this also
    // shows that the mapping does not depend on the case of the target's names.
    EXPECT_EQ(unitest::ReadRows(*t, "SELECT id, name, amount FROM wizard_orders ORDER BY id"),
              "1|Anna|1.50\n2|Bert|2.50\n3|Carl|3.50");
}

// The log file's lines as "Status|Message".
QStringList LogEntries(const QString& file) {
    QStringList entries;
    // A log line is split at its tabs. The first part is the status, the second is dropped, and
    // the rest is the message; it is joined again because a message may contain tabs itself. A
    // line of "Error", a time and "Import has failed" becomes "Error|Import has failed". Lines
    // with fewer than three parts are left out.
    for (const QString& line : unitest::ReadFile(file).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.trimmed().split(u'\t');
        if (parts.size() >= 3)
            entries << parts[0] + u'|' + parts.mid(2).join(u'\t');
    }
    return entries;
}

// With the pages' defaults (a text source without a file, the preselected
// Text File target) the job cannot run: Ready says what is missing, the
// run ends at once with those words on Processing, in the log and for the
// host, and the Log File page shows them.
TEST_F(WizardFrmTest, AJobThatCannotRunSaysWhyAndEnds) {
    wizard_.show();
    // Walks with plain Next and types only the log name, so the job keeps the pages' defaults. The
    // limit of 30 is above the form's 24 pages: if Next is refused, the page stays the same and
    // the loop ends with a message instead of running forever.
    for (int step = 0; Active() != wizard_.ReadyP; ++step) {
        ASSERT_LT(step, 30) << "Ready not reached";
        if (Active() == wizard_.TargetTypePage)
            Shot("10_target_type_defaults");
        if (Active() == wizard_.LoggingP)
            Type(wizard_.feLog, Path("defaults.log"));
        Next();
    }
    // The order is the one in which the pages ask: source first, then target. The second text is
    // only the beginning of its sentence, because a list of the kinds that can be loaded follows
    // it.
    const QStringList missing{
        "Please provide Source text file name",
        "Text File targets are not available here; this build loads into "};
    const QString summary = wizard_.mSummary->toPlainText();
    Shot("20_ready_missing");
    EXPECT_TRUE(summary.contains("\nThe job cannot run yet:\n  " + missing[0] + "\n  " + missing[1]))
        << summary.toStdString();
    // The spy is created before Next, since the run may end as soon as its timer fires.
    // RunFinished is the right thing to wait for here: the job is turned down before it gets
    // going, and the signal comes when the page shows the outcome.
    QSignalSpy finished(&wizard_, &TWizardFrm::RunFinished);
    Next();
    ASSERT_EQ(Active(), wizard_.ProgressP);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000)) << "the run's end";
    Shot("21_progress_cannot_run");
    EXPECT_FALSE(wizard_.Succeeded());
    EXPECT_EQ(wizard_.btnStop->text(), "Finished");
    const QString status = wizard_.MStatus->toPlainText();
    for (const QString& m : missing)
        EXPECT_TRUE(status.contains(m)) << status.toStdString();
    EXPECT_TRUE(wizard_.RunFailure().startsWith(missing[0] + "\n" + missing[1]))
        << wizard_.RunFailure().toStdString();
    const QStringList log = LogEntries(Path("defaults.log"));
    // At least three entries: one for each of the two reasons and the closing one. The first is
    // compared whole; the second by its beginning, as on the page.
    ASSERT_GE(log.size(), 3) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "Error|" + missing[0]);
    EXPECT_TRUE(log[1].startsWith("Error|" + missing[1])) << log[1].toStdString();
    EXPECT_EQ(log.last(), "Error|Import has failed");
    Next();
    ASSERT_EQ(Active(), wizard_.LogP);
    Shot("22_log_cannot_run");
    ASSERT_GE(wizard_.lvLog->topLevelItemCount(), 3);
    EXPECT_EQ(wizard_.lvLog->topLevelItem(0)->text(1), "Error");
    EXPECT_EQ(wizard_.lvLog->topLevelItem(0)->text(3), missing[0]);
}

// What the run finds out itself ends it with that cause, whether the run
// starts from Ready or from "Open Configuration and Run" of a job whose
// script maps every field: a missing source file, a missing target table,
// a failed login. The error box that loading shows is the run's end too.
TEST_F(WizardFrmTest, ARunEndsAtItsFirstErrorWithThatError) {
    testing::WriteFileBytes(Path("orders.csv"), "ID,NAME\n1,Anna\n");
    const std::optional<unitest::Target> lite = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(lite);
    db::Session::open(lite->settings)->execute("CREATE TABLE ORDERS (ID INTEGER, NAME VARCHAR(20))");
    std::optional<unitest::Target> pg = unitest::TestTarget(Backend::PostgreSql, dir_);
    KESTRAVA_UNI_TARGET_OR_SKIP(pg);
    // The server is reachable and the user exists, but the login must fail. This gives an error
    // that cannot be known before the run tries to connect.
    pg->password = QStringLiteral("not the password");
    // The target is held by pointer, so the optionals it points into have to live as long as the
    // cases. They are declared earlier in the same function and are not reassigned after this.
    struct Case {
        const char* what;
        QString sourceFile;
        const unitest::Target* target;
        Backend backend;
        QString table;
        // Ready names it before the run.
        bool onReady;
        QString cause;
    };
    // Only the first case is known on Ready, because whether a file exists can be seen without
    // connecting. A missing table and a refused login come to light when the target is asked for
    // its fields.
    const Case cases[] = {
        {"missing source file", Path("gone.csv"), &*lite, Backend::SQLite, "ORDERS", true,
         "Source File: " + Path("gone.csv") + " not found!"},
        {"missing table", Path("orders.csv"), &*lite, Backend::SQLite, "NO_SUCH_TABLE", false,
         "NO_SUCH_TABLE"},
        {"failed login", Path("orders.csv"), &*pg, Backend::PostgreSql, "orders", false,
         "Failed to get list of fields: "},
    };
    wizard_.show();
    for (const Case& c : cases) {
        for (const bool fromScript : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fromScript ? ", Open Configuration and Run" : ", Ready"));
            // The recorded prompts are cleared for each run, since the number of error boxes is
            // counted at the end. Each run also has a log file of its own, so the last entry read
            // from it belongs to this run.
            prompter_.prompts.clear();
            const QString log = Path(QStringLiteral("%1_%2.log").arg(c.what).arg(fromScript));
            QSignalSpy finished(&wizard_, &TWizardFrm::RunFinished);
            if (fromScript) {
                // The several values are put in by one call of arg, which replaces the markers in
                // a single pass, so a percent sign in a path or name is not taken for another
                // marker. An empty port is written as 0 because the script expects a number there.
                QString script = QStringLiteral(
                    "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=,\nQuote=\"\n"
                    "HeaderLines=1\nSourceFile=%1\n\nSourceFields\n\n:ID=[1,4]\n:NAME=[5,24]\n\n"
                    "DataTarget\n\nDataTargetType=%2\nServer=%3\nDatabase=%4\nUserName=%5\n"
                    "Port=%6\nTargetTable=%7\nTransformationType=ADD\n\n")
                                     .arg(c.sourceFile, c.target->kind, c.target->server,
                                          c.target->database, c.target->user,
                                          c.target->port.isEmpty() ? "0" : c.target->port, c.table);
                // Five field blocks are written although the table has two columns. In a job whose
                // fields cannot be read, the page must still give the real cause and must not talk
                // about field blocks, which is checked further down.
                for (const char* field : {"ID", "NAME", "A", "B", "C"})
                    script += QStringLiteral("Field=%1\nMapping=Mapped To\nMappedTo=%1\n\n").arg(field);
                testing::WriteFileBytes(Path("job.tjs"), script.toUtf8());
                wizard_.feLog->setText(log);
                ASSERT_TRUE(W().SetActivePage(wizard_.OpenP));
                ClickRadio(wizard_.rbOpenAndRun);
                // The name is typed and confirmed with Next, the second way to open a file beside
                // the "..." button. The page then changes through loading, so it is waited for and
                // not asserted at once.
                Type(wizard_.feOpen, Path("job.tjs"));
                ClickNext();
                ASSERT_TRUE(QTest::qWaitFor([&] { return Active() == wizard_.ProgressP; }, 30000))
                    << "the Processing page";
                ASSERT_TRUE(finished.count() > 0 || finished.wait(30000)) << "the run's end";
            } else {
                // For the start from Ready the settings are handed over directly and no field is
                // mapped. The target fields have then not been read by any page, so the run has to
                // read them itself and meets the missing table or the failed login there.
                TReaderConnection r;
                r.ConnectionType = TDataSourceType::dsText;
                r.SourceFile = c.sourceFile;
                r.Delimited = true;
                r.Delimiter = QStringLiteral(",");
                r.HeaderLines = 1;
                wizard_.SetRConnection(r);
                TWriterConnection w = unitest::WriterConnection(c.backend, *c.target);
                w.TargetTable = c.table;
                wizard_.SetWConnection(w);
                wizard_.feLog->setText(log);
                ASSERT_TRUE(W().SetActivePage(wizard_.ReadyP));
                // The same expectation covers both sides: the cause must stand on Ready when it
                // can be known early and must not be claimed there when it cannot.
                EXPECT_EQ(wizard_.mSummary->toPlainText().contains("The job cannot run yet:\n  " + c.cause),
                          c.onReady)
                    << wizard_.mSummary->toPlainText().toStdString();
                ClickNext();
                ASSERT_EQ(Active(), wizard_.ProgressP);
                ASSERT_TRUE(finished.count() > 0 || finished.wait(30000)) << "the run's end";
            }
            Shot(QStringLiteral("21_progress_%1_%2").arg(c.what).arg(fromScript ? "script" : "ready"));
            const QString status = wizard_.MStatus->toPlainText();
            EXPECT_FALSE(wizard_.Succeeded());
            EXPECT_EQ(wizard_.btnStop->text(), "Finished");
            EXPECT_TRUE(status.contains(c.cause)) << status.toStdString();
            EXPECT_FALSE(status.contains("field blocks")) << status.toStdString();
            EXPECT_TRUE(wizard_.RunFailure().contains(c.cause)) << wizard_.RunFailure().toStdString();
            const QStringList entries = LogEntries(log);
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const QString& e) {
                return e.startsWith("Error|") && e.contains(c.cause);
            })) << entries.join('\n').toStdString();
            // value() gives an empty string for an index outside the list, so an empty log fails
            // the comparison and does not crash the test.
            EXPECT_EQ(entries.value(entries.size() - 1), "Error|Import has failed");
            // Loading said the same in its box, once, before the run.
            if (fromScript && !c.onReady) {
                // Loading a script reads the target's fields and reports a failure in a box. The
                // run then fails for the same reason and must show it on the page without a second
                // box. The missing source file is left out because it is not a failure of the
                // target.
                const QStringList boxes = prompter_.Texts(PromptKind::Error);
                EXPECT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
                EXPECT_TRUE(boxes.value(0).contains(c.table) || boxes.value(0).contains("Failed to get"))
                    << boxes.join('|').toStdString();
            }
        }
    }
}

class WizardExportTest : public WizardFrmTest {
  protected:
    // This is done in SetUp and not in a constructor because ASSERT needs a function returning
    // void, and a fatal failure here keeps the test body from running.
    void SetUp() override {
        db_ = Path("source.db");
        // An empty file is a valid new SQLite database, so writing no bytes is enough to create
        // one.
        testing::WriteFileBytes(db_, {});
        TReaderConnection c;
        c.ConnectionType = TDataSourceType::dsSqLite;
        c.DataBase = db_;
        c.SourceFile = db_;
        // The two tables cover the edges of the export: a value with double quotes, which must be
        // doubled in the output, and a table without rows, which must still give a file with its
        // header.
        testing::ExecOn(c, {"create table orders(id integer, name text)",
                            "insert into orders values(1, 'say \"hi\"')",
                            "insert into orders values(2, 'Zoe')",
                            "create table empty_t(id integer, note text)"});
        // The export directory is made in advance, so the files found in it later come from the
        // export alone.
        ASSERT_TRUE(QDir(dir_.path()).mkdir("out"));
    }
    QString db_;
};

TEST_F(WizardExportTest, TwoSqliteTablesIntoADirectoryByClicksAndKeys) {
    wizard_.show();
    Next();
    Next();
    ASSERT_EQ(Active(), wizard_.OperationTypeP);
    ClickRadio(wizard_.rbExport);
    Next();
    ASSERT_EQ(Active(), wizard_.DSTypeP);
    // The text, XML and Excel kinds cannot be exported.
    for (TDataSourceType k : {TDataSourceType::dsText, TDataSourceType::dsXML, TDataSourceType::dsExcel})
        EXPECT_FALSE(source_.Panel->KindButtons->button(*editor::ReaderKindButtonIndex(k))->isEnabled());
    ClickSourceKind(TDataSourceType::dsSqLite);
    Shot("04_source_type_export");
    Next();
    ASSERT_EQ(Active(), wizard_.UseMaskP);
    Type(source_.Panel->fe, db_);
    Next();
    ASSERT_EQ(Active(), wizard_.SourceIsTableOrSqlP);
    ClickRadio(source_.Panel->rbOdbcTables);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source_.Panel->TablesList->Running(); }, 120000))
        << "the table list";
    // The list holds the two tables made in SetUp, and both are added. With more than one table
    // the export needs a directory instead of a single file, which the title of the target page
    // confirms further on.
    ASSERT_EQ(source_.Panel->lbAlTables->count(), 2);
    QTest::mouseClick(source_.Panel->btnAddAllTables, Qt::LeftButton);
    ASSERT_EQ(source_.Panel->lbSourceTables->count(), 2);
    Next("07_source_tables");
    ASSERT_EQ(Active(), wizard_.RestrictionsP);
    Next();
    ASSERT_EQ(Active(), wizard_.ExportFormatP);
    // Delimiter and qualifier are set on the wizard's own boxes. They belong to the exported file
    // and are separate from those of the source and target dialogs.
    wizard_.cbDataDelimeter->setCurrentText(QStringLiteral(","));
    wizard_.cbDataQuote->setCurrentText(QStringLiteral("\""));
    Next("09_export_format");
    // No target, mapping or SQL pages for an export.
    ASSERT_EQ(Active(), wizard_.TargetFileP);
    EXPECT_EQ(W().TitleLbl->text(), "Export Directory");
    Type(wizard_.deExport, Path("out"));
    Next("18_export_target");
    ASSERT_EQ(Active(), wizard_.LoggingP);
    Type(wizard_.feLog, Path("export.log"));
    Next();
    ASSERT_EQ(Active(), wizard_.ReadyP);
    EXPECT_TRUE(wizard_.mSummary->toPlainText().contains("Export Directory:"));
    Shot("20_ready_export");
    Next();
    WaitForRun();
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    Shot("21_progress_export");
    // The bar ends full, and the file line names the file of its table.
    EXPECT_EQ(wizard_.pb->value(), wizard_.pb->maximum());
    // Without this check the comparison before it would also pass for a bar that was never set up,
    // with 0 equal to 0.
    EXPECT_GT(wizard_.pb->maximum(), 0);
    for (const QString& line : wizard_.MStatus->toPlainText().split(u'\n')) {
        if (line.startsWith("Target file:")) {
            EXPECT_TRUE(line.startsWith("Target file: " + Path("out/"))) << line.toStdString();
        }
    }
    // entryList sorts by name unless told otherwise, so empty_t.txt comes before orders.txt.
    // Comparing the whole list also shows that nothing else was written.
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList({"empty_t.txt", "orders.txt"}));
    // The value say "hi" is wrapped in quotes and its inner quotes are doubled. Numbers are quoted
    // as well, lines end in CRLF, and the first line holds the column names. The empty table gives
    // just that line.
    EXPECT_EQ(testing::ReadFileBytes(Path("out/orders.txt")),
              "\"id\",\"name\"\r\n\"1\",\"say \"\"hi\"\"\"\r\n\"2\",\"Zoe\"\r\n");
    EXPECT_EQ(testing::ReadFileBytes(Path("out/empty_t.txt")), "\"id\",\"note\"\r\n");
    Next();
    ASSERT_EQ(Active(), wizard_.LogP);
    QStringList messages;
    for (int i = 0; i < wizard_.lvLog->topLevelItemCount(); ++i)
        messages << wizard_.lvLog->topLevelItem(i)->text(3);
    EXPECT_TRUE(messages.contains("Exporting Data"));
    EXPECT_TRUE(messages.contains("Export file: " + Path("out/orders.txt")));
    EXPECT_TRUE(messages.contains("Done!"));
    Shot("22_log_export");
}

TEST_F(WizardFrmTest, OperationTypeRulesEnableThePages) {
    // The choice of target kind decides whether the SQL pages apply. SetOperationType is called
    // again after each change of kind here, because it is the call that enables the pages from the
    // current settings.
    ClickTargetKind(TDataTargetType::dtSlemma);
    wizard_.SetOperationType(TOperationType::otImport);
    EXPECT_FALSE(wizard_.SqlBeforeP->PageEnabled());
    EXPECT_FALSE(wizard_.SqlAfterP->PageEnabled());
    ClickTargetKind(TDataTargetType::dtSqLite);
    wizard_.SetOperationType(TOperationType::otImport);
    EXPECT_TRUE(wizard_.SqlBeforeP->PageEnabled());
    EXPECT_FALSE(wizard_.ExportFormatP->PageEnabled());
    EXPECT_FALSE(wizard_.TargetFileP->PageEnabled());
    EXPECT_EQ(wizard_.ReadyP->Subtitle,
              "  Check information below and click next to start processing data");
    // The import above left these pages enabled, so the switch to export has to turn them off; the
    // test would prove less in the opposite order.
    wizard_.SetOperationType(TOperationType::otExport);
    for (shell::TWizardPage* p : {wizard_.SqlBeforeP, wizard_.SqlAfterP, wizard_.MappingP,
                                  wizard_.TargetTypePage, wizard_.DataPreviewP, wizard_.RejectedP})
        EXPECT_FALSE(p->PageEnabled()) << p->Title.toStdString();
    EXPECT_TRUE(wizard_.ExportFormatP->PageEnabled());
    EXPECT_TRUE(wizard_.TargetFileP->PageEnabled());
    EXPECT_EQ(wizard_.ProgressP->Subtitle, "    Click Stop to interrupt export process");
    // isVisibleTo asks whether the box would show if the wizard did. The wizard is not shown in
    // this test, so isVisible would be false for everything.
    EXPECT_FALSE(wizard_.gbRejected->isVisibleTo(&wizard_));
}

TEST_F(WizardFrmTest, ValidationsKeepTheUserOnThePage) {
    wizard_.show();
    Next();
    ASSERT_EQ(Active(), wizard_.OpenP);
    ClickRadio(wizard_.rbOpenConfig);
    // ClickNext and not Next, since the page has to refuse.
    ClickNext();
    EXPECT_EQ(Active(), wizard_.OpenP);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error),
              QStringList{"Please Select a configuration file you would like to open"});
    // Next on the first page filled the default log file name.
    ASSERT_TRUE(W().SetActivePage(wizard_.LoggingP));
    // The default name lies under the common documents directory, which the fixture has pointed
    // into the temporary one. The log name was filled by the single successful Next at the start,
    // not by the jump to this page.
    EXPECT_EQ(wizard_.feLog->text(), dir_.path() + "/Kornu/TollamX.log");
    prompter_.prompts.clear();
    wizard_.feLog->clear();
    ClickNext();
    EXPECT_EQ(Active(), wizard_.LoggingP);
    // Now both conditions apply: the log name is given, so the first check passes, and the missing
    // name for the rejected records stops the user instead. The two messages are collected in this
    // order, one for each refused click.
    target_.Panel->cbWriteRejected->setChecked(true);
    wizard_.feRejected->clear();
    Type(wizard_.feLog, Path("x.log"));
    ClickNext();
    EXPECT_EQ(Active(), wizard_.LoggingP);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error),
              QStringList({"Please select a log file", "Please select a rejected records file"}));
}

TEST_F(WizardFrmTest, ATargetThatCannotBeReachedStillOpensItsConnectionPage) {
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtPostgreSQL;
    w.ServerName = QStringLiteral("127.0.0.1");
    // The port is on this machine and no server is expected behind it, so the connection fails
    // without a real server being involved.
    w.Port = 1;
    w.Database = QStringLiteral("none");
    w.UserName = QStringLiteral("nobody");
    wizard_.SetWConnection(w);
    // An entry put in by hand serves as a marker: if the failed listing cleared the box, it would
    // be gone.
    target_.Panel->cbtdTables->addItem(QStringLiteral("kept"));
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.TargetConnectionP));
    EXPECT_EQ(Active(), wizard_.TargetConnectionP);
    // The list is read off the window's thread; its failure is said under
    // the box, which keeps what it had.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !target_.Panel->TablesList->Running(); }, 120000))
        << "the target table list";
    // No box may appear, as the user has done nothing but enter the page. The failure is told by
    // the label under the list instead.
    EXPECT_TRUE(prompter_.prompts.empty());
    EXPECT_TRUE(target_.Panel->lblTablesList->isVisible());
    EXPECT_FALSE(target_.Panel->lblTablesList->text().isEmpty());
    EXPECT_EQ(target_.Panel->cbtdTables->findText(QStringLiteral("kept")), 0);
}

// A server target whose server is not named yet lists nothing on the way in
// and says nothing; once named, the table box opened empty lists.
TEST_F(WizardFrmTest, TheTargetTablesAreListedOnceThereIsAServerToAsk) {
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtPostgreSQL;
    w.Port = 1;
    wizard_.SetWConnection(w);
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.TargetConnectionP));
    editor::TWriterPropPanel& p = *target_.Panel;
    // Asked right after the page was entered: with no server name, no reading may have been
    // started at all, rather than one that fails quickly.
    EXPECT_FALSE(p.TablesList->Running());
    EXPECT_FALSE(p.lblTablesList->isVisible());
    // Opening the list is also a request for tables, but there is still no server to ask. The
    // popup is closed again before typing so that the keys do not go to it.
    p.cbtdTables->showPopup();
    EXPECT_FALSE(p.TablesList->Running());
    p.cbtdTables->hidePopup();
    Type(p.cbTdServer->lineEdit(), QStringLiteral("127.0.0.1"));
    p.cbtdTables->showPopup();
    // Checked without a wait: opening the box must start the reading at once. The wait that
    // follows lets it end before the test looks at the failure label and is torn down.
    EXPECT_TRUE(p.TablesList->Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.TablesList->Running(); }, 120000))
        << "the target table list";
    EXPECT_TRUE(p.lblTablesList->isVisible());
    EXPECT_TRUE(prompter_.prompts.empty());
}

// The target pages have accelerators as the source pages do: Alt and a
// letter reaches each box; the wizard shows no statements of the user's own.
TEST_F(WizardFrmTest, TheTargetPagesAcceleratorsReachTheirBoxes) {
    TWriterConnection w;
    w.ConnectionType = TDataTargetType::dtPostgreSQL;
    w.ServerName = QStringLiteral("127.0.0.1");
    w.Port = 1;
    wizard_.SetWConnection(w);
    wizard_.show();
    wizard_.activateWindow();
    // Alt shortcuts and the focus widget depend on an active window. Without this wait the first
    // case could fail just because the window system had not activated the window yet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard_));
    editor::TWriterPropPanel& p = *target_.Panel;
    struct Case {
        shell::TWizardPage* page;
        Qt::Key key;
        QWidget* box;
    };
    // The same letter may appear on different pages, as T does here for the server and for the
    // transformation. It has to be unique only among what is visible at one time.
    const Case cases[] = {
        {wizard_.TargetConnectionP, Qt::Key_T, p.cbTdServer},
        {wizard_.TargetConnectionP, Qt::Key_D, p.cbDatabase},
        {wizard_.TargetConnectionP, Qt::Key_U, p.edUserName},
        {wizard_.TargetConnectionP, Qt::Key_P, p.edPassword},
        {wizard_.TargetConnectionP, Qt::Key_O, p.sePort},
        {wizard_.TargetConnectionP, Qt::Key_G, p.cbtdTables},
        {wizard_.TransformationsP, Qt::Key_T, p.rgTransformation},
        {wizard_.ErrorHandlingP, Qt::Key_Q, p.cbRQuote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        // The cases are grouped by page, and a page is entered once for its whole group. Entering
        // the connection page again would start another listing of the tables.
        if (Active() != c.page) {
            ASSERT_TRUE(W().SetActivePage(c.page));
        }
        QApplication::processEvents();
        // From elsewhere, so that only the letter can bring the focus.
        W().BackButton->setFocus();
        QTest::keyClick(&wizard_, c.key, Qt::AltModifier);
        // The focus may land inside the box and not on it: an editable combo box passes it to its
        // line edit, and a group box to one of its buttons. An ancestor check accepts both.
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == c.box || (focus && c.box->isAncestorOf(focus)))
            << (focus ? focus->objectName().toStdString() : "nothing");
        if (c.page == wizard_.TransformationsP) {
            EXPECT_FALSE(p.cbUseUserDefinedSQL->isVisible());
            EXPECT_FALSE(p.tbSQL->isVisible());
        }
    }
    // Entering the connection page started a listing, and it must have ended before the fixture is
    // torn down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.TablesList->Running(); }, 120000))
        << "the target table list";
}

TEST_F(WizardFrmTest, ScriptsAndTheirFiles) {
    // A lower-case "export" is an import script.
    wizard_.SetOperationType(TOperationType::otExport);
    // The form is set to export first, so falling back to import is a visible change. The first
    // line must match "EXPORT" exactly, including its case.
    wizard_.SetScript(QStringLiteral("export\n"));
    EXPECT_EQ(wizard_.OperationType(), TOperationType::otImport);

    // "EXPORT" alone switches to export and changes nothing.
    wizard_.cbDataDelimeter->setCurrentText(QStringLiteral("|"));
    wizard_.SetScript(QStringLiteral("EXPORT"));
    EXPECT_EQ(wizard_.OperationType(), TOperationType::otExport);
    EXPECT_EQ(wizard_.cbDataDelimeter->currentText(), "|");

    // An export script round trip through a UTF-16 file keeps its encoding.
    wizard_.SetScript(QStringLiteral("EXPORT\n\nDatasource\n\nSearchString=x\n\nDatatarget\n\n"
                                     "Delimiter=;\nQuote=\"\nExportFile=%1\n\nSqlBefore\n\n"
                                     "select 1\n\nSqlAfter\n\nselect 2\n")
                          .arg(Path("out.txt")));
    EXPECT_EQ(wizard_.cbDataDelimeter->currentText(), ";");
    EXPECT_EQ(wizard_.feExport->text(), Path("out.txt"));
    // The script is taken from the form and not written by hand, so the bytes put into the file
    // are the form's own output, and saving it again can be compared byte for byte.
    const QString script = wizard_.GetScript();
    // FF FE is the byte order mark of little-endian UTF-16. The text is appended as raw 16-bit
    // units, hence twice its length in bytes, and ends in CRLF because saving writes one after the
    // script.
    QByteArray utf16("\xFF\xFE");
    const QString text = script + QStringLiteral("\r\n");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    testing::WriteFileBytes(Path("job.cfg"), utf16);
    // The box is changed before loading, so the semicolon found afterwards can only come from the
    // file.
    wizard_.cbDataDelimeter->setCurrentText(QStringLiteral(","));
    wizard_.LoadFromFile(Path("job.cfg"));
    EXPECT_EQ(wizard_.cbDataDelimeter->currentText(), ";");
    EXPECT_EQ(wizard_.feSave->text(), Path("job.cfg"));
    EXPECT_EQ(wizard_.windowTitle(), "Kestrava (64bit) [" + Path("job.cfg") + "]");
    wizard_.SaveToFile(Path("again.cfg"));
    // Equality of all bytes covers the byte order mark, the encoding, the line ends and the
    // content at once. The form remembers the encoding of the file it last loaded and uses it for
    // a file with another name.
    EXPECT_EQ(testing::ReadFileBytes(Path("again.cfg")), utf16);

    // A bad integer shows the error and keeps what was read before it.
    wizard_.ParseConnection = true;
    // With ParseConnection off, the connection keys would not be read and the bad port would go
    // unnoticed, which is why it was switched on just before. SearchString stands ahead of Port,
    // so it was already applied when the error came.
    EXPECT_ANY_THROW(wizard_.SetScript(
        QStringLiteral("EXPORT\n\nDatasource\n\nSearchString=kept\nPort=abc\n")));
    EXPECT_EQ(wizard_.RConnection().SearchString, "kept");
}

// A script opened by the user brings its connections, also when the host
// did not ask for them (ShowWizard); saving over the opened file, or any
// file, is asked first, and a missing name is named.
TEST_F(WizardFrmTest, OpenedScriptsBringTheirConnectionsAndSavingAsksBeforeReplacing) {
    testing::WriteFileBytes(Path("orders.csv"), "ID,NAME\n1,Anna\n");
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)->execute("CREATE TABLE ORDERS (ID INTEGER, NAME VARCHAR(20))");
    const QString script = Path("job.tjs");
    const QByteArray text = QStringLiteral(
        "Datasource\r\n\r\nDataSourceType=TEXT\r\nDelimited=True\r\nDelimiter=,\r\n"
        "Quote=\"\r\nHeaderLines=1\r\nSourceFile=%1\r\n\r\nSourceFields\r\n\r\n"
        ":ID=[1,4]\r\n:NAME=[5,24]\r\n\r\nDataTarget\r\n\r\nDataTargetType=SQLITE\r\n"
        "Database=%2\r\nTargetTable=ORDERS\r\nTransformationType=ADD\r\n\r\n"
        "Field=ID\r\nMapping=Mapped To\r\nMappedTo=ID\r\n\r\nSqlBefore\r\n\r\nSqlAfter\r\n")
                                 .arg(Path("orders.csv"), t->database)
                                 .toUtf8();
    testing::WriteFileBytes(script, text);
    // This is the state in which a host that wants to keep its own connections leaves the form.
    // Opening a file by hand has to read the script's connections all the same, without changing
    // the switch.
    wizard_.ParseConnection = false;
    wizard_.show();
    Next();
    ASSERT_EQ(Active(), wizard_.OpenP);
    ClickRadio(wizard_.rbOpenConfig);
    prompter_.fileAnswers = {shell::FileChoice{script, 1}};
    QTest::mouseClick(wizard_.feOpen->parentWidget()->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join('|').toStdString();
    EXPECT_EQ(target_.Panel->Connection().Database, t->database);
    EXPECT_EQ(target_.Panel->Connection().TargetTable, "ORDERS");
    EXPECT_FALSE(wizard_.ParseConnection);  // the host's switch stays as it was

    ASSERT_TRUE(W().SetActivePage(wizard_.SaveP));
    EXPECT_EQ(wizard_.feSave->text(), script);
    Shot("24_save_opened");
    // One spy counts over three clicks on Finish. The count has to stay 0 after the refused
    // replacement and after the empty name, and become 1 only when the replacement is confirmed.
    QSignalSpy accepted(&wizard_, &QDialog::accepted);
    // No: the file and the wizard stay.
    prompter_.confirmAnswers = {shell::ConfirmAnswer::No};
    QTest::mouseClick(W().FinishButton, Qt::LeftButton);
    EXPECT_EQ(prompter_.Texts(PromptKind::Confirm),
              QStringList{"The file " + script + " already exists. Do you want to replace it?"});
    EXPECT_EQ(accepted.count(), 0);
    // The file is compared byte for byte with what the test wrote, so even a rewrite with the same
    // meaning would be noticed.
    EXPECT_EQ(testing::ReadFileBytes(script), text);
    // No name: said so.
    wizard_.feSave->clear();
    QTest::mouseClick(W().FinishButton, Qt::LeftButton);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error),
              QStringList{"Please enter a file name to save the configuration to"});
    EXPECT_EQ(accepted.count(), 0);
    // Yes: replaced, with the same job.
    Type(wizard_.feSave, script);
    prompter_.confirmAnswers = {shell::ConfirmAnswer::Yes};
    QTest::mouseClick(W().FinishButton, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_TRUE(testing::ReadFileBytes(script).contains("Database=" + t->database.toUtf8()));
}

// Alt and a letter reaches one widget on every page: none of a page's own
// widgets takes a letter of the navigation buttons or of another widget.
TEST_F(WizardFrmTest, EveryPageHasUniqueAccelerators) {
    wizard_.show();
    for (const TOperationType operation : {TOperationType::otImport, TOperationType::otExport}) {
        wizard_.SetOperationType(operation);
        for (int i = 0; i < W().PageCount(); ++i) {
            shell::TWizardPage* page = W().Page(i);
            // Pages that the operation switches off are passed over, as are those that cannot be
            // entered. The rest are visited in both operations, because the controls on a shared
            // page can differ between them.
            if (!page->PageEnabled() || !W().SetActivePage(page))
                continue;
            QApplication::processEvents();
            // Hidden tabs would escape a check of the visible widgets alone, so the faults are
            // collected for each tab of the window in turn. The whole wizard is passed in, which
            // brings the navigation buttons into the comparison.
            const QStringList faults = kestrava::testing::MnemonicFaultsOnEveryTab(&wizard_);
            EXPECT_TRUE(faults.isEmpty())
                << page->Title.toStdString() << ":\n" << faults.join(u'\n').toStdString();
        }
    }
}

// Alt+M on a page's "File Name:" puts the keys into its name box, not into
// the box that holds it with its "..." button.
TEST_F(WizardFrmTest, AltOnFileNameTypesIntoTheName) {
    wizard_.show();
    struct Case {
        TOperationType operation;
        shell::TWizardPage* page;
        QLineEdit* name;
    };
    const Case cases[] = {
        {TOperationType::otImport, wizard_.ErrorHandlingP, wizard_.feRejected},
        {TOperationType::otImport, wizard_.LoggingP, wizard_.feLog},
        {TOperationType::otImport, wizard_.SaveP, wizard_.feSave},
        {TOperationType::otExport, wizard_.TargetFileP, wizard_.feExport},
    };
    for (const Case& c : cases) {
        wizard_.SetOperationType(c.operation);
        ASSERT_TRUE(W().SetActivePage(c.page)) << c.page->Title.toStdString();
        QApplication::processEvents();
        c.name->clear();
        // The focus is moved away from the page first; otherwise the name box might already have
        // it and the shortcut would prove nothing.
        W().NextButton->setFocus();
        QTest::keyClick(&wizard_, Qt::Key_M, Qt::AltModifier);
        // The keys go to whatever widget has the focus, not to the expected box. If Alt+M led to
        // the surrounding box, the text would go there and the name would stay empty.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("job.cfg"));
        EXPECT_EQ(c.name->text(), QStringLiteral("job.cfg")) << c.page->Title.toStdString();
    }
    Shot("22_save_typed");
}

// Tab goes round every page: a page opens with the keys on its first
// control, each Tab moves on (a tab widget with a hidden bar, as the pages
// that hold a dialog's panel have, used to keep the focus where it was) and
// the round comes back through the page and the buttons.
TEST_F(WizardFrmTest, TabGoesRoundEveryPage) {
    wizard_.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard_));
    for (const TOperationType operation : {TOperationType::otImport, TOperationType::otExport}) {
        wizard_.SetOperationType(operation);
        for (int i = 0; i < W().PageCount(); ++i) {
            shell::TWizardPage* page = W().Page(i);
            if (!page->PageEnabled() || !W().SetActivePage(page))
                continue;
            QApplication::processEvents();
            const std::string title = page->Title.toStdString();
            // Works out whether anything on the page can be reached by Tab. A widget with a focus
            // proxy hands the focus on, perhaps through several steps, so the last in the chain
            // decides. Both ends have to be visible on the page, and the widget itself enabled.
            bool takesKeys = false;
            for (QWidget* w : page->findChildren<QWidget*>()) {
                const QWidget* target = w;
                while (target->focusProxy())
                    target = target->focusProxy();
                takesKeys = takesKeys || (w->isVisibleTo(page) && w->isEnabled() &&
                                          target->isVisibleTo(page) &&
                                          (target->focusPolicy() & Qt::TabFocus));
            }
            QWidget* const start = QApplication::focusWidget();
            ASSERT_TRUE(start) << title;
            // The rule holds both ways: a page with a control that takes the keys opens on it, and
            // a page without one leaves the focus on the navigation buttons.
            EXPECT_EQ(takesKeys, page->isAncestorOf(start))
                << title << ": opens on " << start->metaObject()->className();
            bool onPage = false;
            bool onNavigation = false;
            bool round = false;
            // Follows the focus until it returns to where it began. The bound of 80 keeps a ring
            // that never reaches its start from looping forever; the test then fails on `round`.
            for (int k = 0; k < 80 && !round; ++k) {
                QWidget* before = QApplication::focusWidget();
                onPage = onPage || page->isAncestorOf(before);
                onNavigation = onNavigation || before == W().NextButton ||
                               before == W().FinishButton || before == W().CancelButton;
                // A script editor takes Tab as text: the round ends there.
                if (before->inherits("QsciScintilla")) {
                    // Tab cannot leave such an editor, so the remaining part of the round cannot
                    // be walked. The navigation buttons are counted as reached, since otherwise
                    // the page would fail for something it is meant to do.
                    round = true;
                    onNavigation = true;
                    break;
                }
                QTest::keyClick(before, Qt::Key_Tab);
                // A Tab that leaves the focus in place would trap a keyboard user. The message
                // names the class and the object so that the widget can be found.
                ASSERT_NE(QApplication::focusWidget(), before)
                    << title << ": Tab stays on " << before->metaObject()->className() << " "
                    << before->objectName().toStdString();
                round = QApplication::focusWidget() == start;
            }
            EXPECT_TRUE(round) << title;
            EXPECT_EQ(takesKeys, onPage) << title;
            EXPECT_TRUE(onNavigation) << title;
        }
    }
}

// Where a page shows Finish, Next and the others stay where they were.
TEST_F(WizardFrmTest, TheNavigationButtonsKeepTheirPlaces) {
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.ProgressP));
    QApplication::processEvents();
    // The positions are taken on a page without Finish and compared on one that shows it. Finish
    // must then appear to the right of Next and push nothing aside.
    const int next = W().NextButton->x();
    const int back = W().BackButton->x();
    ASSERT_TRUE(W().SetActivePage(wizard_.LogP));
    QApplication::processEvents();
    Shot("22_log_buttons");
    EXPECT_EQ(W().NextButton->x(), next);
    EXPECT_EQ(W().BackButton->x(), back);
    EXPECT_GT(W().FinishButton->x(), next);
}

// The wizard's own size and the whole of a 1024x768 screen.
const QSize kScreenSizes[] = {QSize(980, 700), QSize(1024, 768)};

QString SizeName(const QSize& size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Places left empty in the grid of `group`'s visible buttons: every column
// starts at the top row and steps down one row at a time, and no column is
// longer than one before it.
QStringList GridHoles(const QButtonGroup* group) {
    // Buttons are grouped by their x position, and since the map is ordered, its columns come from
    // left to right. The later comparison of column lengths depends on that order.
    std::map<int, QList<const QAbstractButton*>> columns;
    for (const QAbstractButton* b : group->buttons())
        if (b->isVisible())
            columns[b->x()] << b;
    // The first pass finds the highest button of all and the smallest distance between two
    // neighbours in a column, which is taken as the height of one row. If each column has a single
    // button, step stays at INT_MAX, but then the loop that adds to it has nothing to visit.
    int top = INT_MAX;
    int step = INT_MAX;
    for (auto& [x, buttons] : columns) {
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        top = std::min(top, buttons.first()->y());
        for (qsizetype i = 1; i < buttons.size(); ++i)
            step = std::min(step, buttons[i]->y() - buttons[i - 1]->y());
    }
    QStringList holes;
    qsizetype longest = INT_MAX;
    // The second pass compares each column with those two values and allows two pixels for
    // rounding. Buttons at 10, 34 and 82 give a step of 24; the gap of 48 is more than 26, so a
    // place is reported empty above the third.
    for (const auto& [x, buttons] : columns) {
        if (buttons.first()->y() - top > 2)
            holes << "the column of " + buttons.first()->text() + " starts below the top";
        for (qsizetype i = 1; i < buttons.size(); ++i)
            if (buttons[i]->y() - buttons[i - 1]->y() > step + 2)
                holes << "a place is empty above " + buttons[i]->text();
        // Lengths may stay equal or shrink from left to right: 5, 5, 4 is fine, while 5, 6 is
        // reported for the second column.
        if (buttons.size() > longest)
            holes << "the column of " + buttons.first()->text() + " is longer than the one before";
        longest = buttons.size();
    }
    return holes;
}

// At each size the page shows every text whole, no control over another
// and every row of its short lists, and leaves a screenshot.
void ExpectReadableAtEachSize(QWidget* window, QWidget* page,
                              const std::function<void(const QString&)>& shot) {
    // The events are processed after each resize so that the layout has settled before anything is
    // measured. The callback takes the picture and may add checks of its own for that size; it
    // runs before the general check, so a picture exists even when faults are found.
    for (const QSize& size : kScreenSizes) {
        window->resize(size);
        QApplication::processEvents();
        shot(SizeName(size));
        const QStringList faults = testing::LayoutFaults(page);
        EXPECT_TRUE(faults.isEmpty())
            << SizeName(size).toStdString() << ": " << faults.join("; ").toStdString();
    }
}

// The Format page of a text source: the pivot check box clear of the
// fields it switches on, both terminator lists whole, one widget per
// letter, and Alt+D reaching "Delimited".
TEST_F(WizardFrmTest, TheFormatPageShowsItsControlsWhole) {
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.DSTypeP));
    ClickSourceKind(TDataSourceType::dsText);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.UseMaskP);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.SourceFileFormatlP);
    ExpectReadableAtEachSize(&wizard_, Active(),
                             [this](const QString& size) { Shot("06_format_" + size); });
    // A larger font makes the lists' rows taller; they grow with them.
    {
        // The replacement function sets the new font and returns the old one, which lets the guard
        // put the old one back at the end of the block. The font belongs to the whole application
        // and would otherwise change the later checks and tests.
        testing::ScopedReplacement<QFont> font(
            [](QFont f) {
                const QFont old = QApplication::font();
                QApplication::setFont(f);
                return old;
            },
            QFont(QApplication::font().family(), 11));
        QApplication::processEvents();
        Shot("06_format_larger_font");
        EXPECT_EQ(testing::LayoutFaults(Active()), QStringList());
    }
    // Each visible letter is mapped to the texts that use it, so more than one text means that Alt
    // and this letter is ambiguous.
    for (const auto& [letter, texts] : testing::VisibleMnemonics(&wizard_))
        EXPECT_EQ(texts.size(), 1)
            << "Alt+" << QString(letter).toStdString() << " on " << texts.join(", ").toStdString();
    // The other choice is selected first, so that Alt+D has something to change.
    ClickRadio(source_.Panel->rbFixed);
    QTest::keyClick(&wizard_, Qt::Key_D, Qt::AltModifier);
    // A button's mnemonic clicks it after a short show of the press.
    EXPECT_TRUE(QTest::qWaitFor([this] { return source_.Panel->rbDelimited->isChecked(); }, 60000));
}

// Both kind pages lay out the kinds they show without gaps, for an import
// and for an export, and their captions fit.
TEST_F(WizardFrmTest, TheKindPagesHaveNoHoles) {
    wizard_.show();
    for (const TOperationType operation : {TOperationType::otImport, TOperationType::otExport}) {
        wizard_.SetOperationType(operation);
        const QString name = operation == TOperationType::otImport ? "import" : "export";
        // The kind page may already be active from the pass before. Going by way of another page
        // makes the form enter it anew, so that it is laid out for the current operation.
        ASSERT_TRUE(W().SetActivePage(wizard_.OperationTypeP));
        ASSERT_TRUE(W().SetActivePage(wizard_.DSTypeP));
        ExpectReadableAtEachSize(&wizard_, Active(), [&](const QString& size) {
            Shot("04_source_type_" + name + "_" + size);
            EXPECT_EQ(GridHoles(source_.Panel->KindButtons), QStringList()) << size.toStdString();
        });
    }
    // The target page exists for imports only, so the operation left by the loop has to be changed
    // back before it can be entered.
    wizard_.SetOperationType(TOperationType::otImport);
    ASSERT_TRUE(W().SetActivePage(wizard_.TargetTypePage));
    ExpectReadableAtEachSize(&wizard_, Active(), [&](const QString& size) {
        Shot("10_target_type_" + size);
        EXPECT_EQ(GridHoles(target_.Panel->KindButtons), QStringList()) << size.toStdString();
    });
}

// The route map makes room for a step whose title grows with the kind: the
// source connection step of a workbook is shown whole.
TEST_F(WizardFrmTest, TheRouteMapShowsTheSourceConnectionStepWhole) {
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.DSTypeP));
    ClickSourceKind(TDataSourceType::dsExcel);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.UseMaskP);
    QApplication::processEvents();
    // The caption is measured in bold, the widest form in which the map may draw it. If it fits
    // then, it also fits in the normal weight.
    QFont bold = W().RouteMapSteps->font();
    bold.setBold(true);
    int step = 0;
    // A step's number counts only the enabled pages before it. Four precede the source connection
    // page here, so it is shown as number 5.
    for (int i = 0; i < W().PageCount() && W().Page(i) != wizard_.UseMaskP; ++i)
        step += W().Page(i)->PageEnabled() ? 1 : 0;
    const QString caption = QStringLiteral("%1. %2").arg(step + 1).arg(wizard_.UseMaskP->Title);
    EXPECT_EQ(caption, QStringLiteral("5. Excel File(s) Connection Details"));
    // The text room of a step: the map less its margins.
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(caption), W().RouteMapSteps->width() - 26);
    Shot("05_route_map_whole");
}

// A kind that an export cannot read gives its place to one it can, and
// comes back when the user turns to an import again.
TEST_F(WizardFrmTest, AKindThatCannotBeExportedGivesWayToOne) {
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.DSTypeP));
    ClickSourceKind(TDataSourceType::dsExcel);
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    ASSERT_EQ(Active(), wizard_.OperationTypeP);
    ClickRadio(wizard_.rbExport);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.DSTypeP);
    Shot("04_source_type_export_moved");
    const QAbstractButton* checked = source_.Panel->KindButtons->checkedButton();
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->isEnabled()) << checked->text().toStdString();
    EXPECT_TRUE(checked->isVisible()) << checked->text().toStdString();
    // The page that follows is that kind's.
    ClickNext();
    // The title is made from the caption of the selected button. This shows that the wizard has
    // really taken the other kind and has not just moved the mark on the page.
    EXPECT_EQ(W().TitleLbl->text(), checked->text() + " Connection Details");
    // Two steps back, from the connection page over the kind page to the operation page.
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    ASSERT_EQ(Active(), wizard_.OperationTypeP);
    ClickRadio(wizard_.rbImport);
    ClickNext();
    // The form remembers the displaced kind together with the one chosen in its place, and
    // restores it while that replacement is still selected.
    EXPECT_EQ(source_.Panel->SelectedKind(), TDataSourceType::dsExcel);
    // A kind the user chose while exporting stays.
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    ClickRadio(wizard_.rbExport);
    ClickNext();
    // This time the user picks a kind while exporting. The remembered pair no longer applies, so
    // turning to an import must leave SQLite selected and not bring Excel back.
    ClickSourceKind(TDataSourceType::dsSqLite);
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    ClickRadio(wizard_.rbImport);
    ClickNext();
    EXPECT_EQ(source_.Panel->SelectedKind(), TDataSourceType::dsSqLite);
}

// A SQLite target asks for its database file before its table and offers
// no ODBC data source administrator; an ODBC target does.
TEST_F(WizardFrmTest, TheSqliteTargetPageAsksForItsFileFirst) {
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.TargetTypePage));
    ClickTargetKind(TDataTargetType::dtSqLite);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.TargetConnectionP);
    editor::TWriterPropPanel& t = *target_.Panel;
    ExpectReadableAtEachSize(&wizard_, Active(), [&](const QString& size) {
        Shot("11_target_connection_sqlite_" + size);
        ASSERT_TRUE(t.fe->isVisible());
        ASSERT_TRUE(t.cbtdTables->isVisible());
        // The two boxes may have different parents, so their own y values cannot be compared. Both
        // are mapped into the wizard's coordinates first.
        EXPECT_LT(t.fe->mapTo(&wizard_, QPoint()).y(), t.cbtdTables->mapTo(&wizard_, QPoint()).y());
    });
    EXPECT_FALSE(t.Tools.ODBCAdministrator->isVisible());
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    ClickTargetKind(TDataTargetType::dtODBC);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.TargetConnectionP);
    Shot("11_target_connection_odbc");
    EXPECT_TRUE(t.Tools.ODBCAdministrator->isVisible());
}

// The mapping page at the wizard's own size and on a 1024x768 screen: the
// mapping panel shows all its groups without scrolling, the target grid
// several fields, and the source its header bands and a few records.
TEST_F(WizardFrmTest, TheMappingPageGivesItsPartsRoom) {
    // Twenty records are more than the view needs, so a lack of visible rows can only come from a
    // lack of room.
    QByteArray csv = "ID,NAME,AMOUNT\n";
    for (int i = 1; i <= 20; ++i)
        csv += QByteArray::number(i) + ",Name" + QByteArray::number(i) + ",1.50\n";
    testing::WriteFileBytes(Path("orders.csv"), csv);
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)
        ->execute(
            "CREATE TABLE ORDERS (ID INTEGER, NAME VARCHAR(20), AMOUNT NUMERIC(10,2), "
            "CITY VARCHAR(20), ZIP VARCHAR(10), JOINED DATE, NOTE VARCHAR(40))");
    TWriterConnection w = unitest::WriterConnection(Backend::SQLite, *t);
    w.TargetTable = QStringLiteral("ORDERS");
    wizard_.SetWConnection(w);
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.DSTypeP));
    ClickSourceKind(TDataSourceType::dsText);
    ClickNext();
    Type(source_.Panel->fe, Path("orders.csv"));
    ClickNext();
    ASSERT_EQ(Active(), wizard_.SourceFileFormatlP);
    ClickRadio(source_.Panel->rbDelimited);
    source_.Panel->seHeader->setValue(1);
    ASSERT_TRUE(W().SetActivePage(wizard_.MappingP));
    editor::TImpEdFrm& e = *wizard_.ise;
    // The table has seven columns, and the height check below asks for room for seven rows. Fewer
    // fields here would mean that the target was not read.
    ASSERT_GE(e.Model().FieldsList().RecordCount(), 7);
    auto* panel = e.findChild<QScrollArea*>(QStringLiteral("pMappingScroll"));
    ASSERT_TRUE(panel);
    ExpectReadableAtEachSize(&wizard_, &e, [&](const QString& size) {
        Shot("14_mapping_" + size);
        const std::string at = size.toStdString();
        // A scroll bar whose maximum is 0 has nothing to scroll, so the whole panel fits into its
        // area.
        EXPECT_EQ(panel->verticalScrollBar()->maximum(), 0) << at;
        const int row = e.gFieldsList->verticalHeader()->defaultSectionSize();
        // Heights are counted in rows of the grid's own default size and not in pixels, so the
        // check holds for other fonts and styles. The source grid below is measured the same way,
        // with its fixed rows and three records.
        EXPECT_GE(e.gFieldsList->viewport()->height(), 7 * row) << at;
        const editor::TSourceGrid& data = *e.Source->gData;
        EXPECT_GE(data.viewport()->height(),
                  (editor::TSourcePreview::kFixedRows + 3) * data.DefaultRowHeight())
            << at;
        // Every command of the target's and the source's tool bars shows,
        // none folded away.
        for (shell::TWrappingToolBar* bar : {e.tbTarget, e.Source->tbSource}) {
            // Hidden commands are passed over, since the wizard switches several off. For the
            // others the button must lie inside the bar's rectangle: a button cut off at the edge
            // can still count as visible.
            for (QAction* a : bar->actions()) {
                if (!a->isVisible())
                    continue;
                const QWidget* button = bar->WidgetForAction(a);
                ASSERT_TRUE(button) << a->text().toStdString();
                EXPECT_TRUE(button->isVisible() && bar->rect().contains(button->geometry()))
                    << at << ": " << a->text().toStdString();
            }
        }
        EXPECT_TRUE(e.Source->actOpenFileDirectory->isVisible()) << at;
        EXPECT_TRUE(e.tbCheckScript->isVisible()) << at;
    });
}

// An export's Select Statement: every command of the statement editor's
// tool bar shows at the wizard's sizes, none folded behind a chevron.
TEST_F(WizardExportTest, TheSelectStatementEditorShowsEveryButton) {
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.OperationTypeP));
    ClickRadio(wizard_.rbExport);
    Next();
    ClickSourceKind(TDataSourceType::dsSqLite);
    Next();
    Type(source_.Panel->fe, db_);
    Next();
    ASSERT_EQ(Active(), wizard_.SourceIsTableOrSqlP);
    ClickRadio(source_.Panel->rbOdbcStatemet);
    // The statement editor sits on the source dialog's panel, so this is the same widget the
    // dialog itself uses; it appears once the statement choice is made.
    shell::TTextEditorFrame& editor = *source_.Panel->SqlEditorFrm;
    ASSERT_TRUE(editor.isVisible());
    ExpectReadableAtEachSize(&wizard_, Active(), [&](const QString& size) {
        Shot("07_select_statement_" + size);
        const std::string at = size.toStdString();
        shell::TWrappingToolBar& bar = *editor.tb;
        for (QAction* a : bar.actions()) {
            if (!a->isVisible())
                continue;
            const QWidget* button = bar.WidgetForAction(a);
            ASSERT_TRUE(button) << a->text().toStdString();
            EXPECT_TRUE(button->isVisible() && bar.rect().contains(button->geometry()))
                << at << ": " << a->text().toStdString();
        }
        // The loop before this skips hidden actions and would also pass if these two were hidden.
        // Naming them makes sure that they are there.
        for (QAction* a : {editor.tbReplace, editor.tbClear})
            EXPECT_TRUE(bar.WidgetForAction(a)->isVisible()) << at;
    });
}

// An export job from a configuration file, for the runs below.
class WizardRunTest : public WizardExportTest {
  protected:
    QString ExportConfig() {
        const QString file = Path("export.cfg");
        // The same database file stands under both Database and SourceFile. A single export file
        // and a directory are both given, while the job lists its tables in SourceTables; the
        // tests then look for the result in the directory, as orders.txt.
        testing::WriteFileBytes(
            file, QStringLiteral("EXPORT\r\n\r\nDatasource\r\n\r\nDataSourceType=SQLITE\r\n"
                                 "Database=%1\r\nSourceIsTable=True\r\nSourceTable=orders\r\n"
                                 "SourceTables=orders\r\nReadAllData=True\r\nFileEncoding=0\r\n"
                                 "SourceFile=%1\r\n\r\nDatatarget\r\n\r\nDelimiter=,\r\n"
                                 "Quote=\"\r\nExportFile=%2\r\nExportDirectory=%3\r\n")
                      .arg(db_, Path("single.txt"), Path("out"))
                      .toUtf8());
        // LoadFromFile reads the connections of a script only with this switch on. A file chosen
        // on the Load Configuration page would bring them anyway, so this serves the test that
        // loads directly.
        wizard_.ParseConnection = true;
        return file;
    }
};

TEST_F(WizardRunTest, OpenConfigurationAndRunGoesStraightToTheRun) {
    const QString file = ExportConfig();
    wizard_.show();
    Next();
    ClickRadio(wizard_.rbOpenAndRun);
    prompter_.fileAnswers = {shell::FileChoice{file, 1}};
    QTest::mouseClick(wizard_.feOpen->parentWidget()->findChild<QPushButton*>(), Qt::LeftButton);
    // Checked without a wait: choosing the file loads the job and changes the page within the
    // click, while the run itself starts later by its timer.
    EXPECT_EQ(Active(), wizard_.ProgressP);
    WaitForRun();
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    EXPECT_EQ(wizard_.OperationType(), TOperationType::otExport);
    EXPECT_TRUE(QFile::exists(Path("out/orders.txt")));
    EXPECT_TRUE(wizard_.isVisible());
}

TEST_F(WizardRunTest, AHostStartedWithAnArgumentGetsControlBackOnce) {
    wizard_.LoadFromFile(ExportConfig());
    wizard_.HostArgument = QStringLiteral("job.cfg");
    // The run starts from Ready; after it the wizard closes itself.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &wizard_, [this] {
        ADD_FAILURE() << "the wizard stayed open";
        wizard_.done(QDialog::Accepted);
    });
    guard.start(60000);
    // These steps have to happen inside the event loop of exec(), so they are queued now and run
    // once that loop has started.
    QTimer::singleShot(0, &wizard_, [this] {
        W().SetActivePage(wizard_.ReadyP);
        ClickNext();
    });
    // The result is a cancel although the run succeeded: the job has already been done, and the
    // host is not asked to act on an accepted dialog.
    EXPECT_EQ(wizard_.exec(), QDialog::Rejected);
    guard.stop();
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
    EXPECT_TRUE(QFile::exists(Path("out/orders.txt")));
    // A later showing opens normally and stays until the user closes it.
    QTimer::singleShot(200, &wizard_, [this] {
        EXPECT_TRUE(wizard_.isVisible());
        QTest::keyClick(&wizard_, Qt::Key_Escape);
    });
    // The host argument is still set and the last run still counts as a success. The form must
    // nevertheless stay open this time, and it is the Escape key that ends it. If it had closed by
    // itself, the visibility check in the callback would fail.
    EXPECT_EQ(wizard_.exec(), QDialog::Rejected);
}

// Closed before its timer fires, the wizard starts no run: the timer can
// fire in the same turn of the event loop that closes it, before the host
// gets control back.
TEST_F(WizardRunTest, ClosingBeforeTheTimerFiresStartsNoRun) {
    wizard_.LoadFromFile(ExportConfig());
    // As the control's Execute starts a run.
    ASSERT_TRUE(W().SetActivePage(wizard_.ProgressP));
    // The timer is started directly, with the form already on the Progress page, and the window is
    // closed before the event loop has had a chance to deliver it. Closing must stop the timer;
    // otherwise it would fire later and start a run without a window.
    wizard_.Timer1->start();
    wizard_.show();
    wizard_.close();
    EXPECT_FALSE(wizard_.isVisible());
    EXPECT_FALSE(wizard_.Timer1->isActive());
    EXPECT_FALSE(wizard_.Running());
}

// "Create new configuration" after a loaded job starts from what the wizard
// showed before it: no mapping, filter, source file, header count, table or
// name of that job remains. A loaded script holds what it says: one without
// a Filter key has no filter, whatever the job before had.
TEST_F(WizardFrmTest, ANewConfigurationStartsFromTheInitialState) {
    testing::WriteFileBytes(Path("orders.csv"), "ID,NAME\n1,Anna\n");
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)->execute("CREATE TABLE ORDERS (ID INTEGER, NAME VARCHAR(20))");
    // The filter argument also decides about the header count: with a filter the script has both
    // keys, without one it has neither. The second script can therefore show that absent keys are
    // reset and not carried over from the job before.
    auto script = [&](const QString& name, const QString& filter) {
        testing::WriteFileBytes(
            Path(name),
            QStringLiteral("Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=,\n"
                           "Quote=\"\n%1SourceFile=%2\n%3\nSourceFields\n\n"
                           ":ID=[1,4]\n:NAME=[5,24]\n\nDataTarget\n\nDataTargetType=SQLITE\n"
                           "Database=%4\nTargetTable=ORDERS\nTransformationType=ADD\n\n"
                           "Field=ID\nMapping=Mapped To\nMappedTo=ID\n\nField=NAME\n"
                           "Mapping=Mapped To\nMappedTo=NAME\n")
                .arg(filter.isEmpty() ? "" : "HeaderLines=1\n", Path("orders.csv"), filter,
                     t->database)
                .toUtf8());
        return Path(name);
    };
    const QString withFilter = script("filter.tjs", "Filter=ID <> ''\n");
    const QString withoutFilter = script("plain.tjs", {});
    wizard_.show();
    // Title and source settings are recorded before anything is loaded. They are compared at the
    // end, so the test does not have to know the defaults themselves.
    const QString firstTitle = wizard_.windowTitle();
    const TReaderConnection firstSource = source_.Panel->Connection();
    Next();
    ASSERT_EQ(Active(), wizard_.OpenP);
    ClickRadio(wizard_.rbOpenConfig);
    prompter_.fileAnswers = {shell::FileChoice{withFilter, 1}};
    QTest::mouseClick(wizard_.feOpen->parentWidget()->findChild<QPushButton*>(), Qt::LeftButton);
    editor::TMappingModel& model = wizard_.ise->Model();
    // These assertions make sure that the job really was loaded. Without them the later checks for
    // empty values would also pass if loading had done nothing.
    ASSERT_EQ(model.State().Filter, "ID <> ''");
    ASSERT_EQ(model.FieldsList().RecordCount(), 2);
    ASSERT_EQ(model.FieldsList().Row(0).MappingType, "Mapped To");
    Shot("02_open_loaded");

    // A script without the filter and the header count has neither.
    wizard_.OpenChosenFile(withoutFilter);
    EXPECT_EQ(model.State().Filter, "");
    EXPECT_EQ(source_.Panel->Connection().HeaderLines, 0u);
    EXPECT_FALSE(wizard_.GetScript().contains("Filter=ID"));
    // The fuller job is loaded again, so that there is a filter, a header count and a mapping to
    // get rid of when the new configuration is chosen.
    wizard_.OpenChosenFile(withFilter);

    ClickRadio(wizard_.rbNewConfig);
    // Leaving the page with "new configuration" selected is what brings the first settings back;
    // clicking the radio button alone is not tested for it.
    Next();
    ASSERT_EQ(Active(), wizard_.OperationTypeP);
    EXPECT_EQ(model.State().Filter, "");
    EXPECT_EQ(model.FieldsList().RecordCount(), 0);
    const TReaderConnection source = source_.Panel->Connection();
    EXPECT_EQ(source.SourceFile, firstSource.SourceFile);
    EXPECT_EQ(source.HeaderLines, firstSource.HeaderLines);
    EXPECT_EQ(source.ConnectionType, firstSource.ConnectionType);
    const TWriterConnection target = target_.Panel->Connection();
    EXPECT_EQ(target.TargetTable, "");
    EXPECT_EQ(target.Database, "");
    EXPECT_EQ(wizard_.windowTitle(), firstTitle);
    EXPECT_EQ(wizard_.feSave->text(), "");
    ASSERT_TRUE(W().SetActivePage(wizard_.MappingP));
    Shot("14_mapping_new_configuration");
    // Checked again after the Mapping page has been entered, because entering it can read fields
    // from the target. With no target left, it must not bring the old ones back.
    EXPECT_EQ(model.FieldsList().RecordCount(), 0);
    // The line break in front keeps the search to lines that begin with the key, so a word that
    // merely contains it does not count.
    EXPECT_FALSE(wizard_.GetScript().contains("\nField=")) << wizard_.GetScript().toStdString();
}

// The target kind says at once whether this build loads it, and a change
// of kind takes no file or table name of the kind before into its boxes.
TEST_F(WizardFrmTest, TheTargetKindSaysAtOnceWhetherThisBuildLoadsIt) {
    wizard_.show();
    ASSERT_TRUE(W().SetActivePage(wizard_.TargetTypePage));
    // The label is a private member of the form, so the test finds it by its object name.
    auto* line = wizard_.findChild<QLabel*>(QStringLiteral("lbTargetKinds"));
    ASSERT_TRUE(line);
    struct Case {
        TDataTargetType kind;
        QString says;
    };
    const Case cases[] = {
        {TDataTargetType::dtText, "Text File targets are not available here; this build loads into "},
        {TDataTargetType::dtExcel, "Excel File targets are not available here; this build loads into "},
        {TDataTargetType::dtSqLite, "This build loads into "},
    };
    for (const Case& c : cases) {
        ClickTargetKind(c.kind);
        EXPECT_TRUE(line->text().startsWith(c.says)) << line->text().toStdString();
        // Each of the three texts has to name a kind that can be loaded, also when the selected
        // one cannot, so that the user knows what to choose instead.
        EXPECT_TRUE(line->text().contains("SQLite")) << line->text().toStdString();
        EXPECT_TRUE(line->isVisible());
        Shot(QStringLiteral("10_target_type_kind_%1").arg(static_cast<int>(c.kind)));
        EXPECT_EQ(testing::LayoutFaults(Active()), QStringList());
    }
    ClickNext();
    ASSERT_EQ(Active(), wizard_.TargetConnectionP);
    editor::TWriterPropPanel& p = *target_.Panel;
    // The last kind of the loop was SQLite, so this is the file box of a database target. The name
    // and the table typed here are the values that must not appear after the change to a text
    // file.
    Type(p.fe, Path("target.db"));
    p.cbtdTables->setEditText(QStringLiteral("ORDERS"));
    QTest::mouseClick(W().BackButton, Qt::LeftButton);
    ClickTargetKind(TDataTargetType::dtText);
    ClickNext();
    ASSERT_EQ(Active(), wizard_.TargetConnectionP);
    Shot("11_target_connection_after_kind_change");
    EXPECT_EQ(p.fe->text(), "");
    // The connection is checked beside the box, since a cleared box with an old value behind it
    // would still send the job to the wrong place.
    EXPECT_EQ(target_.Panel->Connection().TargetFile, "");
    EXPECT_EQ(target_.Panel->Connection().TargetTable, "");
}

// Cancel while a job runs asks first, saying what the target keeps: No
// leaves the job running to its end, Yes stops it and closes the wizard
// once it has ended.
TEST_F(WizardFrmTest, CancelDuringARunAsksFirst) {
    const std::optional<unitest::Target> t = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(t);
    db::Session::open(t->settings)->execute("CREATE TABLE BIG (ID INTEGER, NAME VARCHAR(20))");
    QByteArray rows = "ID,NAME\n";
    for (int i = 1; i <= 400000; ++i)
        rows += QByteArray::number(i) + ",name " + QByteArray::number(i) + '\n';
    testing::WriteFileBytes(Path("big.csv"), rows);
    wizard_.feLog->setText(Path("big.log"));
    wizard_.show();
    struct Case {
        bool commit;
        shell::ConfirmAnswer answer;
        const char* kept;
    };
    // The commit setting decides what the question has to say about the rows already loaded. The
    // declined case comes first because the wizard stays open after it and can be used for the
    // second.
    const Case cases[] = {
        {true, shell::ConfirmAnswer::No, "the rows it has loaded stay in the target"},
        {false, shell::ConfirmAnswer::Yes, "the rows it has loaded so far are rolled back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commit ? "CommitData=True" : "CommitData=False");
        testing::WriteFileBytes(
            Path("big.tjs"),
            QStringLiteral("Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=,\n"
                           "Quote=\"\nHeaderLines=1\nLineTerminator={LF}\nSourceFile=%1\n\n"
                           "SourceFields\n\n:ID=[1,8]\n:NAME=[9,28]\n\nDataTarget\n\n"
                           "DataTargetType=SQLITE\nDatabase=%2\nTargetTable=BIG\n"
                           "TransformationType=ADD\nCommitData=%3\n\nField=ID\n"
                           "Mapping=Mapped To\nMappedTo=ID\n\nField=NAME\nMapping=Mapped To\n"
                           "MappedTo=NAME\n")
                .arg(Path("big.csv"), t->database, c.commit ? "True" : "False")
                .toUtf8());
        ASSERT_TRUE(W().SetActivePage(wizard_.OpenP));
        ClickRadio(wizard_.rbOpenAndRun);
        QSignalSpy reported(&wizard_, &TWizardFrm::StatusReported);
        QSignalSpy finished(&wizard_, &TWizardFrm::RunFinished);
        prompter_.fileAnswers = {shell::FileChoice{Path("big.tjs"), 1}};
        QTest::mouseClick(wizard_.feOpen->parentWidget()->findChild<QPushButton*>(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reported.count() > 1 || finished.count() > 0; }, 30000))
            << "the run's second report";
        ASSERT_TRUE(wizard_.Running()) << "the run ended before it could be cancelled";
        // The prompts are cleared and the answer is queued just before the click, so the count of
        // one question covers this Cancel alone.
        prompter_.prompts.clear();
        prompter_.confirmAnswers = {c.answer};
        QTest::mouseClick(W().CancelButton, Qt::LeftButton);
        const QStringList asked = prompter_.Texts(PromptKind::Confirm);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith("The job is still running (")) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains(c.kept)) << asked[0].toStdString();
        if (c.answer == shell::ConfirmAnswer::No) {
            WaitForRun();
            EXPECT_TRUE(wizard_.isVisible());
            EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString();
            Shot("21_progress_cancel_declined");
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard_.isVisible(); }, 60000))
                << "the wizard's close after the stop";
            EXPECT_TRUE(wizard_.RunStopped());
            // After the stop the wizard closes by itself. That close must not ask again, so there
            // is still one question in all.
            EXPECT_EQ(prompter_.Texts(PromptKind::Confirm).size(), 1);
        }
    }
}

// The Ready page names what the job writes into and how: the database
// file of a file database, the file of a file target (which has no user),
// the filter, the mapped fields, and what the job lacks.
TEST_F(WizardFrmTest, TheSummaryNamesTheTargetItsFilterAndMappings) {
    struct Case {
        TDataTargetType kind;
        QString database;
        QString file;
        QString has;
        bool user;
    };
    const Case cases[] = {
        {TDataTargetType::dtSqLite, "/d/orders.db", {}, "Target type is SqLite connection\n /d/orders.db\n", false},
        {TDataTargetType::dtText, {}, "/d/out.txt", "\n Target File:/d/out.txt\n", false},
        {TDataTargetType::dtPostgreSQL, "shop", {}, "Target type is an PostgreSql Server Database\n", true},
    };
    for (const Case& c : cases) {
        // The summary is built from a plain record without the form, which lets these cases set
        // combinations directly and needs no file or server.
        TSummaryInput in;
        in.Source.ConnectionType = TDataSourceType::dsText;
        in.Source.SourceFile = QStringLiteral("/d/in.csv");
        in.Target.ConnectionType = c.kind;
        in.Target.Database = c.database;
        in.Target.TargetFile = c.file;
        // The user name is filled in for each kind. Only the server database may print it, so its
        // absence in the other two is a decision of the summary and not of missing input.
        in.Target.UserName = QStringLiteral("anna");
        in.Target.TargetTable = QStringLiteral("ORDERS");
        in.Filter = QStringLiteral("ID <> ''");
        in.Mappings = {QStringLiteral("ID = [ID]"), QStringLiteral("NAME = [NAME]")};
        in.Missing = {QStringLiteral("Please provide Target text file name")};
        const QString s = ReadySummary(in);
        SCOPED_TRACE(s.toStdString());
        EXPECT_TRUE(s.contains(c.has));
        EXPECT_EQ(s.contains("\n User:anna\n"), c.user);
        EXPECT_TRUE(s.contains("\nFilter:\n  ID <> ''\n"));
        EXPECT_TRUE(s.contains("\nMapped Fields:\n  ID = [ID]\n  NAME = [NAME]\n"));
        // What is missing has to come last, where the user reads it just before starting the run.
        EXPECT_TRUE(s.endsWith("\nThe job cannot run yet:\n  Please provide Target text file name"));
    }
}

// An export without its file says so on Ready before it is started.
TEST_F(WizardFrmTest, ReadyNamesAMissingExportFile) {
    wizard_.SetOperationType(TOperationType::otExport);
    wizard_.show();
    const QString missing =
        QStringLiteral("The job cannot run yet:\n  No export file or export directory is set");
    ASSERT_TRUE(W().SetActivePage(wizard_.ReadyP));
    EXPECT_TRUE(wizard_.mSummary->toPlainText().contains(missing))
        << wizard_.mSummary->toPlainText().toStdString();
    // The name is typed on its page and Ready is entered again, because its text is composed on
    // entry. The missing line must then be gone.
    ASSERT_TRUE(W().SetActivePage(wizard_.TargetFileP));
    Type(wizard_.feExport, Path("out.csv"));
    ASSERT_TRUE(W().SetActivePage(wizard_.ReadyP));
    EXPECT_FALSE(wizard_.mSummary->toPlainText().contains(QStringLiteral("cannot run yet")))
        << wizard_.mSummary->toPlainText().toStdString();
}

TEST_F(WizardFrmTest, TheSummaryMasksPasswords) {
    TReaderConnection r;
    r.ConnectionType = TDataSourceType::dsODBC;
    // The password sits inside a connection string, in two spellings: PWD for the source and
    // Password for the target. The source's driver and user have to stay readable, and its masked
    // part reads PWD=****.
    r.Server = QStringLiteral("Driver=X;UID=u;PWD=secret");
    r.IsTable = false;
    r.SelectStatement = QStringLiteral("select 1");
    TSummaryInput in;
    in.Source = r;
    in.Target.ConnectionType = TDataTargetType::dtSqLite;
    in.Target.ServerName = QStringLiteral("Password=other;Database=x");
    in.Target.TargetTable = QStringLiteral("T");
    in.CreateLog = true;
    in.LogFile = QStringLiteral("/l.log");
    const QString s = ReadySummary(in);
    EXPECT_FALSE(s.contains("secret"));
    EXPECT_FALSE(s.contains("other"));
    EXPECT_TRUE(s.contains("   DSN: Driver=X;UID=u;PWD=****")) << s.toStdString();
    EXPECT_TRUE(s.contains(" Source SQL:\n   select 1"));
    EXPECT_TRUE(s.contains(" Target Table:T"));
    EXPECT_TRUE(s.endsWith("Log File:\n  /l.log"));
}

}  // namespace
}  // namespace kestrava::wizard
