/*
 * Drives a small dialog on each of the two bases with simulated keys and clicks, then checks
 * visibility, result code, handler counts, tab order and stored position. The sample classes count
 * their OK and Cancel runs, and SampleDlg::rule picks what its OK check does. ShowAndWait() comes
 * before the simulated input, because the tab order and the placement are set up on the first
 * show. The fixture clears a registry branch after each test, so values stored there do not carry
 * over.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <memory>
#include <stdexcept>

#include "platform/registry/registry.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/dialogs/def_dlg_frm.h"
#include "widgets/dialogs/dlg_frm.h"
#include "widgets/dialogs/tool_bars.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

// A dialog as the connection dialogs build one: a few edits, a multi-line
// comment and an OK check that may refuse or fail.
class SampleDlg : public TDlgFrm {
  public:
    explicit SampleDlg(const QString& path = QStringLiteral("SampleDlg\\"))
        : TDlgFrm(nullptr, path) {
        setWindowTitle(QStringLiteral("Sample Dialog"));
        auto* form = new QFormLayout(Panel2);
        name = new QLineEdit(Panel2);
        kind = new QComboBox(Panel2);
        kind->addItems({QStringLiteral("Text"), QStringLiteral("ODBC")});
        comment = new QPlainTextEdit(Panel2);
        // Without this the editor takes Tab as text and the walk in TabFollowsTheVisualOrder would
        // stop here.
        comment->setTabChangesFocus(true);
        form->addRow(QStringLiteral("Connection &Name:"), name);
        form->addRow(QStringLiteral("Source &Kind:"), kind);
        form->addRow(QStringLiteral("&Comment:"), comment);
    }
    // Close returns true from the OK check, Refuse returns false and Raise throws, which are the
    // three outcomes PressOK() has to handle.
    enum class OkRule { Close, Refuse, Raise } rule = OkRule::Close;
    int okRuns = 0;
    int cancelRuns = 0;
    QLineEdit* name;
    QComboBox* kind;
    QPlainTextEdit* comment;

  protected:
    bool OKBtnClick() override {
        ++okRuns;
        if (rule == OkRule::Raise)
            throw std::runtime_error("Connection Name is empty");
        return rule == OkRule::Close;
    }
    void CancelBtnClick() override { ++cancelRuns; }
};

class SampleDefDlg : public TDefDlgFrm {
  public:
    SampleDefDlg() {
        setWindowTitle(QStringLiteral("Sql Execution History"));
        auto* layout = new QVBoxLayout(TabSheet1);
        memo = new QPlainTextEdit(TabSheet1);
        memo->setPlainText(QStringLiteral("select * from orders"));
        layout->addWidget(memo);
    }
    int cancelRuns = 0;
    int okRuns = 0;
    QPlainTextEdit* memo;

  protected:
    // Calls the base handler for its BtnClicked flag and its result true; an override that skipped
    // it would leave the flag unset.
    bool OKBtnClick() override {
        ++okRuns;
        return TDefDlgFrm::OKBtnClick();
    }
    void CancelBtnClick() override {
        ++cancelRuns;
        TDefDlgFrm::CancelBtnClick();
    }
};

class BaseDialogTest : public ::testing::Test {
  protected:
    void TearDown() override {
        registry::Registry reg(registry::RootKey::CurrentUser);
        reg.DeleteKey(QStringLiteral("SOFTWARE\\Varnhold"));
    }
    RecordingPrompter prompter;
};

// ASSERT_TRUE returns from this helper alone, so after a failed wait the calling test still goes
// on.
void ShowAndWait(QWidget* w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
}

TEST_F(BaseDialogTest, EnterPressesOkEscCancels) {
    struct Case {
        const char* what;
        Qt::Key key;
        bool inComment;
        SampleDlg::OkRule rule;
        bool open;
        int result;
    };
    // A dialog that is still open has the result Rejected, the value 0 a QDialog starts with, so
    // the two open cases expect Rejected although nothing was cancelled.
    const Case cases[] = {
        {"Enter in an edit closes with OK", Qt::Key_Return, false, SampleDlg::OkRule::Close, false,
         QDialog::Accepted},
        {"keypad Enter as well", Qt::Key_Enter, false, SampleDlg::OkRule::Close, false,
         QDialog::Accepted},
        {"a refusing OK check keeps it open", Qt::Key_Return, false, SampleDlg::OkRule::Refuse,
         true, QDialog::Rejected},
        {"Enter in the multi-line comment is a line break", Qt::Key_Return, true,
         SampleDlg::OkRule::Close, true, QDialog::Rejected},
        {"Esc cancels", Qt::Key_Escape, false, SampleDlg::OkRule::Close, false, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog per case starts with counters at 0 and an empty comment, so one Enter there
        // gives exactly one line break.
        SampleDlg dlg;
        dlg.rule = c.rule;
        ShowAndWait(&dlg);
        QWidget* target = c.inComment ? static_cast<QWidget*>(dlg.comment) : dlg.name;
        target->setFocus();
        QTest::keyClick(target, c.key);
        EXPECT_EQ(dlg.isVisible(), c.open);
        EXPECT_EQ(dlg.result(), c.result);
        if (c.inComment) {
            EXPECT_EQ(dlg.comment->toPlainText(), QStringLiteral("\n"));
        }
        // Closing with OK must not run the Cancel handler, so Esc is the one key that expects a
        // count of 1.
        EXPECT_EQ(dlg.cancelRuns, c.key == Qt::Key_Escape ? 1 : 0);
    }
}

TEST_F(BaseDialogTest, FailingOkHandlerShowsOneErrorAndStaysOpen) {
    SampleDlg dlg;
    dlg.rule = SampleDlg::OkRule::Raise;
    ShowAndWait(&dlg);
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{"Connection Name is empty"});
}

TEST_F(BaseDialogTest, ModalRunEndsWithTheKeyPressed) {
    SampleDlg dlg;
    // Set up before exec(), which does not return until the dialog closes; the flag behind the
    // pointer tells afterwards whether the callback ran.
    auto answered = testing::AnswerNextModal([](QWidget* w) {
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(*answered);
    EXPECT_EQ(dlg.okRuns, 1);
}

TEST_F(BaseDialogTest, TabFollowsTheVisualOrder) {
    SampleDlg dlg;
    ShowAndWait(&dlg);
    EXPECT_EQ(QApplication::focusWidget(), dlg.name);
    // Five Tab presses from name: through the content, then OK and Cancel as they stand, and back
    // to name, which shows the chain is closed.
    const QWidget* expected[] = {dlg.kind, dlg.comment, dlg.OKBtn, dlg.CancelBtn, dlg.name};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

// The page control of the base dialog hides its bar: Tab goes round the
// page and the buttons instead of stopping at the page control.
TEST_F(BaseDialogTest, DefDlgTabGoesRoundThePageAndTheButtons) {
    TDefDlgFrm dlg;
    auto* name = new QLineEdit(dlg.TabSheet1);
    (new QVBoxLayout(dlg.TabSheet1))->addWidget(name);
    ShowAndWait(&dlg);
    // QApplication::focusWidget() is null while no window of the program is active, so the loop
    // below needs an active dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    name->setFocus();
    QList<QWidget*> seen{name};
    // Three presses close the ring of three stops; a press that leaves the focus where it was
    // fails at once with its index.
    for (int i = 0; i < 3; ++i) {
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), before) << i;
        seen << QApplication::focusWidget();
    }
    EXPECT_EQ(seen, (QList<QWidget*>{name, dlg.CancelBtn, dlg.OKBtn, name}));
}

TEST_F(BaseDialogTest, DefDlgRunsTheCancelHandlerOncePerClose) {
    enum class Close { TitleBar, CancelButton, Esc, OkButton };
    for (Close how : {Close::TitleBar, Close::CancelButton, Close::Esc, Close::OkButton}) {
        SampleDefDlg dlg;
        ShowAndWait(&dlg);
        switch (how) {
            case Close::TitleBar:
                dlg.close();
                break;
            case Close::CancelButton:
                QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
                break;
            case Close::Esc:
                QTest::keyClick(&dlg, Qt::Key_Escape);
                break;
            case Close::OkButton:
                QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
                break;
        }
        EXPECT_FALSE(dlg.isVisible());
        // Three of the four ways go through reject() and count one Cancel run; the OK button gives
        // 0 there and one OK run.
        EXPECT_EQ(dlg.cancelRuns, how == Close::OkButton ? 0 : 1) << int(how);
        EXPECT_EQ(dlg.okRuns, how == Close::OkButton ? 1 : 0) << int(how);
        EXPECT_TRUE(dlg.BtnClicked);
        EXPECT_EQ(dlg.result(), how == Close::OkButton ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(BaseDialogTest, PositionIsRestoredUnderTheStoragePath) {
    {
        SampleDlg dlg;
        ShowAndWait(&dlg);
        dlg.move(123, 87);
        dlg.resize(500, 330);
        // Esc ends in done(), which stores the position; letting the dialog go out of scope while
        // open would store nothing.
        QTest::keyClick(dlg.name, Qt::Key_Escape);
    }
    SampleDlg again;
    ShowAndWait(&again);
    EXPECT_EQ(again.pos(), QPoint(123, 87));
    EXPECT_NE(again.size(), QSize(500, 330)) << "only the position is kept";

    SampleDlg other(QStringLiteral("OtherDlg\\"));
    ShowAndWait(&other);
    EXPECT_NE(other.pos(), QPoint(123, 87));

    // A dialog that keeps its size too, and a stored place no screen shows.
    {
        SampleDlg sized(QStringLiteral("DTPRV\\"));
        // Set before the show, because the first showEvent() restores the placement; the second
        // dialog has to ask for it again.
        sized.fs().SetPlacement(StoredPlacement::PositionAndSize);
        ShowAndWait(&sized);
        sized.move(40, 30);
        sized.resize(520, 340);
        sized.accept();
    }
    SampleDlg sized(QStringLiteral("DTPRV\\"));
    sized.fs().SetPlacement(StoredPlacement::PositionAndSize);
    ShowAndWait(&sized);
    EXPECT_EQ(sized.pos(), QPoint(40, 30));
    EXPECT_EQ(sized.size(), QSize(520, 340));

    // Replaces the stored left edge with 90000, far off to the right; the dialog must come up
    // below x = 2000 instead of there.
    FormStorage(QStringLiteral("SampleDlg\\")).WriteInteger(QStringLiteral("Left"), 90000);
    SampleDlg offScreen;
    ShowAndWait(&offScreen);
    EXPECT_LT(offScreen.pos().x(), 2000);
}

TEST_F(BaseDialogTest, ScreenshotsOfBothBasesAndAResizedDialog) {
    SampleDlg dlg;
    dlg.name->setText(QStringLiteral("Orders of 2024"));
    Screenshot(&dlg, QStringLiteral("dlg_frm"));
    dlg.resize(dlg.width() + 200, dlg.height() + 120);
    Screenshot(&dlg, QStringLiteral("dlg_frm_resized"));
    EXPECT_GT(dlg.comment->width(), dlg.name->x()) << "the content grows with the dialog";
    // The layout's right margin is 6 and the inner panels add none, so in a dialog 600 wide Cancel
    // ends at 594, inside the last 20 pixels.
    const int cancelRight = dlg.CancelBtn->mapTo(&dlg, QPoint(dlg.CancelBtn->width(), 0)).x();
    EXPECT_GT(cancelRight, dlg.width() - 20) << "the buttons stay at the right edge";
    SampleDefDlg def;
    Screenshot(&def, QStringLiteral("def_dlg_frm"));
}

TEST_F(BaseDialogTest, ToolBarsGetTheirFixedSizes) {
    SampleDlg dlg;
    auto* dock = new TToolBarDock(dlg.Panel2);
    auto* bar = new QToolBar(dock);
    dock->layout()->addWidget(bar);
    QAction* print = bar->addAction(QIcon(), QStringLiteral("Print Preview"));
    auto* records = new QComboBox;
    bar->addWidget(records);
    // The heights 50 and 40 are replaced on the show, where showEvent() calls
    // AdjustFormToolBars(): the dock comes to 30, the bar to 28 and the box inside it to 24.
    dock->setFixedHeight(50);
    bar->setFixedHeight(40);
    ShowAndWait(&dlg);
    EXPECT_EQ(dock->height(), 30);
    EXPECT_EQ(bar->height(), 28);
    EXPECT_EQ(records->height(), 24);
    EXPECT_EQ(bar->widgetForAction(print)->accessibleName(), QStringLiteral("Print Preview"));
}

}  // namespace
}  // namespace kestrava::shell
