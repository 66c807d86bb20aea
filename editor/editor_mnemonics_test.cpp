// Every window of the editor as it opens, on each of its tabs, and the
// connection dialogs with each kind chosen: Alt and a letter reaches one
// widget, no label shows its "&", and Tab goes round.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "editor/connections/odbc_dialog.h"
#include "editor/connections/oledb_dialog.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/reader_prop_layout.h"
#include "editor/connections/table_browser.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/dialogs/auto_map_dialog.h"
#include "editor/dialogs/data_preview.h"
#include "editor/dialogs/expression_editor.h"
#include "editor/dialogs/xslt_dialog.h"
#include "editor/mapping/imp_ed_frm.h"
#include "uitesting/mnemonics.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "uitesting/tab_round.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using kestrava::testing::MnemonicFaultsOnEveryTab;

// The faults of `dialog` with each enabled, shown button of `kinds` chosen
// in turn, each line led by the kind's text.
QStringList FaultsOfEveryKind(QWidget& dialog, QButtonGroup& kinds, QTabWidget& pages) {
    // A line reads "kind: fault" for a letter and "kind, page: fault" for the Tab order, so one
    // joined message tells where to look. The "&" is taken out of the captions in these lines.
    QStringList faults;
    for (QAbstractButton* kind : kinds.buttons()) {
        // isHidden is true only for a button that was itself hidden. isVisible would also be false
        // for a button on a page that is not current, and would skip kinds the user can choose.
        if (!kind->isEnabled() || kind->isHidden())
            continue;
        // The round before may have left a later page current, so each kind is chosen from the
        // same starting page.
        pages.setCurrentIndex(0);
        // A click and not setChecked, so that handlers of the clicked signal run as they do for a
        // user.
        kind->click();
        for (const QString& fault : MnemonicFaultsOnEveryTab(&dialog))
            faults << kind->text().remove(u'&') + QStringLiteral(": ") + fault;
        for (int page = 0; page < pages.count(); ++page) {
            // Asked after the click, so the answer is that of the kind just chosen.
            if (!pages.isTabVisible(page) || !pages.isTabEnabled(page))
                continue;
            pages.setCurrentIndex(page);
            for (const QString& fault : kestrava::testing::TabRoundFaults(&dialog))
                faults << kind->text().remove(u'&') + QStringLiteral(", ") +
                              pages.tabText(page).remove(u'&') + QStringLiteral(": ") + fault;
        }
    }
    return faults;
}

class EditorMnemonics : public ::testing::Test {
  protected:
    shell::TdmTools tools;
    kestrava::testing::RecordingPrompter prompter;
};

TEST_F(EditorMnemonics, EachLetterOfAConnectionDialogReachesOneWidgetForEveryKind) {
    {
        TReaderPropFrm dialog;
        dialog.show();
        dialog.activateWindow();
        // Keyboard focus needs an active window. Without this wait the Tab checks could report
        // faults that come from the window system and not from the dialog.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const QStringList faults =
            FaultsOfEveryKind(dialog, *dialog.Panel->KindButtons, *dialog.Panel->PageControl1);
        // All faults are collected first and joined into one message, so a single run shows the
        // complete list.
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // The OLE DB connection string lets Tab go on.
        dialog.Panel->KindButtons->button(*ReaderKindButtonIndex(TDataSourceType::dsOleDb))->click();
        QTabWidget& pages = *dialog.Panel->PageControl1;
        // The page is found by the widget it holds and not by number, so moving the tabs does not
        // break the test. The ASSERT below catches the case where no page holds it.
        for (int i = 0; i < pages.count(); ++i)
            if (pages.widget(i)->isAncestorOf(dialog.Panel->mOleDbConnection))
                pages.setCurrentIndex(i);
        ASSERT_TRUE(dialog.Panel->mOleDbConnection->isVisible());
        dialog.Panel->mOleDbConnection->setFocus();
        QTest::keyClick(dialog.Panel->mOleDbConnection, Qt::Key_Tab);
        // A QPlainTextEdit by default takes Tab as a character. Two things are therefore checked:
        // the focus has left the editor, and no tab character was typed into it.
        EXPECT_NE(QApplication::focusWidget(), dialog.Panel->mOleDbConnection);
        EXPECT_TRUE(dialog.Panel->mOleDbConnection->toPlainText().isEmpty());
        kestrava::testing::Screenshot(&dialog, QStringLiteral("reader_prop_oledb_tab"));
    }
    {
        TWriterPropFrm dialog;
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const QStringList faults =
            FaultsOfEveryKind(dialog, *dialog.Panel->KindButtons, *dialog.Panel->PC);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

TEST_F(EditorMnemonics, EachLetterOfAWindowReachesOneWidget) {
    using Make = std::function<std::unique_ptr<QWidget>()>;
    // The table holds factories and not windows, so each window is built in its own turn, with the
    // timer already running, and is destroyed at the end of its round.
    const std::pair<const char*, Make> windows[] = {
        {"AutoMapFrm", [] { return std::make_unique<TAutoMapFrm>(); }},
        {"DataPreviewFrm", [] { return std::make_unique<TDataPreviewFrm>(); }},
        {"ExpressionFrm", [] { return std::make_unique<TExpressionFrm>(); }},
        {"XSLTTransDlgFrm", [] { return std::make_unique<TXSLTTransDlgFrm>(); }},
        {"ODBCDlgFrm", [] { return std::make_unique<TODBCDlgFrm>(); }},
        {"OleDbDlgFrm", [] { return std::make_unique<TOleDbDlgFrm>(QString()); }},
        {"TableBrowserFrm", [] { return std::make_unique<TTableBrowserFrm>(); }},
        {"ImpEdFrm", [] { return std::make_unique<TImpEdFrm>(); }},
    };
    // The mapping editor asks for its target when a page needs one; the
    // target dialog has its own check above.
    QTimer dismissModals;
    // The nested event loop of a modal dialog still delivers timer events, so the tick can reject
    // a dialog that would otherwise block the test. With no modal dialog open the cast gives null
    // and the tick does nothing.
    QObject::connect(&dismissModals, &QTimer::timeout, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    });
    // The timer repeats every 20 ms, so a second dialog opened after the first is dismissed too.
    dismissModals.start(20);
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> window = make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QStringList faults = MnemonicFaultsOnEveryTab(window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // The letters are checked on a window that is merely exposed. The Tab round moves the
        // focus, so the window is made active first.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const QStringList tab = kestrava::testing::TabRoundFaults(window.get());
        EXPECT_TRUE(tab.isEmpty()) << tab.join(u'\n').toStdString();
        kestrava::testing::Screenshot(window.get(), QStringLiteral("mnemonics_") + name);
    }
}

}  // namespace
}  // namespace kestrava::editor
