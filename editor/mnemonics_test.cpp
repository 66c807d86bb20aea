// Every window of the mapping editor's library as it opens, on each of its
// tabs and, for the connection dialogs, with each kind chosen: Alt and a
// letter reaches one widget, and no label shows its "&".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "editor/connections/odbc_dialog.h"
#include "editor/connections/oledb_dialog.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/table_browser.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/dialogs/auto_map_dialog.h"
#include "editor/dialogs/data_preview.h"
#include "editor/dialogs/expression_editor.h"
#include "editor/dialogs/xslt_dialog.h"
#include "editor/mapping/imp_ed_frm.h"
#include "shell/common/tools/dm_tools.h"
#include "testing/ui/mnemonics.h"
#include "testing/ui/recording_prompter.h"
#include "testing/ui/screenshot.h"

namespace kestrava::editor {
namespace {

using Make = std::function<std::unique_ptr<QWidget>()>;

// The faults of `window` on every tab, with each kind of `kinds` chosen in
// turn as a user clicks it.
QStringList Faults(QWidget* window, QButtonGroup* kinds) {
    // The first pass covers the window as it opens, before a click changes the kind; its faults
    // carry no prefix.
    QStringList faults = kestrava::testing::MnemonicFaultsOnEveryTab(window);
    if (kinds) {
        for (QAbstractButton* kind : kinds->buttons()) {
            // A user cannot click a hidden or disabled button, so its kind is left out. Visibility
            // also depends on the window, which must be shown before this runs.
            if (!kind->isVisible() || !kind->isEnabled())
                continue;
            // Clicks near the left edge because a button's clickable area can be narrower than the
            // widget, as with a radio button stretched by its layout. A button 20 pixels high is
            // clicked at (8, 10).
            QTest::mouseClick(kind, Qt::LeftButton, {}, QPoint(8, kind->height() / 2));
            for (const QString& fault : kestrava::testing::MnemonicFaultsOnEveryTab(window))
                faults << QString(kind->text()).remove(u'&') + QStringLiteral(": ") + fault;
        }
    }
    // Drops a fault reported more than once under the same kind; the same fault under two
    // differently named kinds stays as two lines.
    faults.removeDuplicates();
    return faults;
}

TEST(EditorWindowMnemonics, EachLetterReachesOneWidget) {
    shell::TdmTools tools;
    kestrava::testing::RecordingPrompter prompter;
    struct Window {
        const char* name;
        Make make;
        // Left empty for a window without kinds. The function casts the widget back to its own
        // class, so an entry's make and kinds must name the same type.
        std::function<QButtonGroup*(QWidget*)> kinds;
    };
    // Each window is built only when the loop reaches its entry and is destroyed at the end of
    // that turn, before tools and prompter go.
    const Window windows[] = {
        {"ReaderPropFrm", [] { return std::make_unique<TReaderPropFrm>(); },
         [](QWidget* w) { return static_cast<TReaderPropFrm*>(w)->Panel->KindButtons; }},
        {"WriterPropFrm", [] { return std::make_unique<TWriterPropFrm>(); },
         [](QWidget* w) { return static_cast<TWriterPropFrm*>(w)->Panel->KindButtons; }},
        {"TableBrowserFrm", [] { return std::make_unique<TTableBrowserFrm>(); }, {}},
        {"ODBCDlgFrm", [] { return std::make_unique<TODBCDlgFrm>(); }, {}},
        {"ODBCKeywordsDlgFrm",
         [] {
             return std::make_unique<TODBCKeywordsDlgFrm>(QStringLiteral("SQLite3"), QStringList{},
                                                          QString(), TODBCCredentials{});
         },
         {}},
        {"OleDbDlgFrm", [] { return std::make_unique<TOleDbDlgFrm>(QString()); }, {}},
        {"AutoMapFrm", [] { return std::make_unique<TAutoMapFrm>(); }, {}},
        {"DataPreviewFrm", [] { return std::make_unique<TDataPreviewFrm>(); }, {}},
        {"ExpressionFrm", [] { return std::make_unique<TExpressionFrm>(); }, {}},
        {"XSLTTransDlgFrm", [] { return std::make_unique<TXSLTTransDlgFrm>(); }, {}},
        {"ImpEdFrm", [] { return std::make_unique<TImpEdFrm>(); }, {}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QWidget> window = w.make();
        ASSERT_NE(window, nullptr);
        window->show();
        // A failure here ends the whole test, leaving later windows unchecked, while mnemonic
        // faults are only recorded and the loop goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QStringList faults = Faults(window.get(), w.kinds ? w.kinds(window.get()) : nullptr);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // Taken after the clicks, so it shows the state they left, and it is taken even when
        // faults were found.
        kestrava::testing::Screenshot(window.get(), QStringLiteral("mnemonics_") + w.name);
    }
}

}  // namespace
}  // namespace kestrava::editor
