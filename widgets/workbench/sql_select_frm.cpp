/*
 * Shows the bound history in a grid, narrowed to its statement column, and lets the user pick,
 * clear or export statements. Everything works directly on the caller's TMemTable, so clearing
 * here empties that table itself. The constructor and each action look the column up again through
 * SqlField, so a table that has become inactive is handled like a null one.
 */
#include "widgets/workbench/sql_select_frm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "platform/rtl/exception.h"
#include "widgets/editors/editor_messages.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/sql_history.h"
#include "widgets/workbench/workbench_messages.h"

namespace kestrava::shell {

namespace {

// Folds a null table and an inactive one into -1, so callers need just one test for a negative
// index before they dereference history_.
int SqlField(const TMemTable* history) {
    return history && history->Active()
               ? history->FieldIndex(QString::fromLatin1(kExecutedSqlField))
               : -1;
}

}  // namespace

TSqlSelectFrm::TSqlSelectFrm(TMemTable* history, QWidget* parent)
    : TDefDlgFrm(parent), history_(history) {
    setObjectName(QStringLiteral("TSqlSelectFrm"));
    setWindowTitle(QString::fromLatin1(messages::kSqlHistoryCaption));
    auto* layout = new QVBoxLayout(TabSheet1);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    btnClear = new QPushButton(tr("Clear Log Before Run"), TabSheet1);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnSave = new QPushButton(tr("Save SQL to file"), TabSheet1);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Qt makes push buttons in a dialog auto-default; without this, Enter could press one of them,
    // such as the one that clears the log.
    for (QPushButton* b : {btnClear, btnSave}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    gSql = new TDataGrid(TabSheet1);
    gSql->setObjectName(QStringLiteral("gSql"));
    gSql->SetReadOnly(true);
    gSql->setWordWrap(true);
    layout->addWidget(gSql, 1);
    const int field = SqlField(history_);
    if (field >= 0) {
        // Bound before the loop, which hides the grid columns by field index and leaves the
        // statement column visible.
        gSql->SetDataSet(history_);
        for (int f = 0; f < history_->FieldCount(); ++f)
            gSql->setColumnHidden(f, f != field);
        gSql->horizontalHeader()->setStretchLastSection(true);
        gSql->resizeRowsToContents();
    }
    SaveDialog.filter = QString::fromLatin1(messages::kSqlFilter);
    SaveDialog.defaultExt = QStringLiteral("sql");
    connect(btnClear, &QPushButton::clicked, this, GuardAction([this] { ClearHistory(); }));
    connect(btnSave, &QPushButton::clicked, this, GuardAction([this] { SaveToFile(); }));
    connect(gSql, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
}

QSize TSqlSelectFrm::sizeHint() const {
    return QSize(560, 380);
}

QString TSqlSelectFrm::SelectedSql() const {
    const int field = SqlField(history_);
    if (field < 0 || history_->RecNo() <= 0)
        return QString();
    return history_->FieldValue(field).toString();
}

void TSqlSelectFrm::ClearHistory() {
    if (SqlField(history_) < 0)
        return;
    while (history_->RecordCount() > 0) {
        // Returning to the first row each time makes the loop independent of where Delete leaves
        // the cursor; it ends because RecordCount falls.
        history_->First();
        history_->Delete();
    }
}

void TSqlSelectFrm::SaveToFile() {
    const int field = SqlField(history_);
    if (field < 0)
        return;
    const std::optional<FileChoice> choice = CurrentPrompter().SaveFile(SaveDialog);
    if (!choice)
        return;
    SaveDialog.fileName = choice->fileName;
    QString text;
    for (int row = 0; row < history_->RecordCount(); ++row)
        text += history_->Value(row, field).toString();
    // Through a new file and a rename, so a full disk is reported and never
    // leaves a cut file behind.
    QSaveFile f(choice->fileName);
    // The chain stops at the first failure. Only commit() replaces the target, so after a failed
    // open or write an existing file keeps its content.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw rtl::Exception(
            QString::fromLatin1(messages::kCannotSaveFile).arg(choice->fileName, f.errorString()));
}

}  // namespace kestrava::shell
