/*
 * Runs a SELECT on a background runner and shows its rows, editable when they can be traced to one
 * table's key. Run checks the text and starts the query, Shown loads the rows, BindRowStore looks
 * up the key, and Done ends the run. The running_ flag stays set through both jobs, and
 * generation_ tells a current outcome from a stale one. The row store refers to the runner and the
 * table points to the store, so they are taken apart in the order table link, store, runner.
 */
#include "widgets/querybuilder/data_page.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include "widgets/dialogs/tool_bars.h"
#include "widgets/querybuilder/query_parser.h"
#include "widgets/sqlaccess/sql_result.h"
#include "widgets/sqlaccess/sqlaccess_messages.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"
#include "widgets/workbench/sql_statements.h"
#include "widgets/workbench/table_row_store.h"

namespace kestrava::shell {

TQueryDataPage::TQueryDataPage(QWidget* parent) : QWidget(parent) {
    panel_ = new TResultGridPanel(&table_, TResultGridPanel::WithFind, this);
    QToolBar* bar = panel_->tbGrid;
    // Inserting before tbAdd each time gives the order Refresh, Stop, separator, Add.
    refresh_ = InsertButton(bar, panel_->tbAdd, "tbRefresh", tr("Refresh"), QString());
    refresh_->setShortcut(QKeySequence(Qt::Key_F5));
    refresh_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    stop_ = InsertButton(bar, panel_->tbAdd, "tbStop", tr("Stop"), QString());
    // A disabled action's shortcut does not fire, so Escape is taken only while a query runs.
    stop_->setShortcut(QKeySequence(Qt::Key_Escape));
    stop_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    bar->insertSeparator(panel_->tbAdd);
    // The shortcuts work while the focus is anywhere on the page.
    addAction(refresh_);
    addAction(stop_);
    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(panel_, 1);
    layout->addWidget(status_);

    connect(refresh_, &QAction::triggered, this, [this] { Refresh(); });
    connect(stop_, &QAction::triggered, this, [this] { Cancel(); });
    AdjustFrameToolBars(this);
    UpdateActions();
}

TQueryDataPage::~TQueryDataPage() {
    // The grids go before the table they show; the store before its access.
    DropRowStore();
    // As a child widget the panel would otherwise be deleted by the QWidget base, after the member
    // table_ is gone.
    delete panel_;
    panel_ = nullptr;
}

// Cancel still needs the old runner and the row store refers to it, so both steps come before the
// reset. Rows already shown stay, but can no longer be written.
void TQueryDataPage::SetAccess(std::unique_ptr<TSqlAccess> access) {
    Cancel();
    DropRowStore();
    runner_.reset();
    if (access) {
        runner_ = std::make_unique<TSqlRunner>(std::move(access));
    }
    UpdateActions();
}

bool TQueryDataPage::Run(const QString& sql) {
    Cancel();
    // An edit is written before the rows go; one the table refuses stays.
    if ((table_.State() == TDataSetState::dsEdit || table_.State() == TDataSetState::dsInsert) &&
        !Guarded([this] { table_.Post(); }))
        return false;
    // Stored only after a pending edit was accepted, so a refused post leaves the previous text
    // for Refresh.
    sql_ = sql;
    const TQueryParseResult parsed = ParseSelectQuery(sql);
    switch (parsed.Status) {
        case TQueryParseResult::TStatus::Empty:
            Clear();
            return false;
        case TQueryParseResult::TStatus::NotSelect:
            ShowError(QString::fromLatin1(sqlmsg::kNonSelect));
            return false;
        case TQueryParseResult::TStatus::Error:
            ShowError(parsed.ErrorText);
            return false;
        case TQueryParseResult::TStatus::Parsed:
            break;
    }
    // Checked after parsing, so text that is not a SELECT gets its error box even without an
    // access.
    if (!runner_) {
        return false;
    }
    DropRowStore();
    running_ = true;
    // The callback keeps its own number: the first run gets 1, Cancel raises the counter to 2, the
    // next run gets 3, and a late outcome carrying 1 is ignored.
    const int generation = ++generation_;
    SetStatus(QString::fromLatin1(sqlmsg::kExecuting));
    UpdateActions();
    runner_->Query(sql, limit_, [this, generation](TSqlOutcome& o) { Shown(o, generation); });
    return true;
}

// Run receives a reference to sql_ itself, so it must not clear that member before its last use of
// the argument.
bool TQueryDataPage::Refresh() {
    return !sql_.isEmpty() && Run(sql_);
}

void TQueryDataPage::Cancel() {
    if (!running_) {
        return;
    }
    // Raised before the runner is told, so an outcome that still arrives is already stale. The
    // runner exists here because running_ is set only after that check, and SetAccess cancels
    // before it lets the runner go.
    ++generation_;
    running_ = false;
    runner_->Cancel();
    SetStatus(QString::fromLatin1(sqlmsg::kCancelled));
    UpdateActions();
    emit Finished(false);
}

// Leaves sql_ alone, so after a direct call Refresh can still run the last text.
void TQueryDataPage::Clear() {
    Cancel();
    DropRowStore();
    table_.Close();
    table_.ClearFields();
    SetStatus(QString());
    UpdateActions();
}

QString TQueryDataPage::StatusText() const {
    return status_->text();
}

void TQueryDataPage::Shown(TSqlOutcome& outcome, int generation) {
    if (generation != generation_) {
        return;  // cancelled, or a later run has started
    }
    if (!outcome.Ok()) {
        running_ = false;
        table_.Close();
        table_.ClearFields();
        SetStatus(outcome.Error);
        UpdateActions();
        if (!outcome.Cancelled) {
            ShowError(outcome.Error);
        }
        emit Finished(false);
        return;
    }
    // Counted before the rows are moved into the table.
    const qint64 rows = qint64(outcome.Rows.Rows.size());
    LoadRows(table_, std::move(outcome.Rows));
    panel_->ResultOpened();
    BindRowStore(generation, sqlmsg::RecordsShown(rows, outcome.LimitReached));
}

void TQueryDataPage::BindRowStore(int generation, const QString& records) {
    // sql_ is still this run's text, since Run cancels a running query before it changes the
    // member.
    const TPlainSelect plain = AnalysePlainSelect(sql_);
    if (plain.Table.isEmpty()) {
        readOnlyReason_ = plain.Reason;
        SetStatus(records + QStringLiteral(" - ") + readOnlyReason_);
        Done(true);
        return;
    }
    SetStatus(records);
    // The job may outlive the page's run when a later run cancels it.
    auto keys = std::make_shared<QStringList>();
    const QString table = plain.Table;
    // The first function works with the access and fills only the shared list; the page's members
    // are touched in the second, once the generation matches.
    runner_->Run([keys, table](TSqlAccess& access) { *keys = access.PrimaryKeyColumns(table); },
                 [this, generation, keys, table, records](TSqlOutcome& o) {
                     if (generation != generation_)
                         return;
                     if (!o.Ok()) {
                         readOnlyReason_ = o.Error;
                     } else {
                         // The reason is also an output here: left empty, it means the key fields
                         // were found and the store can be bound.
                         std::vector<int> fields =
                             ResultKeyFields(table_, table, *keys, readOnlyReason_);
                         if (readOnlyReason_.isEmpty()) {
                             rowStore_ = std::make_unique<TTableRowStore>(*runner_, table,
                                                                          std::move(fields));
                             table_.SetRowStore(rowStore_.get());
                         }
                     }
                     if (!readOnlyReason_.isEmpty())
                         SetStatus(records + QStringLiteral(" - ") + readOnlyReason_);
                     // A failed key lookup still counts as success, because the rows are on the
                     // grid; they are just read-only.
                     Done(true);
                 });
}

// The flag falls before the actions are worked out from it, and the signal comes last so that a
// slot finds the page settled and may start another run.
void TQueryDataPage::Done(bool ok) {
    running_ = false;
    UpdateActions();
    emit Finished(ok);
}

void TQueryDataPage::DropRowStore() {
    // The table holds a plain pointer to the store, so it is detached before the store is
    // destroyed.
    table_.SetRowStore(nullptr);
    rowStore_.reset();
    readOnlyReason_.clear();
    if (panel_)
        panel_->SetWritable(false);
}

void TQueryDataPage::SetStatus(const QString& text) {
    status_->setText(text);
}

// Works the buttons out afresh from the members, so it has to be called after a change to the
// runner, the running flag, the row store or the table's open state.
void TQueryDataPage::UpdateActions() {
    refresh_->setEnabled(runner_ && !running_ && !sql_.isEmpty());
    stop_->setEnabled(running_);
    const bool open = table_.Active() && !running_;
    for (QAction* a : {panel_->tbPrint, panel_->tbPreview, panel_->tbFind})
        a->setEnabled(open);
    // Writes use the access, which a running job holds.
    panel_->SetWritable(rowStore_ && !running_);
}

}  // namespace kestrava::shell
