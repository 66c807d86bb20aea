// The demo window over the real TollamX control: the page switches reach
// its wizard, and closing the demo frees the control with its wizard and
// tools module.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QFile>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>

#include "demohost/testing/registered_control.h"
#include "demohost/tm_frm.h"
#include "platform/com/class_factory.h"
#include "platform/com/control_data.h"
#include "platform/registry/registry.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/screenshot.h"

namespace kestrava::demohost {
namespace {

using namespace com;

// Without DEMO_TOLLAMAX the suite still compiles, but nothing is registered and SetUp skips each
// test, so no test body may count on running.
class TollamXDemoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
#ifdef DEMO_TOLLAMAX
        testing::Register(testing::PrivateCopy(QStringLiteral(DEMO_TOLLAMAX)),
                          registry::RootFile(registry::RootKey::CurrentUser));
#endif
    }

    void SetUp() override {
#ifndef DEMO_TOLLAMAX
        GTEST_SKIP() << "the TollamX control is not built";
#endif
    }

    // Presses ShowWizard and returns the title of the page the wizard opens
    // on; the wizard is then cancelled.
    static QString FirstPageOfTheWizard(TMFrm& frm, const QString& shot) {
        QString title;
        // The handler is installed before the click because the wizard is modal: Button2Click does
        // not return until the wizard has closed. By then the handler has filled title, which it
        // holds by reference.
        const auto answered = kestrava::testing::AnswerNextModal(
            [&](QWidget* wizard) {
                if (auto* label = wizard->findChild<QLabel*>(QStringLiteral("TitleLbl")))
                    title = label->text();
                kestrava::testing::Screenshot(wizard, shot);
                // Without this key the wizard would stay open and the click below would not
                // return.
                QTest::keyClick(wizard, Qt::Key_Escape);
            });
        EXPECT_TRUE(frm.ShowErrors([&] { frm.Button2Click(); }));
        // Tells a wizard that never appeared apart from one whose title label was missing; both
        // leave title empty.
        EXPECT_TRUE(*answered);
        return title;
    }
};

TEST_F(TollamXDemoTest, UncheckedPagesAreLeftOutOfTheWizard) {
    struct Case {
        bool welcome;
        bool load;
        const char* firstPage;
    };
    const Case cases[] = {
        {true, true, "Welcome to Kestrava"},
        {false, true, "Load Configuration"},
        {false, false, "Operation Type"},
    };
    // One window serves all three cases, so the later ones also check that a switch changed after
    // an earlier wizard run takes effect on the next run.
    TMFrm frm;
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    for (const Case& c : cases) {
        frm.cbxShowWelcomePage->setChecked(c.welcome);
        frm.cbxShowLoad->setChecked(c.load);
        // The title becomes part of the file name, so "Operation Type" gives
        // wizard-opens-on-Operation-Type.
        const QString shot = QStringLiteral("wizard-opens-on-%1")
                                 .arg(QString::fromLatin1(c.firstPage).replace(' ', '-'));
        EXPECT_EQ(FirstPageOfTheWizard(frm, shot), QString::fromLatin1(c.firstPage));
    }
}

TEST_F(TollamXDemoTest, TheControlStartsFromTheWindowsStoredData) {
    {
        TMFrm frm;
        QByteArray saved;
        ASSERT_EQ(SaveControlData(frm.Control(), &saved), S_OK);
        // The stored data is a new control's state, every property named.
        EXPECT_EQ(saved, QByteArray(kTollamX1StoredData)) << saved.toStdString();
    }
    {
        // The replacements work on a temporary copy of the stored data. A pattern that is not
        // found changes nothing and shows up as a failed check below.
        TMFrm frm(nullptr, QByteArray(kTollamX1StoredData)
                               .replace("ShowBanner=BOOL:False", "ShowBanner=BOOL:True")
                               .replace("ExportFile=BSTR:", "ExportFile=BSTR:orders.txt"));
        // Starts at the opposite of the expected value, so a getter that succeeds without writing
        // is noticed.
        VARIANT_BOOL banner = VARIANT_FALSE;
        ASSERT_EQ(frm.Control()->get_ShowBanner(&banner), S_OK);
        EXPECT_EQ(banner, VARIANT_TRUE);
        BSTR caption = nullptr;
        ASSERT_EQ(frm.Control()->get_ExportFile(&caption), S_OK);
        EXPECT_EQ(QStringFromBstr(caption), QStringLiteral("orders.txt"));
        // By COM's rules the caller owns a string returned through an out parameter.
        SysFreeString(caption);
    }
    try {
        // The constructor has to throw, so the next line is reached only if the data was accepted.
        // An exception of another type is not caught here and fails the test as well.
        TMFrm frm(nullptr, "KestravaControlData 9\nInterface ITollamX\nEnd\n");
        ADD_FAILURE() << "the window took data of a newer version";
    } catch (const TDemoError& e) {
        EXPECT_STREQ(e.what(), "The control data is of version 9, newer than this program reads");
    }
}

TEST_F(TollamXDemoTest, ClosingTheDemoReleasesTheControlTheWizardAndTheToolsModule) {
#ifdef DEMO_TOLLAMAX
    // Taken first so that windows already open are not counted as the demo's.
    const QWidgetList before = QApplication::topLevelWidgets();
    auto frm = std::make_unique<TMFrm>();
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    FirstPageOfTheWizard(*frm, QStringLiteral("wizard-before-release"));

    // QPointer turns null when its widget is destroyed, so the list can still be examined after
    // the demo has gone.
    QList<QPointer<QWidget>> created;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w != frm.get())
            created << w;
    ASSERT_FALSE(created.isEmpty()) << "the wizard and its dialogs exist until the demo closes";

    // RTLD_NOLOAD yields a handle only if this copy is already loaded, which shows that the
    // control came from it. The handle also holds a reference, so canUnload stays callable after
    // the window is gone.
    void* library = ::dlopen(QFile::encodeName(testing::PrivateCopy(QStringLiteral(DEMO_TOLLAMAX))).constData(),
                             RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(library, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // The module must report itself in use here, or the S_OK after the release would prove
    // nothing.
    EXPECT_EQ(canUnload(), S_FALSE);

    frm.reset();
    // Widgets given to deleteLater wait for a DeferredDelete event. No event loop runs at this
    // point, so the events are delivered by hand before anything is counted as left over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(canUnload(), S_OK);
    for (const QPointer<QWidget>& w : created)
        EXPECT_TRUE(w.isNull()) << "left over: " << (w ? w->objectName().toStdString() : "");
    ::dlclose(library);
#endif
}

}  // namespace
}  // namespace kestrava::demohost
