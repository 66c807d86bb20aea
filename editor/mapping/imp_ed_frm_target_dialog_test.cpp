// "Data target options" from the mapping editor frame on a real SQLite
// target: the dialog gets the target's field definitions, and refreshes its
// table list only when the frame asks for it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "editor/connections/connection_list.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/mapping/imp_ed_frm.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::PromptKind;
using unitest::Backend;

// Copies the texts into a plain list, so they can still be compared once the dialog that owns the
// combo box has closed.
QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) {
        items << box.itemText(i);
    }
    return items;
}

// One frame opens the dialog twice, with the flag clear and then set. The table u7f_other is the
// probe: it exists in the database but is not the frame's target, so its name tells whether the
// list was read again.
TEST(ImpEdFrmTargetDialog, GetsTheFieldDefinitionsAndRefreshesItsTablesOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<unitest::Target> target = unitest::TestTarget(Backend::SQLite, dir);
    KESTRAVA_UNI_TARGET_OR_SKIP(target);
    {
        // The inner block ends the session before the frame opens the same database file.
        auto session = db::Session::open(target->settings);
        session->execute(QStringLiteral(
            "CREATE TABLE u7f_orders (ORDERNO VARCHAR(20) NOT NULL PRIMARY KEY, AMOUNT NUMERIC(10,2))"));
        session->execute(QStringLiteral("CREATE TABLE u7f_other (X INTEGER)"));
    }
    shell::TdmTools tools;
    testing::RecordingPrompter prompter;
    TImpEdFrm frame;
    frame.resize(1000, 700);
    frame.show();
    TWriterConnection w = unitest::WriterConnection(Backend::SQLite, *target);
    w.TargetFile = w.Database;
    w.TargetTable = QStringLiteral("u7f_orders");
    frame.SetWConnection(w);
    frame.tbRefreshFieldsClick();
    // One definition for each column of u7f_orders. Without them the comparison of the dialog's
    // fields below would have nothing to find.
    ASSERT_EQ(frame.Model().FieldsList().RecordCount(), 2);

    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "UpdateTablesList set" : "UpdateTablesList clear");
        frame.SetUpdateTablesList(refresh);
        QStringList fields;
        QStringList tables;
        // Set up before the action is triggered, because trigger() does not return until the modal
        // dialog has closed. The lists filled here are checked after that.
        auto answered = testing::AnswerNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TWriterPropFrm*>(w);
            // A fatal assertion inside the lambda leaves the lambda only; the checks after
            // trigger() still run.
            ASSERT_NE(d, nullptr);
            for (const TZUBFieldDef& f : d->Panel->FieldDefs) {
                fields << f.FieldName;
            }
            // The list is read off the window's thread.
            ASSERT_TRUE(QTest::qWaitFor([d] { return !d->Panel->TablesList->Running(); }, 120000))
                << "the target table list";
            tables = Items(*d->Panel->cbtdTables);
            d->CancelBtn->click();
        });
        frame.tbTargetProperties->trigger();
        EXPECT_TRUE(*answered);
        EXPECT_EQ(fields, (QStringList{"ORDERNO", "AMOUNT"}));
        // Comparing with the flag itself covers both passes: the name must be missing in the first
        // and present in the second.
        EXPECT_EQ(tables.join(u',').contains(QStringLiteral("u7f_other")), refresh)
            << tables.join(u',').toStdString();
    }
    EXPECT_TRUE(prompter.prompts.empty()) << prompter.Texts(PromptKind::Error).join('|').toStdString();
}

}  // namespace
}  // namespace kestrava::editor
