// Every window of the shell's library as it opens, on each of its tabs and
// wizard pages: Alt and a letter reaches one widget, and no label shows its
// "&".
#include "uitesting/mnemonics.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "uitesting/screenshot.h"
#include "uitesting/tab_round.h"
#include "widgets/dialogs/def_dlg_frm.h"
#include "widgets/dialogs/dlg_frm.h"
#include "widgets/editors/text_search.h"
#include "widgets/grid/mem_table.h"
#include "widgets/importwizard/dataset_import_wizard.h"
#include "widgets/progress/progress_frm.h"
#include "widgets/querybuilder/options/aqb_options_frm.h"
#include "widgets/querybuilder/options/sql_builder_options_frm.h"
#include "widgets/querybuilder/query_generator.h"
#include "widgets/querybuilder/window/add_object_dialog.h"
#include "widgets/querybuilder/window/aq_builder.h"
#include "widgets/querybuilder/window/metadata_editor.h"
#include "widgets/querybuilder/window/query_properties_dialog.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/version/about_frm.h"
#include "widgets/wizard/route_map_wizard.h"
#include "widgets/workbench/sql_frm.h"
#include "widgets/workbench/sql_select_frm.h"

namespace kestrava::shell {
namespace {

using Make = std::function<std::unique_ptr<QWidget>()>;

// The faults on `window`'s tabs, and on every page of each wizard it holds.
QStringList Faults(QWidget* window) {
    // The first round sees the window as it opened, before any wizard page is switched, so these
    // faults carry no page title.
    QStringList faults = kestrava::testing::MnemonicFaultsOnEveryTab(window);
    // findChildren searches the whole tree below the window, but does not return the window
    // itself.
    for (TWizard* wizard : window->findChildren<TWizard*>()) {
        for (int i = 0; i < wizard->PageCount(); ++i) {
            TWizardPage* page = wizard->Page(i);
            // The page has to be active before the check, which is given the whole window and not
            // the page. A disabled page, or one the wizard refuses to activate, is passed over
            // without a fault.
            if (!page->PageEnabled() || !wizard->SetActivePage(page))
                continue;
            for (const QString& fault : kestrava::testing::MnemonicFaultsOnEveryTab(window))
                faults << page->Title + QStringLiteral(": ") + fault;
        }
    }
    // Drops only identical texts, such as the same fault on two pages with equal titles. A fault
    // found under two different titles stays in the list twice, once for each page.
    faults.removeDuplicates();
    return faults;
}

// Runs the same checks on each window in turn: mnemonics first, then the Tab round, then a
// screenshot.
TEST(ShellWindowMnemonics, EachLetterReachesOneWidget) {
    // These locals are declared ahead of the windows because some makers capture them by
    // reference. They have to outlive each window made from them.
    TdmTools tools;
    TMemTable history;
    TStatementLayout layout;
    TMetadataContainer metadata;
    TQuery query;
    query.Parts.emplace_back();
    // The table holds makers, not windows, so a window is built only when its turn comes and is
    // destroyed before the next one is built.
    const std::pair<const char*, Make> windows[] = {
        {"DlgFrm", [] { return std::make_unique<TDlgFrm>(); }},
        {"DefDlgFrm", [] { return std::make_unique<TDefDlgFrm>(); }},
        {"TextSearchDialog", [] { return std::make_unique<TTextSearchDialog>(); }},
        {"TextReplaceDialog", [] { return std::make_unique<TTextReplaceDialog>(); }},
        {"AboutFrm", [] { return std::make_unique<TAboutFrm>(); }},
        {"ProgresFrm", [] { return std::make_unique<TProgresFrm>(); }},
        {"DatasetImportWizardFrm", [] { return std::make_unique<TDatasetImportWizardFrm>(); }},
        {"SqlFrm", [] { return std::make_unique<TSqlFrm>(); }},
        {"SqlSelectFrm", [&] { return std::make_unique<TSqlSelectFrm>(&history); }},
        {"fmAQBuilder", [] { return std::make_unique<TfmAQBuilder>(nullptr, 4, nullptr); }},
        {"fmAQBOptions", [] { return std::make_unique<TfmAQBOptions>(); }},
        {"fmSQLBuilderOptions", [&] { return std::make_unique<TfmSQLBuilderOptions>(layout); }},
        {"AddObjectDialog",
         [] { return std::make_unique<TAddObjectDialog>(std::vector<TMetadataObject>{}); }},
        {"MetadataEditorDialog",
         [&] { return std::make_unique<TMetadataEditorDialog>(metadata, nullptr); }},
        {"QueryPropertiesDialog",
         [&] { return std::make_unique<TQueryPropertiesDialog>(query, 0); }},
    };
    for (const auto& [name, make] : windows) {
        // Adds the window's name to each failure reported below, as the assertions are the same
        // for all entries.
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> window = make();
        ASSERT_NE(window, nullptr);
        window->show();
        // An ASSERT ends the whole test, leaving the later windows unchecked. The fault lists use
        // EXPECT, so one faulty window does not hide the others.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QStringList faults = Faults(window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        // Keyboard focus exists only in the active window, so the Tab round has to wait for
        // activation; being exposed is not enough.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const QStringList tab = kestrava::testing::TabRoundFaults(window.get());
        EXPECT_TRUE(tab.isEmpty()) << tab.join(u'\n').toStdString();
        // Faults() does not go back to the first page, so a window with a wizard is pictured on
        // the last page that could be activated.
        kestrava::testing::Screenshot(window.get(), QStringLiteral("mnemonics_") + name);
    }
}

}  // namespace
}  // namespace kestrava::shell
