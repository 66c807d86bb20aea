// The control panel driven as a host drives it: properties set, a method
// called, the modal wizard answered with a click on its Cancel button, the
// properties read back. Screenshots go to build/screenshots/panel.
#include "shell/panel/tollam.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <limits>
#include <type_traits>

#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/mapping/imp_ed_frm.h"
#include "platform/db/session.h"
#include "platform/rtl/exception.h"
#include "shell/typelib/itollamx_members.h"
#include "shell/wizard/wizard_frm.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/sql_editor_frm.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/wizard/route_map_wizard.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

void Shot(QWidget* w, const QString& name) {
    // The pictures go to a folder beside the common screenshot folder. It is made on each call,
    // which does no harm when it already exists.
    QDir(testing::ScreenshotDir()).mkpath(QStringLiteral("../panel"));
    testing::Screenshot(w, QStringLiteral("../panel/") + name);
}

// Arms an answer for the wizard that the next call shows: `look` runs on
// it, then a click on Cancel closes it.
std::shared_ptr<bool> CancelNextWizard(std::function<void(wizard::TWizardFrm&)> look = {}) {
    // `look` is moved into the closure because the answer runs later, inside the modal call, when
    // this function has long returned. The flag handed back tells whether the answer ran. Tests
    // assert it after the call, since otherwise a wizard that never showed would leave their
    // checks unrun.
    return testing::AnswerNextModal([look = std::move(look)](QWidget* modal) {
        auto* w = qobject_cast<wizard::TWizardFrm*>(modal);
        // A failed ASSERT returns from the lambda, so nothing below touches a window of another
        // class.
        ASSERT_TRUE(w) << "the modal window is not the wizard";
        w->resize(1100, 760);
        if (look)
            look(*w);
        QTest::mouseClick(w->JvWizard1->CancelButton, Qt::LeftButton);
    });
}

// Each test gets its own prompter, which holds the file choices the test queues and the error
// texts raised meanwhile, and its own folder, which is deleted with the fixture.
class TollamTest : public ::testing::Test {
  protected:
    RecordingPrompter prompter_;
    QTemporaryDir dir_;
};

TEST_F(TollamTest, ANewPanelShowsTheWizardWithoutWelcomeLoadSaveSqlPagesAndBanner) {
    TTollam panel;
    EXPECT_EQ(panel.size(), QSize(20, 20));
    // The wizard is not made with the panel. It stays null until the first call that needs it.
    EXPECT_EQ(panel.WizardX(), nullptr);
    // What can be seen only while the wizard is open, such as the active page and the banner's
    // visibility, is copied out by the callback and checked after the call. The wizard outlives
    // its modal run, so the page pointer can still be compared then.
    shell::TWizardPage* first = nullptr;
    bool banner = true;
    std::vector<bool> skipped;
    auto answered = CancelNextWizard([&](wizard::TWizardFrm& w) {
        first = w.JvWizard1->ActivePage();
        banner = w.JvWizard1->RouteMapSteps->isVisible();
        for (TWizardPage* p : {w.WelcomeP, w.OpenP, w.SaveP, w.SqlBeforeP, w.SqlAfterP})
            skipped.push_back(!p->PageEnabled());
        Shot(&w, QStringLiteral("new_panel"));
    });
    panel.ShowWizard();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(first, panel.WizardX()->OperationTypeP);
    EXPECT_FALSE(banner);
    // One entry for each of the five optional pages, all of them skipped.
    EXPECT_EQ(skipped, std::vector<bool>(5, true));
}

TEST_F(TollamTest, TheSwitchedOnPagesAndTheBannerShow) {
    TTollam panel;
    // A reference to the panel's live set: what is assigned here is what the next call hands to
    // the wizard.
    TollamProperties& p = panel.Properties();
    p.ShowWelcomePage = p.ShowLoadPage = p.ShowSavePage = true;
    p.ShowSqlBeforePage = p.ShowSqlAfterPage = p.ShowBanner = true;
    // SetWizardImage takes a file name, so the banner has to exist on disk. Its odd size of 40 by
    // 120 lets the callback tell that this very picture was loaded.
    const QString picture = dir_.filePath(QStringLiteral("banner.png"));
    QPixmap banner(40, 120);
    // The pixels of a new QPixmap are undefined until they are filled.
    banner.fill(Qt::darkCyan);
    ASSERT_TRUE(banner.save(picture));
    panel.SetWizardImage(picture);
    bool shown = false;
    auto answered = CancelNextWizard([&](wizard::TWizardFrm& w) {
        // With the welcome page switched on the wizard starts there, not on the operation type
        // page as a new panel does.
        EXPECT_EQ(w.JvWizard1->ActivePage(), w.WelcomeP);
        shown = w.JvWizard1->RouteMapSteps->isVisible();
        EXPECT_EQ(w.JvWizard1->RouteMapSteps->Picture().size(), QSize(40, 120));
        for (TWizardPage* page : {w.OpenP, w.SaveP, w.SqlBeforeP, w.SqlAfterP})
            EXPECT_TRUE(page->PageEnabled()) << page->Title.toStdString();
        Shot(&w, QStringLiteral("all_pages_and_banner"));
    });
    panel.ShowWizard();
    ASSERT_TRUE(*answered);
    EXPECT_TRUE(shown);
}

// The first call makes the wizard; it gives a source kind only to a panel
// that has none yet.
TEST_F(TollamTest, TheFirstCallGivesTextAsSourceKindOnlyWhenNoneIsSet) {
    struct Case {
        TDataSourceType before;
        TDataSourceType after;
    };
    // The first row has no kind and must get text; the second has ODBC and must keep it.
    for (const Case c : {Case{TDataSourceType::dsNone, TDataSourceType::dsText},
                         Case{TDataSourceType::dsODBC, TDataSourceType::dsODBC}}) {
        TTollam panel;
        panel.Properties().SourceType = c.before;
        // Called for its side effect: it makes the wizard without showing it, so no modal answer
        // has to be armed.
        panel.GetScript();
        EXPECT_EQ(panel.Properties().SourceType, c.after) << int(c.before);
        // Set after the first call, it stays.
        panel.Properties().SourceType = TDataSourceType::dsSqLite;
        // The wizard exists by now, so this call must leave the kind as it was set.
        panel.GetScript();
        EXPECT_EQ(panel.Properties().SourceType, TDataSourceType::dsSqLite);
    }
}

// A new configuration reads every table and every record: the Restrictions
// page shows it, and an export script of the defaults says so.
TEST_F(TollamTest, ANewConfigurationReadsEverything) {
    TTollam panel;
    bool allTables = false;
    bool allData = false;
    auto answered = CancelNextWizard([&](wizard::TWizardFrm& w) {
        // On to Restrictions as a user goes: Next through the source pages.
        for (int i = 0; i < 8 && w.JvWizard1->ActivePage() != w.RestrictionsP; ++i)
            QTest::mouseClick(w.JvWizard1->NextButton, Qt::LeftButton);
        // The clicks are bounded at eight, so a page that refuses to be left ends in this failure
        // and not in an endless loop. The ASSERT leaves this lambda only; the helper still clicks
        // Cancel, and ShowWizard returns.
        ASSERT_EQ(w.JvWizard1->ActivePage(), w.RestrictionsP);
        // The source dialog is reached through a static function because the panels share one, so
        // its state is read while this panel's wizard is open.
        editor::TReaderPropPanel& source = *TTollam::ReaderPropFrm()->Panel;
        allTables = source.rbReadAllTables->isChecked();
        allData = source.rbReadAllData->isChecked();
        Shot(&w, QStringLiteral("new_configuration_restrictions"));
    });
    panel.ShowWizard();
    ASSERT_TRUE(*answered);
    EXPECT_TRUE(allTables);
    EXPECT_TRUE(allData);
    // The fields are checked after the Cancel because closing the wizard reads the settings back
    // into the panel, where a switch could be lost.
    EXPECT_TRUE(panel.Properties().SourceReadAllData);
    EXPECT_TRUE(panel.Properties().SourceReadAllTables);
    // A new panel stands on import, whose script comes from the mapping editor. Export gives the
    // script that spells out the two read switches.
    panel.Properties().OperationType = TOperationType::otExport;
    const QString script = panel.GetScript();
    EXPECT_TRUE(script.contains(QStringLiteral("ReadAllData=True"))) << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("ReadAllTables=True"))) << script.toStdString();
}

TEST_F(TollamTest, SqlTextsShowOnTheirPagesAndReadBackAfterCancel) {
    TTollam panel;
    TollamProperties& p = panel.Properties();
    p.SqlBefore = QStringLiteral("A");
    p.SqlAfter = QStringLiteral("B");
    p.ShowSqlBeforePage = p.ShowSqlAfterPage = true;
    QStringList before, after;
    auto answered = CancelNextWizard([&](wizard::TWizardFrm& w) {
        // Jumps straight to the page. The result is asserted because the lines read next mean
        // nothing if the page did not open.
        ASSERT_TRUE(w.JvWizard1->SetActivePage(w.SqlBeforeP));
        before = w.SqlEditorBefore->Lines();
        Shot(&w, QStringLiteral("sql_before"));
        ASSERT_TRUE(w.JvWizard1->SetActivePage(w.SqlAfterP));
        after = w.SqlEditorAfter->Lines();
        Shot(&w, QStringLiteral("sql_after"));
    });
    panel.ShowWizard();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(before, QStringList{QStringLiteral("A")});
    EXPECT_EQ(after, QStringList{QStringLiteral("B")});
    // The texts have been through the editors' line lists by now. "A" must come back as "A", with
    // no line break added on the way.
    EXPECT_EQ(p.SqlBefore, QStringLiteral("A"));
    EXPECT_EQ(p.SqlAfter, QStringLiteral("B"));
}

TEST_F(TollamTest, ExecuteOpensOnTheProgressPageAndACancelBeforeTheRunStartsNone) {
    TTollam panel;
    // The run is held past the Cancel below, however slow the machine.
    (void)panel.GetScript();
    // The wizard has to exist before its interval can be set, which is why GetScript is called
    // first. Taken as milliseconds, the largest int is almost 25 days.
    panel.WizardX()->RunTimerInterval = std::numeric_limits<int>::max();
    bool onProgress = false;
    bool timing = false;
    auto answered = CancelNextWizard([&](wizard::TWizardFrm& w) {
        onProgress = w.JvWizard1->ActivePage() == w.ProgressP;
        timing = w.Timer1->isActive();
        Shot(&w, QStringLiteral("execute"));
    });
    // A Cancel before the run is no failure: Execute returns normally here, and an exception would
    // fail the test.
    panel.Execute();
    ASSERT_TRUE(*answered);
    EXPECT_TRUE(onProgress);
    EXPECT_TRUE(timing);
    // The Cancel has to stop the timer too. Left active, it could still start the run after the
    // wizard has closed.
    EXPECT_FALSE(panel.WizardX()->Timer1->isActive());
    EXPECT_FALSE(panel.WizardX()->Running());
}

// A failed run fails Execute with what the Processing page says. The
// wizard stays on that page until its user closes it; in a host started
// with an argument no one watches it, so the failure closes it as a
// success would.
TEST_F(TollamTest, AFailedRunFailsExecuteWithThePagesWords) {
    const QString csv = dir_.filePath(QStringLiteral("Orders.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("CUSTOMERID,AMOUNT\nALFKI,814.50\nANATR,88.80\n");
    // Closed before the run so that both records are on disk when the source is read.
    file.close();
    const QString database = dir_.filePath(QStringLiteral("orders.db"));
    QFile created(database);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    // SQLite takes a file of length zero as an empty database, so creating the file is enough for
    // the session below to open it.
    created.close();
    db::ConnectionSettings sqlite;
    sqlite.providerName = QStringLiteral("SQLite");
    sqlite.database = database;
    // The database refuses every row.
    db::Session::open(sqlite)->execute(
        "CREATE TABLE Orders (CUSTOMERID VARCHAR(10) CHECK (length(CUSTOMERID) > 10), "
        "AMOUNT DECIMAL(10,2))");
    // The script has a Datasource, a SourceFields and a DataTarget section, parted by blank lines.
    // The loop below adds one block for each field, which maps it to the target column of the same
    // name.
    QStringList script{"Datasource", "", "DataSourceType=TEXT", "Delimited=True", "Delimiter=,",
                       "Quote=\"", "HeaderLines=1", "SourceFile=" + csv, "", "SourceFields", "",
                       ":[CUSTOMERID]=[1,10]", ":[AMOUNT]=[11,20]", "", "DataTarget", "",
                       "DataTargetType=SQLITE", "Database=" + database, "TargetTable=Orders",
                       "TransformationType=ADD", ""};
    for (const char* field : {"CUSTOMERID", "AMOUNT"})
        script << QStringLiteral("Field=") + field << "Mapping=Mapped To"
               << QStringLiteral("MappedTo=[%1]").arg(field) << "IfNull=Ignore"
               << "IfError=Set To Null" << "Key=False" << "";
    TTollam panel;
    // Set before SetScript so that it is already in force when the script is read.
    panel.Properties().ParseConnection = true;
    panel.SetScript(script.join(u'\n'));
    // ALFKI and ANATR have five characters where the CHECK demands more than ten, so both rows
    // fail: 2 of 2 rejected, the first error at 1.
    const QString words = QStringLiteral(
        "Transformation was rolled back\n2 of 2 record(s) were rejected\nFirst error: Record/Line: 1");
    // Both turns use the same panel and wizard, so the second also shows that a failed run does
    // not keep Execute from running and failing again.
    for (const bool hostArgument : {false, true}) {
        SCOPED_TRACE(hostArgument ? "a host with an argument" : "a host without one");
        // SetScript has made the wizard by now, so the pointer can be followed before Execute.
        wizard::TWizardFrm& w = *panel.WizardX();
        // Assigned on both turns, because the wizard is kept between them and would otherwise
        // carry the last value along.
        w.HostArgument = hostArgument ? QStringLiteral("--execute") : QString();
        QString page;
        auto answered = testing::AnswerNextModal(
            [&](QWidget*) {
                // qWaitFor keeps the event loop turning, so the run can go on meanwhile. Either
                // sign ends the wait: with a host argument the wizard may already be hidden before
                // the "Finished" caption is seen.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible() || w.btnStop->text() == "Finished"; },
                                            60000));
                if (hostArgument) {
                    // Closed by the run's end, not by a click.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 60000));
                    return;
                }
                // The page's text is copied while the wizard is still open, before the click that
                // closes it.
                page = w.MStatus->toPlainText();
                Shot(&w, QStringLiteral("execute_failed"));
                EXPECT_TRUE(w.isVisible());
                QTest::mouseClick(w.JvWizard1->CancelButton, Qt::LeftButton);
            });
        QString failure;
        try {
            panel.Execute();
            // Reached only when Execute returns without throwing. ADD_FAILURE records that and
            // lets the checks below run.
            ADD_FAILURE() << "Execute succeeded";
        } catch (const rtl::Exception& e) {
            failure = e.message();
        }
        ASSERT_TRUE(*answered);
        // Only the beginning is compared; the wording after the first error's number is left open.
        EXPECT_TRUE(failure.startsWith(words)) << failure.toStdString();
        // Directions to the wizard's user are of no use to the caller of Execute, so they must not
        // be part of the failure.
        EXPECT_FALSE(failure.contains(QStringLiteral("Click next"))) << failure.toStdString();
        // With a host argument the callback returns before it reads the page, so there is no text
        // to compare.
        if (!hostArgument) {
            EXPECT_TRUE(page.contains(failure)) << page.toStdString();
        }
    }
}

// A new control's job cannot run: Execute shows on the Processing page why
// (no source file, a target kind without a module), ends the run and fails
// with those words.
TEST_F(TollamTest, ARunThatCannotStartFailsExecuteWithItsReasons) {
    TTollam panel;
    QString page;
    auto answered = testing::AnswerNextModal(
        [&](QWidget*) {
            // The wizard is looked up inside the callback because a new panel has none until
            // Execute makes it.
            wizard::TWizardFrm& w = *panel.WizardX();
            // The caption on the stop button marks the end of the run, even of one that never got
            // going. The reasons are read after that, when the page is complete.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.btnStop->text() == "Finished"; }, 60000))
                << "the run's end";
            page = w.MStatus->toPlainText();
            Shot(&w, QStringLiteral("execute_cannot_start"));
            QTest::mouseClick(w.JvWizard1->CancelButton, Qt::LeftButton);
        },
        10000);
    QString failure;
    try {
        panel.Execute();
        ADD_FAILURE() << "Execute succeeded";
    } catch (const rtl::Exception& e) {
        failure = e.message();
    }
    ASSERT_TRUE(*answered);
    // Both reasons must be there, one to a line and in this order: the missing source file, then
    // the target kind. The list of available targets that follows is not compared.
    EXPECT_TRUE(failure.startsWith("Please provide Source text file name\nText File targets are "
                                   "not available here; this build loads into "))
        << failure.toStdString();
    EXPECT_TRUE(page.contains(failure)) << page.toStdString();
}

TEST_F(TollamTest, TargetTlsStaysWhateverTheWizardHolds) {
    TTollam panel;
    panel.Properties().TargetTLS = 1;
    auto answered = CancelNextWizard([](wizard::TWizardFrm& w) {
        // The connection is a copy, so the changed value reaches the wizard only through
        // SetWConnection.
        TWriterConnection c = w.WConnection();
        c.TLS = 0;
        w.SetWConnection(c);
    });
    panel.ShowWizard();
    ASSERT_TRUE(*answered);
    // The wizard holds 0 and the panel 1. Neither the read back after Cancel nor the one in
    // GetScript may carry the wizard's value over.
    EXPECT_EQ(panel.Properties().TargetTLS, 1);
    panel.GetScript();
    EXPECT_EQ(panel.Properties().TargetTLS, 1);
}

TEST_F(TollamTest, GetScriptGivesAnExportScriptOrTheMappingEditorsImportScript) {
    {
        TTollam panel;
        panel.Properties().OperationType = TOperationType::otExport;
        panel.Properties().ExportFile = dir_.filePath(QStringLiteral("out.txt"));
        const QString script = panel.GetScript();
        // Export scripts begin with the word EXPORT on a line of its own and use CR LF line ends.
        // That first word is also what tells them from an import script below.
        EXPECT_TRUE(script.startsWith(QStringLiteral("EXPORT\r\n"))) << script.toStdString();
        EXPECT_TRUE(script.contains(panel.Properties().ExportFile)) << script.toStdString();
    }
    TTollam panel;
    panel.Properties().TargetType = TDataTargetType::dtSqLite;
    panel.Properties().TargetTable = QStringLiteral("Orders");
    const QString script = panel.GetScript();
    EXPECT_FALSE(script.startsWith(QStringLiteral("EXPORT")));
    // The import script is exactly the editor's lines joined with CR LF, with nothing put before
    // or after them.
    EXPECT_EQ(script, panel.WizardX()->ise->GetScript().join(QStringLiteral("\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("Orders"))) << script.toStdString();
}

TEST_F(TollamTest, AScriptSetOnThePanelComesBackWithItsSettings) {
    TTollam panel;
    panel.Properties().OperationType = TOperationType::otExport;
    panel.Properties().ExportFile = QStringLiteral("first.txt");
    const QString script = panel.GetScript();
    // Both settings are changed after the script was taken, so a SetScript that did nothing would
    // leave second.txt and import behind and fail the checks.
    panel.Properties().ExportFile = QStringLiteral("second.txt");
    panel.Properties().OperationType = TOperationType::otImport;
    panel.SetScript(script);
    EXPECT_EQ(panel.Properties().OperationType, TOperationType::otExport);
    EXPECT_EQ(panel.Properties().ExportFile, QStringLiteral("first.txt"));

    const QString file = dir_.filePath(QStringLiteral("job.txt"));
    // The same round trip through a file: it is saved with first.txt, the field is changed to
    // third.txt, and loading has to bring first.txt back.
    panel.SaveToFile(file);
    panel.Properties().ExportFile = QStringLiteral("third.txt");
    panel.LoadFromFile(file);
    EXPECT_EQ(panel.Properties().ExportFile, QStringLiteral("first.txt"));
}

// The chosen file loads before the wizard shows; one that does not load is
// reported and the wizard shows all the same.
TEST_F(TollamTest, OpenScriptLoadsTheChosenFileAndShowsTheWizard) {
    TTollam panel;
    panel.Properties().OperationType = TOperationType::otExport;
    panel.Properties().ExportFile = QStringLiteral("chosen.txt");
    const QString job = dir_.filePath(QStringLiteral("export-job.txt"));
    // The job on disk now holds chosen.txt. The loop sets another name before each turn, so
    // chosen.txt can come back only by loading the file.
    panel.SaveToFile(job);
    // A folder is no file to load.
    const QString broken = dir_.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(broken));
    struct Case {
        QString file;
        bool loads;
    };
    // The order of the rows matters. The prompter keeps its error texts over both turns, so the
    // file that loads has to come first for the counts to be 0 and then 1.
    for (const Case& c : {Case{job, true}, Case{broken, false}}) {
        panel.Properties().ExportFile = QStringLiteral("other.txt");
        // Answers the file prompt of the OpenScript call below. Each turn queues one choice for
        // its one call.
        prompter_.fileAnswers.push_back(FileChoice{c.file});
        QString caption;
        // The caption is taken while the wizard is open. It names the file after a successful load
        // and must not name one that failed.
        auto answered = CancelNextWizard([&](wizard::TWizardFrm& w) { caption = w.windowTitle(); });
        panel.OpenScript();
        ASSERT_TRUE(*answered);
        EXPECT_EQ(panel.Properties().ExportFile,
                  c.loads ? QStringLiteral("chosen.txt") : QStringLiteral("other.txt"))
            << c.file.toStdString();
        EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), c.loads ? 0 : 1)
            << c.file.toStdString();
        EXPECT_EQ(caption.contains(c.file), c.loads) << caption.toStdString();
    }
}

TEST_F(TollamTest, AMissingWizardImageFailsOnlyTheCallsThatShowTheWizard) {
    TTollam panel;
    const QString missing = dir_.filePath(QStringLiteral("no-such-banner.bmp"));
    const QString text = dir_.filePath(QStringLiteral("banner.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture");
    f.close();
    // Two ways for an image to fail: a path with no file behind it, and a file that exists but
    // holds no picture.
    for (const QString& image : {missing, text}) {
        panel.SetWizardImage(image);
        // No modal answer is armed, so each of the three calls has to fail before it opens the
        // wizard.
        for (const auto& show : std::vector<std::function<void()>>{[&] { panel.ShowWizard(); },
                                                                   [&] { panel.Execute(); },
                                                                   [&] { panel.OpenScript(); }}) {
            try {
                show();
                ADD_FAILURE() << "shown with " << image.toStdString();
            } catch (const std::exception& e) {
                // The message must contain the image's path, so that the caller can tell which
                // file is at fault.
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(image)) << e.what();
            }
        }
        // GetScript shows no window, so the same unusable image must not stop it.
        EXPECT_FALSE(panel.GetScript().isEmpty());
    }
    // The failure goes to the caller as an exception and is not shown as an error prompt as well.
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
}

// Each property with a value unlike a new panel's, so a lost one shows.
struct TPropertyRow {
    // The field's name, which appears in the message when its value is lost.
    const char* Name;
    std::function<void(TollamProperties&)> Set;
    // Compares this one field in two sets, so that a failure points at a single property.
    std::function<bool(const TollamProperties&, const TollamProperties&)> Same;
};

// Picks a value by the field's type. Strings carry the row number, so 12 gives "v12", and
// enumerations take 1, the value after their zero. Other numbers take row % 7 + 2, so 12 gives 5 +
// 2 = 7; they stay between 2 and 8, clear of a new panel's 0 and small enough for a narrow field.
// The bool case has to stand before the last branch, which would accept a bool as well.
template <typename T>
void Distinct(T& field, int row) {
    if constexpr (std::is_same_v<T, QString>)
        field = QStringLiteral("v%1").arg(row);
    else if constexpr (std::is_same_v<T, bool>)
        field = true;
    else if constexpr (std::is_enum_v<T>)
        field = static_cast<T>(1);
    else
        field = static_cast<T>(row % 7 + 2);
}

// The rows made from the member table are expanded by one macro call and share its __LINE__, so
// __COUNTER__ is added to give each a number of its own. Two neighbouring fields that were swapped
// therefore show as well. The comma belongs to the row, so a member that expands to nothing leaves
// no stray one in the list.
#define TOLLAM_ROW(Field)                                                               \
    TPropertyRow{                                                                       \
        #Field, [](TollamProperties& p) { Distinct(p.Field, __LINE__ + __COUNTER__); }, \
        [](const TollamProperties& a, const TollamProperties& b) { return a.Field == b.Field; }},
#define TOLLAM_ROW_Field(Field) TOLLAM_ROW(Field)
#define TOLLAM_ROW_Tls(Field) TOLLAM_ROW(Field)
// The field is set directly and the panel's setter is passed by.
#define TOLLAM_ROW_Setter(Field) TOLLAM_ROW(Field)
// Visibility is kept by the widget and has no field in the set, so it gives no row.
#define TOLLAM_ROW_Visibility(Field)
#define TOLLAM_NO_METHOD(dispid, Name, Dir, Type, Param, Slot)
// The access column of the table picks the macro by its name. A new kind of access therefore does
// not compile here until it has a TOLLAM_ROW_ macro.
#define TOLLAM_PROPERTY(dispid, Name, Type, Access, Field, Slot) TOLLAM_ROW_##Access(Field)

const std::vector<TPropertyRow>& PropertyRows() {
    // Built once, on the first call. ImportConnectionEnabled is added by hand because it is a
    // field of the set that the member table does not list.
    static const std::vector<TPropertyRow> rows{KESTRAVA_ITOLLAMX_MEMBERS(
        TOLLAM_NO_METHOD, TOLLAM_PROPERTY) TOLLAM_ROW(ImportConnectionEnabled)};
    return rows;
}

TEST_F(TollamTest, EveryPropertySurvivesShowWizardAndCancel) {
    for (const TOperationType operation : {TOperationType::otImport, TOperationType::otExport}) {
        TTollam panel;
        TollamProperties& p = panel.Properties();
        // The general values go in first and the special ones below overwrite some of them; the
        // other way round the special ones would be lost.
        for (const TPropertyRow& row : PropertyRows())
            row.Set(p);
        // Values the dialogs hold as they are for these kinds: a table out
        // of the table list, no sub-folder search (a database has none), a
        // direct path load with a transformation that allows one, a rejected
        // delimiter and qualifier of their lists.
        p.OperationType = operation;
        p.SourceType = TDataSourceType::dsPostgreSQL;
        p.SourceTables = QStringLiteral("orders;lines");
        p.SourceTable = QStringLiteral("orders");
        p.SourceSearchInSubdirectories = false;
        p.TargetType = TDataTargetType::dtPostgreSQL;
        p.TransformationType = TTransformationType::ttDELETE;
        p.RejectedRecordsDelimeter = QStringLiteral("|");
        p.RejectedRecordsQualifier = QStringLiteral("\"");
        // A TLS field is 1 when on, but the general rule would have given it a number from 2 to 8.
        p.SourceTLS = p.TargetTLS = 1;
        // The general rule has put a made-up name here, and an image that cannot be loaded would
        // make ShowWizard throw.
        p.WizardImage.clear();
        // A copy, not a reference: ShowWizard writes the wizard's settings back into p, and the
        // copy keeps what was set for the comparison.
        const TollamProperties set = p;
        auto answered = CancelNextWizard();
        panel.ShowWizard();
        ASSERT_TRUE(*answered);
        for (const TPropertyRow& row : PropertyRows())
            EXPECT_TRUE(row.Same(set, p)) << row.Name << " lost, operation " << int(operation);
    }
    // The table's 102 properties less Visible, which has no field, plus ImportConnectionEnabled
    // make 102 again.
    EXPECT_EQ(PropertyRows().size(), 102u);
}

TEST_F(TollamTest, PanelsShareTheToolsModuleAndTheDialogsUntilTheLastIsGone) {
    // The module must be gone before the test starts, so a panel left alive by an earlier test in
    // the same process would show here.
    ASSERT_EQ(dmTools, nullptr);
    {
        // Held by a pointer so that it can be destroyed while the second panel lives on.
        auto first = std::make_unique<TTollam>();
        TdmTools* tools = dmTools;
        editor::TReaderPropFrm* source = TTollam::ReaderPropFrm();
        ASSERT_TRUE(tools && source && TTollam::WriterPropFrm());
        EXPECT_FALSE(source->Panel->DescriptionIsMandatory);
        EXPECT_FALSE(TTollam::WriterPropFrm()->Panel->DescriptionIsMandatory);
        TTollam second;
        EXPECT_EQ(dmTools, tools);
        EXPECT_EQ(TTollam::ReaderPropFrm(), source);
        // Both panels make their wizards on the shared module and dialogs before the first panel
        // goes.
        first->GetScript();
        second.GetScript();
        first.reset();
        EXPECT_EQ(dmTools, tools);
        // The second panel must still be able to work with what the two shared.
        EXPECT_FALSE(second.GetScript().isEmpty());
    }
    // The end of the block has destroyed the second panel, the last one, and the shared objects
    // must have gone with it.
    EXPECT_EQ(dmTools, nullptr);
    EXPECT_EQ(TTollam::ReaderPropFrm(), nullptr);
    EXPECT_EQ(TTollam::WriterPropFrm(), nullptr);
}

}  // namespace
}  // namespace kestrava::shell
