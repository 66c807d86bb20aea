/*
 * Builds the view of a query result and connects its buttons, search line and record view to one
 * TMemTable that the owner passes in. Buttons act on the table or the grid, and the table's
 * CurrentChanged and StateChanged signals bring the record view up to date. Editing depends on two
 * inputs, the owner's writable_ flag and the Read Only button, which ApplyReadOnly joins.
 * FindRecord counts records from 0 and RecNo from 1, so both searches add 1 before they move.
 */
#include "widgets/workbench/result_grid_panel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "widgets/dialogs/print_previews.h"
#include "widgets/dialogs/tool_bars.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/group_panel.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/table_search.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {

TResultGridPanel::TResultGridPanel(TMemTable* table, int options, QWidget* parent)
    : QWidget(parent), table_(table) {
    setObjectName(QStringLiteral("ResultPanel"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    tbGrid = AddToolBarRow(this, box, "tbGrid");
    // The cast is unchecked: it relies on AddToolBarRow making a TToolBarDock the direct parent of
    // the bar.
    adpGrid = static_cast<TToolBarDock*>(tbGrid->parentWidget());
    tbView = AddToolBarRow(this, box, "tbGridView");
    // The shortcut's scope is the widget the action is added to, with its children. Adding the
    // action to the panel lets the key work from the grid as well as from the tool bar, but not
    // from elsewhere in the window.
    auto key = [this](QAction* a, const QKeySequence& k) {
        a->setShortcut(k);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    };
    tbAdd = AddButton(tbGrid, "tbAdd", tr("Add"), QString());
    key(tbAdd, QKeySequence(Qt::Key_Insert));
    tbPost = AddButton(tbGrid, "tbPost", tr("Post"), QString());
    tbDelete = AddButton(tbGrid, "tbDelete", tr("Delete Selected Records"), tr("Delete"));
    key(tbDelete, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    tbClone = AddButton(tbGrid, "tbClone", tr("Clone Record"), tr("Clone"));
    tbGrid->addSeparator();
    tbFind = (options & WithFind) ? AddButton(tbGrid, "tbFind", tr("Find"), QString()) : nullptr;
    if (tbFind)
        key(tbFind, QKeySequence::Find);
    tbPrint = AddButton(tbGrid, "tbPrint", tr("Print"), QString());
    tbPreview = AddButton(tbGrid, "tbPreview", tr("Preview"), QString());
    tbShowGroupping = (options & WithGroupping) ? AddButton(tbView, "tbShowGroupping",
                                                            tr("Show Groupping"), tr("Group"), true)
                                                : nullptr;
    tbOptimizeWidth =
        AddButton(tbView, "tbOptimizeWidth", tr("Optimize Column Width"), tr("Fit Columns"), true);
    tbReadOnly = AddButton(tbView, "tbReadOnly", tr("Read Only"), QString(), true);
    tbIncSearch =
        AddButton(tbView, "tbIncSearch", tr("Enable Incremental Search"), tr("Search"), true);
    tbShowVG = AddButton(tbView, "tbShowVG", tr("Show Vertical Grid"), tr("Record View"), true);

    SearchPanel = new QLineEdit(this);
    SearchPanel->setObjectName(QStringLiteral("SearchPanel"));
    SearchPanel->setPlaceholderText(tr("Search"));
    SearchPanel->setClearButtonEnabled(true);
    SearchPanel->hide();
    box->addWidget(SearchPanel);

    GridSplitter = new QSplitter(Qt::Horizontal, this);
    GridSplitter->setObjectName(QStringLiteral("GridSplitter"));
    Grid = new TDataGrid(GridSplitter);
    Grid->setObjectName(QStringLiteral("DBGridEh1"));
    Grid->SetDataSet(table);
    // The group panel needs the grid, so the grid is built first; it still sits above the grid
    // because it enters the box before GridSplitter.
    GroupPanel = tbShowGroupping ? new TGroupPanel(Grid, this) : nullptr;
    if (GroupPanel)
        box->addWidget(GroupPanel);
    VG = new QTableWidget(GridSplitter);
    VG->setObjectName(QStringLiteral("VG"));
    VG->setColumnCount(2);
    VG->setHorizontalHeaderLabels({tr("Field"), tr("Value")});
    VG->horizontalHeader()->setStretchLastSection(true);
    VG->verticalHeader()->hide();
    VG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VG->hide();
    GridSplitter->addWidget(Grid);
    GridSplitter->addWidget(VG);
    GridSplitter->setStretchFactor(0, 3);
    GridSplitter->setStretchFactor(1, 1);
    box->addWidget(GridSplitter, 1);

    connect(tbAdd, &QAction::triggered, this, GuardAction([this] {
                if (!table_->ReadOnly() && table_->Active())
                    table_->Insert();
            }));
    // In dsBrowse no edit is pending, so there is nothing to post.
    connect(tbPost, &QAction::triggered, this, GuardAction([this] {
                if (!table_->ReadOnly() && table_->Active() &&
                    table_->State() != TDataSetState::dsBrowse)
                    table_->Post();
            }));
    connect(tbDelete, &QAction::triggered, this, GuardAction([this] {
                if (!table_->ReadOnly())
                    DeleteGridSelection(*Grid);
            }));
    connect(tbClone, &QAction::triggered, this, GuardAction([this] {
                if (!table_->ReadOnly())
                    DuplicateRecord(*table_);
            }));
    if (tbFind)
        connect(tbFind, &QAction::triggered, this, GuardAction([this] { FindClick(); }));
    // One handler serves both buttons: Print opens the preview too.
    auto preview = GuardAction([this] {
        if (table_->Active() && dmTools)
            PrintPreviewGrid(*dmTools, *Grid, QString());
    });
    connect(tbPrint, &QAction::triggered, this, preview);
    connect(tbPreview, &QAction::triggered, this, preview);
    // Releasing the button leaves the widths as they were fitted.
    connect(tbOptimizeWidth, &QAction::toggled, this, [this](bool on) {
        if (on)
            FitColumns();
    });
    connect(tbReadOnly, &QAction::toggled, this, [this] { ApplyReadOnly(); });
    if (tbShowGroupping)
        connect(tbShowGroupping, &QAction::toggled, this, [this] { ShowGroupping(); });
    connect(tbIncSearch, &QAction::toggled, this, [this] { ShowIncSearch(); });
    connect(tbShowVG, &QAction::toggled, this, [this] { ShowVerticalGrid(); });
    // textEdited follows the user's typing and not setText, so filling the line from code moves no
    // record.
    connect(SearchPanel, &QLineEdit::textEdited, this, [this](const QString& t) { SearchGrid(t); });
    connect(table_, &TMemTable::CurrentChanged, this, [this] { UpdateVerticalGrid(); });
    connect(table_, &TMemTable::StateChanged, this, [this] { UpdateVerticalGrid(); });
    // writable_ starts false, so the table is read-only until the owner calls SetWritable(true).
    ApplyReadOnly();
}

void TResultGridPanel::SetWritable(bool writable) {
    writable_ = writable;
    ApplyReadOnly();
}

// The two causes look different to the user. With "Read Only" down the four editing buttons
// vanish; with it up and writable_ false they stay on view but disabled.
void TResultGridPanel::ApplyReadOnly() {
    const bool userReadOnly = tbReadOnly->isChecked();
    const bool readOnly = userReadOnly || !writable_;
    table_->SetReadOnly(readOnly);
    Grid->SetReadOnly(readOnly);
    for (QAction* a : {tbAdd, tbPost, tbDelete, tbClone}) {
        a->setVisible(!userReadOnly);
        a->setEnabled(!readOnly);
    }
}

void TResultGridPanel::ShowGroupping() {
    if (tbShowGroupping)
        Grid->ShowGroupPanel(tbShowGroupping->isChecked());
}

void TResultGridPanel::ResultOpened() {
    if (tbOptimizeWidth->isChecked())
        FitColumns();
    UpdateVerticalGrid();
}

void TResultGridPanel::FitColumns() {
    if (!table_->Active())
        return;
    if (dmTools)
        dmTools->OptimizeGrid(*Grid);
    else
        Grid->FitColumnsToContents();
}

void TResultGridPanel::FindClick() {
    if (!table_->Active())
        return;
    const std::optional<QString> text =
        CurrentPrompter().InputQuery(tr("Find"), tr("Text to find:"), lastFind_);
    // A dismissed prompt and an empty text both end here, and lastFind_ keeps the text offered
    // next time.
    if (!text || text->isEmpty())
        return;
    lastFind_ = *text;
    int field = 0;
    // RecNo counts from 1, so as a row from 0 it already names the next record: on record 3 the
    // search starts at row 3, the fourth record. A hit at row 5 becomes RecNo 6.
    const int row = FindRecord(*table_, *text, table_->RecNo(), {}, &field);
    if (row < 0) {
        QApplication::beep();
        return;
    }
    table_->SetRecNo(row + 1);
    // A record's row in the grid can differ from its place in the table, so RowOfRecord translates
    // it.
    Grid->setCurrentIndex(Grid->model()->index(Grid->RowOfRecord(row), field));
}

// Each search starts at the first record again, so a longer text can move back as well as on.
// Without a hit the current record stays, and no beep sounds.
void TResultGridPanel::SearchGrid(const QString& text) {
    const int row = FindRecord(*table_, text, 0);
    if (row >= 0)
        Guarded([&] { table_->SetRecNo(row + 1); });
}

// The focus moves only when the line is really on screen: isVisible() is also false while a parent
// is hidden.
void TResultGridPanel::ShowIncSearch() {
    SearchPanel->setVisible(tbIncSearch->isChecked());
    if (SearchPanel->isVisible())
        SearchPanel->setFocus();
}

// The view must be shown before the update, which returns early while it is hidden.
void TResultGridPanel::ShowVerticalGrid() {
    VG->setVisible(tbShowVG->isChecked());
    UpdateVerticalGrid();
}

void TResultGridPanel::UpdateVerticalGrid() {
    if (!VG->isVisible())
        return;
    // RecNo 0 means there is no current record; the field names are then listed with empty values.
    // setItem deletes the item it replaces, so refilling leaks nothing.
    const bool current = table_->Active() && table_->RecNo() > 0;
    VG->setRowCount(table_->Active() ? table_->FieldCount() : 0);
    for (int f = 0; f < VG->rowCount(); ++f) {
        VG->setItem(f, 0, new QTableWidgetItem(table_->DisplayName(f)));
        VG->setItem(f, 1, new QTableWidgetItem(current ? table_->FieldText(f) : QString()));
    }
}

}  // namespace kestrava::shell
