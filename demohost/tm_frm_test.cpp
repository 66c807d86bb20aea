/*
 * Checks the demo at two levels. The fixture registers a private copy of a test control once, then
 * gives each test a fresh window with its own control, clicks the real buttons and reads the
 * outcome back through Invoke or from the control's label, which lists the methods called. Clicks
 * that open a modal window block until it closes, so its answer is set up before the click. The
 * program tests start the demo as a separate process instead and judge it by exit code, output and
 * screenshots. Properties are read by literal identifier, so a renumbered member table shows up as
 * a failure.
 */
#include "demohost/tm_frm.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <memory>

#include "demohost/testing/registered_control.h"
#include "platform/com/class_factory.h"
#include "platform/com/variant.h"
#include "examples/orders/demo_script.h"
#include "platform/registry/registry.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/screenshot.h"

namespace kestrava::demohost {
namespace {

using namespace com;
using kestrava::testing::AnswerNextModal;

using testing::PrivateCopy;
using testing::Register;

// The caller owns the result and has to clear it if it can hold a string. VariantInit makes it
// empty beforehand, so a failed call does not return garbage. EXPECT is used because ASSERT cannot
// return from a function with a value.
VARIANT GetProperty(IDispatch* control, DISPID dispid) {
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none;
    EXPECT_EQ(control->Invoke(dispid, DISPATCH_PROPERTYGET, &none, &value, nullptr), S_OK)
        << dispid;
    return value;
}

// COM's true is -1, not 1, which is why the tests compare with -1 and 0. A boolean owns no memory,
// so nothing is cleared here.
VARIANT_BOOL GetBoolean(IDispatch* control, DISPID dispid) {
    const VARIANT v = GetProperty(control, dispid);
    EXPECT_EQ(v.vt, VT_BOOL) << dispid;
    return v.boolVal;
}

// The text is copied into the QString before VariantClear frees the BSTR. A value of another type
// gives a null string, which compares equal to an empty one.
QString GetString(IDispatch* control, DISPID dispid) {
    VARIANT v = GetProperty(control, dispid);
    const QString text = v.vt == VT_BSTR ? QStringFromBstr(v.bstrVal) : QString();
    VariantClear(&v);
    return text;
}

// Works on the copy that text() returns, so the button keeps its mnemonic: "E&xit" is compared as
// "Exit".
QString Caption(const QAbstractButton* b) {
    return b->text().remove(QLatin1Char('&'));
}

class TMFrmTest : public ::testing::Test {
  protected:
    // Has to come before the first window, since the constructor of TMFrm throws when the class is
    // not registered. Once is enough because the tests in the suite share the registry file.
    static void SetUpTestSuite() {
        Register(PrivateCopy(QStringLiteral(DEMO_TEST_CONTROL)),
                 registry::RootFile(registry::RootKey::CurrentUser));
    }

    // Waiting for exposure matters for the tests that click, type or check visibility: they need a
    // window that is really on the screen.
    void SetUp() override {
        frm_ = std::make_unique<TMFrm>();
        frm_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_.get()));
    }

    // The methods the stand-in control saw, one a line.
    QString Calls() const {
        // The marker text makes a missing widget fail a comparison readably instead of
        // dereferencing null. It also differs from the empty text of a control that has recorded
        // no call.
        auto* label = frm_->TollamX1Site->findChild<QLabel*>(QStringLiteral("StoreControl"));
        return label ? label->text() : QStringLiteral("<no control widget>");
    }

    // Clicks `button`; the wizard that the call opens is closed and its
    // caption returned.
    QString ClickAndCloseWizard(QPushButton* button) {
        QString wizard;
        // Installed before the click, because mouseClick does not return while the wizard's modal
        // loop runs. The caption is read before close, while the widget is certain to exist.
        const auto closed = AnswerNextModal([&](QWidget* w) {
            wizard = w->windowTitle();
            w->close();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(*closed);
        return wizard;
    }

    std::unique_ptr<TMFrm> frm_;
};

TEST_F(TMFrmTest, WindowShowsTheOptionsTheMethodsAndTheSampleScript) {
    EXPECT_EQ(frm_->windowTitle(), QStringLiteral("Kestrava Activex Demo"));
    // A dialog border: fixed size, centred on the screen.
    EXPECT_EQ(frm_->windowType(), Qt::Dialog);
    // Equal minimum and maximum sizes are what the layout's SetFixedSize constraint leaves behind.
    EXPECT_EQ(frm_->minimumSize(), frm_->maximumSize());
    const QPoint centre = frm_->screen()->availableGeometry().center();
    // The window centres itself by its client area, while the frame is measured here. A title bar
    // 30 pixels high, for instance, shifts the frame's centre by 15, which the tolerance of 40
    // allows.
    EXPECT_LE((frm_->frameGeometry().center() - centre).manhattanLength(), 40);
    QStringList groups;
    // The groups are found in the order in which they were created as children of the window, so
    // the list below depends on the constructor's order.
    for (const QGroupBox* g : frm_->findChildren<QGroupBox*>())
        groups << g->title();
    EXPECT_EQ(groups, (QStringList{"Interface Options:", "Methods:", "Usage example:"}));

    const std::pair<QCheckBox*, const char*> boxes[] = {
        {frm_->cbxShowWelcomePage, "Show Welcome Page"},
        {frm_->cbxShowLoad, "Show Load configuration Page"},
        {frm_->cbxShowSave, "Show Save configuration Page"},
        {frm_->cbxShowSqlBefore, "Show Sql Before Page"},
        {frm_->cbxShowSqlAfter, "Show Sql After Page"},
        {frm_->cbxShowBanner, "Show Banner"},
    };
    for (const auto& [box, caption] : boxes) {
        EXPECT_EQ(Caption(box), QString::fromLatin1(caption));
        EXPECT_TRUE(box->isChecked()) << caption;
    }
    EXPECT_EQ(Caption(frm_->Button1), QStringLiteral("Execute"));
    EXPECT_EQ(Caption(frm_->Button2), QStringLiteral("ShowWizard"));
    EXPECT_EQ(Caption(frm_->Button3), QStringLiteral("OpenScript"));
    EXPECT_EQ(Caption(frm_->Button5), QStringLiteral("About"));
    EXPECT_TRUE(frm_->Memo1->isVisible());
    EXPECT_TRUE(frm_->Memo1->isReadOnly());
    EXPECT_TRUE(frm_->Memo1->toPlainText().contains(QLatin1String("Execute()")));

    // The script is checked through the hidden memo since Execute sends that text, not the list it
    // was filled from.
    EXPECT_FALSE(frm_->Memo2->isVisible());
    const QStringList script = frm_->Memo2->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(script.size(), 98);
    EXPECT_EQ(script.front(), QStringLiteral("Datasource"));
    EXPECT_EQ(script.back(), QStringLiteral("SqlAfter"));
    // Whole lines are compared, so the trailing blanks after the delimiter and the quote count: a
    // memo or split that trimmed them would fail here.
    for (const char* line : {"Delimiter=, ", "Quote=\" ", "SourceFile=Orders.csv",
                             ":[AMOUNT]=[37,44]", "Server=ODBC_FOXPRO_TARLX",
                             "TargetTable=Orders", "Format=DD/MM/YYYY", "MappedTo=[AMOUNT]"})
        EXPECT_TRUE(script.contains(QString::fromLatin1(line))) << line;
    // With 98 lines this takes the entries from 93 to 97, so the empty lines between and after the
    // section names are pinned too.
    EXPECT_EQ(script.mid(script.size() - 5),
              (QStringList{"", "SqlBefore", "", "", "SqlAfter"}));
    EXPECT_EQ(script, examples::DemoScript());

    kestrava::testing::Screenshot(frm_.get(), QStringLiteral("TMFrm"));
}

TEST_F(TMFrmTest, TabOrderAndMnemonicsReachEveryControl) {
    const QList<QWidget*> expected{frm_->cbxShowWelcomePage,
                                   frm_->cbxShowLoad,
                                   frm_->cbxShowSave,
                                   frm_->cbxShowSqlBefore,
                                   frm_->cbxShowSqlAfter,
                                   frm_->cbxShowBanner,
                                   frm_->Button1,
                                   frm_->Button2,
                                   frm_->Button3,
                                   frm_->Button5,
                                   frm_->JvFilenameEdit1,
                                   frm_->JvFilenameEdit1Button,
                                   frm_->Memo1};
    QList<QWidget*> order;
    QWidget* w = expected.front();
    // The focus chain is a ring that also holds labels, group boxes and the hidden Memo2, so only
    // visible widgets that accept Tab are recorded. The walk ends back at the first box or once 14
    // entries are collected, one more than expected; an extra widget therefore makes the lists
    // differ.
    do {
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(frm_.get()))
            order << w;
        w = w->nextInFocusChain();
    } while (w != expected.front() && order.size() <= expected.size());
    EXPECT_EQ(order, expected);

    QSet<QChar> letters;
    QStringList captions;
    for (const QAbstractButton* b : frm_->findChildren<QAbstractButton*>())
        captions << b->text();
    // A label counts only if it has a buddy, because its mnemonic then moves the focus there.
    for (const QLabel* l : frm_->findChildren<QLabel*>())
        if (l->buddy())
            captions << l->text();
    for (const QString& c : captions) {
        // The browse button shows just three dots and has no letter of its own; it is reached by
        // Tab.
        if (c == QLatin1String("..."))
            continue;
        const qsizetype at = c.indexOf(QLatin1Char('&'));
        ASSERT_GE(at, 0) << c.toStdString();
        // The letter after the ampersand is the shortcut: in "Sa&ve" the ampersand is at 2 and the
        // letter at 3 is v. Lower case makes "&V" and "&v" clash, as they would on the keyboard.
        const QChar letter = c.at(at + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << c.toStdString();
        letters.insert(letter);
    }

    // Mnemonics are delivered only to the active window, so the keys below would be lost without
    // this wait.
    frm_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm_.get()));
    QTest::keyClick(frm_.get(), Qt::Key_L, Qt::AltModifier);
    // A mnemonic clicks with the button's short press animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frm_->cbxShowWelcomePage->isChecked(); }, 60000));
    // The letter belongs to the label, and its buddy takes the focus. That happens at once, with
    // no press animation to wait for.
    QTest::keyClick(frm_.get(), Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(frm_->JvFilenameEdit1->hasFocus());
}

TEST_F(TMFrmTest, ControlIsEmbeddedAndInvisible) {
    ASSERT_NE(frm_->Control(), nullptr);
    // The show event in SetUp has already run FormShow, which put this property to false.
    EXPECT_EQ(GetBoolean(frm_->Control(), 281), VARIANT_FALSE);
    auto* widget = frm_->TollamX1Site->findChild<QLabel*>(QStringLiteral("StoreControl"));
    ASSERT_NE(widget, nullptr);
    // Embedded and hidden are separate facts: the label is found inside the site, yet must not
    // show.
    EXPECT_FALSE(widget->isVisible());
}

// Each box unchecked in turn reaches its page switch; the others and the two
// connection switches stay on.
TEST_F(TMFrmTest, PrepareWizardPushesTheBoxesByDispatchIdentifier) {
    const std::pair<QCheckBox*, DISPID> boxes[] = {
        {frm_->cbxShowWelcomePage, 267}, {frm_->cbxShowLoad, 268},
        {frm_->cbxShowSave, 269},        {frm_->cbxShowSqlBefore, 270},
        {frm_->cbxShowSqlAfter, 271},    {frm_->cbxShowBanner, 272},
    };
    // Six rounds with one box off each time, and all six switches read back in each. Two
    // identifiers swapped in preparewizard would show as a 0 in the wrong place, which a single
    // round with all boxes on could not reveal.
    for (const auto& [unchecked, dispid] : boxes) {
        for (const auto& [box, id] : boxes)
            box->setChecked(box != unchecked);
        frm_->preparewizard();
        for (const auto& [box, id] : boxes)
            EXPECT_EQ(GetBoolean(frm_->Control(), id), box == unchecked ? 0 : -1)
                << "unchecked " << dispid << ", read " << id;
        EXPECT_EQ(GetBoolean(frm_->Control(), 208), -1);
        EXPECT_EQ(GetBoolean(frm_->Control(), 209), -1);
    }
    EXPECT_EQ(GetBoolean(frm_->Control(), 211), 0) << "only Execute and OpenScript parse";
}

TEST_F(TMFrmTest, ButtonsCallTheControlsMethods) {
    // The stand-in's run succeeds; its wizard stays open until closed, as
    // the test has no first argument.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Orders.csv"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ALFKI,10643,25/08/1997,814.50\n");
    }
    // The sample names its source file without a folder. A full path makes the run independent of
    // the directory in which the tests are started.
    frm_->Memo2->setPlainText(frm_->Memo2->toPlainText().replace(
        QStringLiteral("SourceFile=Orders.csv"), QStringLiteral("SourceFile=") + source));
    // ShowWizard has to be clicked first: Execute turns 211 on and nothing turns it off again, so
    // the check for 0 would fail after it.
    EXPECT_EQ(ClickAndCloseWizard(frm_->Button2), QStringLiteral("ShowWizard"));
    EXPECT_EQ(GetBoolean(frm_->Control(), 211), 0);
    EXPECT_EQ(ClickAndCloseWizard(frm_->Button1), QStringLiteral("Execute"));
    EXPECT_EQ(GetBoolean(frm_->Control(), 211), -1);
    EXPECT_EQ(ClickAndCloseWizard(frm_->Button3), QStringLiteral("OpenScript"));
    // Clicked without an answer prepared, so this relies on the test control's AboutBox opening no
    // modal window.
    QTest::mouseClick(frm_->Button5, Qt::LeftButton);
    // The property puts made by the handlers leave no line here, only methods do. SetScript has to
    // stand before Execute, which runs the script set last.
    EXPECT_EQ(Calls(), QStringLiteral("ShowWizard\nSetScript\nExecute\nOpenScript\nAboutBox"));

    Bstr script;
    // Out() lets the control store its string in the Bstr, which then frees it. Reading it after
    // the calls shows that the script came back unchanged, line ends included.
    ASSERT_EQ(frm_->Control()->GetScript(script.Out()), S_OK);
    EXPECT_EQ(script.ToQString(), frm_->Memo2->toPlainText());
}

// The picture is handed over only once chosen in the dialog; when it is gone
// later, the control's failure reaches the user as an error box naming it.
TEST_F(TMFrmTest, WizardImageFromTheDialogAndAFailingCallAsAnErrorBox) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("banner.bmp"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two bytes are enough, as the test needs a file that exists rather than a picture that
        // can be drawn.
        f.write("BM");
    }
    QString filter;
    // The ASSERT inside leaves only this lambda, not the test. The dialog can be cast to
    // QFileDialog because the window asks for Qt's own dialog instead of the native one.
    const auto chosen = AnswerNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        filter = dialog->nameFilters().join(QLatin1Char(';'));
        dialog->selectFile(image);
        // Return accepts the dialog with the selected file, which ends exec() and lets the click
        // below come back.
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(frm_->JvFilenameEdit1Button, Qt::LeftButton);
    ASSERT_TRUE(*chosen);
    EXPECT_EQ(filter, QStringLiteral("All files (*.bmp)"));
    EXPECT_EQ(frm_->JvFilenameEdit1->text(), image);
    EXPECT_EQ(GetString(frm_->Control(), 236), image);

    // Typing a name by hand hands nothing over.
    QTest::keyClicks(frm_->JvFilenameEdit1, QStringLiteral("x"));
    // The edit now ends in an extra x while the control still has the chosen path, so the two
    // differ on purpose.
    EXPECT_EQ(GetString(frm_->Control(), 236), image);

    // The control accepted the name while the file existed. Removing it now moves the failure to
    // the next button click.
    ASSERT_TRUE(QFile::remove(image));
    QString title, text;
    const auto shown = AnswerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        kestrava::testing::Screenshot(box, QStringLiteral("error-box"));
        box->accept();
    });
    QTest::mouseClick(frm_->Button2, Qt::LeftButton);
    ASSERT_TRUE(*shown);
    EXPECT_TRUE(title.startsWith(QStringLiteral("Kestrava Activex Demo"))) << title.toStdString();
    EXPECT_EQ(text, QStringLiteral("Cannot open file \"%1\"").arg(image));
    // An empty list, not the marker for a missing widget: the control is there, but the failure
    // came before it recorded a method.
    EXPECT_EQ(Calls(), QString()) << "the wizard never opened";
}

// A failed run fails Execute: its reason shows in an error box once the
// user has closed the wizard (the stand-in fails on an empty source file).
TEST_F(TMFrmTest, AFailedRunShowsItsReasonOnceTheWizardIsClosed) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Orders.csv"));
    {
        // Opening for writing creates the file, and nothing is written, so it exists with no rows.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    frm_->Memo2->setPlainText(frm_->Memo2->toPlainText().replace(
        QStringLiteral("SourceFile=Orders.csv"), QStringLiteral("SourceFile=") + source));
    QString text;
    std::shared_ptr<bool> shown;
    // Two modal windows follow one another, so the answer for the box is set up while the wizard
    // is still open. Set up after the click it would be too late, because the click returns only
    // when the box is gone.
    const auto closed = AnswerNextModal([&](QWidget* wizard) {
        shown = AnswerNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            kestrava::testing::Screenshot(box, QStringLiteral("failed-run-box"));
            box->accept();
        });
        wizard->close();
    });
    QTest::mouseClick(frm_->Button1, Qt::LeftButton);
    ASSERT_TRUE(*closed);
    // The pointer is still null if the wizard did not open, so it is tested before it is read.
    ASSERT_TRUE(shown && *shown);
    EXPECT_EQ(text, QStringLiteral("Import has failed"));
}

TEST_F(TMFrmTest, JobLogTurnsLoggingOn) {
    EXPECT_EQ(GetBoolean(frm_->Control(), 263), 0) << "the control starts with logging off";
    // Called directly, without ShowErrors, so a refused property would end the test with an
    // exception rather than open a box that nobody answers.
    frm_->SetJobLog(QStringLiteral("/tmp/job.log"));
    EXPECT_EQ(GetBoolean(frm_->Control(), 263), -1);
    EXPECT_EQ(GetString(frm_->Control(), 262), QStringLiteral("/tmp/job.log"));
}

TEST_F(TMFrmTest, ClosingTheDemoReleasesTheControl) {
    // RTLD_NOLOAD gives a handle only if this very file is already loaded, which holds because
    // PrivateCopy returns the same path that was registered. The handle also keeps the library
    // mapped, so canUnload can still be called after the control is gone.
    void* library = ::dlopen(QFile::encodeName(PrivateCopy(QStringLiteral(DEMO_TEST_CONTROL))).constData(),
                             RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(library, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // S_FALSE means that objects are alive; without this check the S_OK below would prove nothing.
    EXPECT_EQ(canUnload(), S_FALSE);
    // A QPointer becomes null when its widget is destroyed, so it can be asked after the window is
    // gone, where a plain pointer would dangle.
    QPointer<QWidget> widget = frm_->TollamX1Site->findChild<QLabel*>();
    // Runs the destructor of TMFrm now instead of at the end of the test, so that the release can
    // be observed.
    frm_.reset();
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_TRUE(widget.isNull());
    ::dlclose(library);
}

// The program as run-demo starts it: --execute with the stand-in control,
// whose wizard closes itself after a run, successful (the source file has
// rows) or failed (it is empty, and Execute fails), says in an error box
// that a missing one is missing and stays open on a stopped run. Only the
// wizard that stays open without a box waits for the watchdog.
TEST(TollamXDemoProgramTest, ExecuteEndsWithTheCallsResult) {
    enum class Source { kRows, kEmpty, kMissing, kStopped };
    // The watchdog is kept as text because it goes straight onto the command line. Each string in
    // stderrHas must occur somewhere in the error output, and a null shot skips the check of the
    // pictures.
    struct Case {
        const char* name;
        bool registered;
        Source source;
        const char* watchdog;
        int exitCode;
        QStringList stderrHas;
        const char* shot;
    };
    // The exit codes tell the outcomes apart: 0 for a job that ran, 1 for a failure of the control
    // or the job, 2 when the watchdog ended the program.
    const Case cases[] = {
        {"run", true, Source::kRows, "120", 0, {}, "StoreWizard-closed"},
        {"source file missing",
         true,
         Source::kMissing,
         "120",
         1,
         {"message box \"Kestrava\": Source File: Orders.csv not found! (answered OK)",
          "the job failed"},
         "StoreWizard-failed"},
        {"failed run", true, Source::kEmpty, "120", 1, {"TollamXDemo: Import has failed"},
         "StoreWizard-closed"},
        {"wizard stays open", true, Source::kStopped, "1", 2, {"still open after 1 s"},
         "StoreWizard-watchdog"},
        {"not registered", false, Source::kRows, "120", 1, {"cannot be created"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps its registry, source file and pictures apart, so a file
        // left by one case cannot change the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("config"));
        // The folder has to exist before the registration tool writes the registry file into it.
        // In the unregistered case it stays empty, so the control's class cannot be found.
        ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/kestrava")));
        if (c.registered)
            Register(PrivateCopy(QStringLiteral(DEMO_TEST_CONTROL)),
                     config + QStringLiteral("/kestrava/registry.ini"));
        // The sample script names Orders.csv without a folder, so the demo looks in its working
        // directory, which is set to this folder below.
        if (c.source != Source::kMissing) {
            QFile csv(dir.filePath(QStringLiteral("Orders.csv")));
            ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
            if (c.source == Source::kRows)
                csv.write("ALFKI,10643,25/08/1997,814.50\n");
            else if (c.source == Source::kStopped)
                csv.write("stop");
        }
        const QString shots = dir.filePath(QStringLiteral("shots"));
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child at the registry file written above, so the result does not depend on
        // what the user has registered.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        demo.setProcessEnvironment(env);
        demo.setWorkingDirectory(dir.path());
        demo.start(QStringLiteral(DEMO_PROGRAM),
                   {QStringLiteral("--execute"), QStringLiteral("--watchdog"),
                    QString::fromLatin1(c.watchdog), QStringLiteral("--screenshots"), shots});
        // The limit of 60 s is shorter than the 120 s watchdog, so a demo that hangs in those
        // cases fails here. Only the case with a watchdog of 1 s is meant to reach it.
        ASSERT_TRUE(demo.waitForFinished(60000)) << "still running";
        const QString errors = QString::fromLocal8Bit(demo.readAllStandardError());
        EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(demo.exitCode(), c.exitCode) << errors.toStdString();
        for (const QString& part : c.stderrHas)
            EXPECT_TRUE(errors.contains(part)) << errors.toStdString();
        const QStringList pictures = QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files);
        if (c.shot) {
            // The filter matches part of a file name, so the pictures may carry other text around
            // the expected one.
            EXPECT_FALSE(pictures.filter(QString::fromLatin1(c.shot)).isEmpty())
                << pictures.join(' ').toStdString();
            EXPECT_FALSE(pictures.filter(QStringLiteral("MFrm-shown")).isEmpty())
                << pictures.join(' ').toStdString();
        }
    }
}

}  // namespace
}  // namespace kestrava::demohost

namespace kestrava::demohost {
namespace {

// --help is read before any window exists: it works without a display, on
// a platform that would need one.
TEST(TollamXDemoProgramTest, HelpNeedsNoDisplay) {
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both variables gone, the xcb platform has no display to connect to, and creating the
    // application object would abort the process. A normal exit with code 0 therefore shows that
    // the option is handled earlier.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral(DEMO_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(demo.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(demo.readAllStandardOutput());
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), 0) << QString::fromLocal8Bit(demo.readAllStandardError()).toStdString();
    // The names of the values are part of the text looked for, so an option that stopped taking
    // its argument would fail too.
    for (const char* option : {"--execute", "--log <file>", "--watchdog <seconds>", "--screenshots"})
        EXPECT_TRUE(out.contains(QLatin1String(option))) << out.toStdString();
}

}  // namespace
}  // namespace kestrava::demohost
