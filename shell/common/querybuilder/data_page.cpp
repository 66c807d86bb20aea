/*
 * Runs a SELECT text and shows its rows in a read-only grid with a status line. Run parses the
 * text, starts the query on the runner and returns; the outcome comes back through Shown, which
 * fills the table and emits Finished. `generation_` ties each outcome to its run, so that one from
 * a cancelled or replaced run is dropped. `running_` helps decide which actions are enabled, so
 * UpdateActions follows when it changes.
 */
#include "shell/common/querybuilder/data_page.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/common/querybuilder/query_parser.h"
#include "shell/common/sqlaccess/sqlaccess_messages.h"
#include "shell/common/support/prompter.h"
#include "shell/common/tools/dm_tools.h"

namespace kestrava::shell {

TQueryDataPage::TQueryDataPage(QWidget* parent) : QWidget(parent) {
    toolBar_ = new QToolBar(this);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    refresh_ = toolBar_->addAction(QStringLiteral("Refresh"));
    refresh_->setShortcut(QKeySequence(Qt::Key_F5));
    // Limited to focus within the page, so F5 and Escape stay free for the rest of the window.
    refresh_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    stop_ = toolBar_->addAction(QStringLiteral("Stop"));
    stop_->setShortcut(QKeySequence(Qt::Key_Escape));
    stop_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    toolBar_->addSeparator();
    print_ = toolBar_->addAction(QStringLiteral("Print"));
    preview_ = toolBar_->addAction(QStringLiteral("Preview"));
    toolBar_->addSeparator();
    optimize_ = toolBar_->addAction(QStringLiteral("Optimize Column Width"));
    optimize_->setCheckable(true);
    // The shortcuts work while the focus is anywhere on the page.
    addAction(refresh_);
    addAction(stop_);

    grid_ = new TDataGrid(this);
    table_.SetReadOnly(true);
    grid_->SetReadOnly(true);
    grid_->SetDataSet(&table_);
    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(toolBar_);
    layout->addWidget(grid_, 1);
    layout->addWidget(status_);

    connect(refresh_, &QAction::triggered, this, [this] { Refresh(); });
    connect(stop_, &QAction::triggered, this, [this] { Cancel(); });
    connect(print_, &QAction::triggered, this, [this] {
        if (dmTools && table_.Active())
            dmTools->PrintGrid(*grid_, QString());
    });
    connect(preview_, &QAction::triggered, this, [this] {
        if (dmTools && table_.Active())
            dmTools->PrintPreviewGrid(*grid_, QString());
    });
    connect(optimize_, &QAction::toggled, this, [this](bool down) {
        // Switching it on fits the present rows; later results are fitted in Shown while it stays
        // checked.
        if (down && table_.Active()) {
            if (dmTools)
                dmTools->OptimizeGrid(*grid_);
            else
                grid_->FitColumnsToContents();
        }
    });
    UpdateActions();
}

// As a child widget the grid would otherwise be deleted by QWidget's destructor, when the member
// table_ is already gone.
TQueryDataPage::~TQueryDataPage() {
    // The grid goes before the table it shows.
    delete grid_;
    grid_ = nullptr;
}

void TQueryDataPage::SetAccess(std::unique_ptr<TSqlAccess> access) {
    // Cancel uses runner_, so a query under way is ended before the runner goes.
    Cancel();
    runner_.reset();
    if (access) {
        runner_ = std::make_unique<TSqlRunner>(std::move(access));
    }
    UpdateActions();
}

// Returns true when a query was started; Finished then comes from Shown or from Cancel.
bool TQueryDataPage::Run(const QString& sql) {
    Cancel();
    // Stored even when the parse fails or no runner is set, so Refresh can run the same text
    // later.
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
    if (!runner_) {
        return false;
    }
    // Set, with the generation, before Query: Shown clears the flag and compares the number.
    running_ = true;
    const int generation = ++generation_;
    SetStatus(QString::fromLatin1(sqlmsg::kExecuting));
    UpdateActions();
    runner_->Query(sql, limit_, [this, generation](TSqlOutcome& o) { Shown(o, generation); });
    return true;
}

bool TQueryDataPage::Refresh() {
    return !sql_.isEmpty() && Run(sql_);
}

void TQueryDataPage::Cancel() {
    if (!running_) {
        return;
    }
    // From here the cancelled run's number is out of date, and Shown drops its outcome if it still
    // arrives.
    ++generation_;
    running_ = false;
    runner_->Cancel();
    SetStatus(QString::fromLatin1(sqlmsg::kCancelled));
    UpdateActions();
    emit Finished(false);
}

void TQueryDataPage::Clear() {
    Cancel();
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
    running_ = false;
    const bool ok = outcome.Ok();
    if (ok) {
        // Counted first, since the next line moves the rows away.
        const qint64 rows = qint64(outcome.Rows.Rows.size());
        LoadRows(table_, std::move(outcome.Rows));
        if (optimize_->isChecked()) {
            if (dmTools)
                dmTools->OptimizeGrid(*grid_);
            else
                grid_->FitColumnsToContents();
        }
        SetStatus(sqlmsg::RecordsShown(rows, outcome.LimitReached));
    } else {
        table_.Close();
        table_.ClearFields();
        SetStatus(outcome.Error);
    }
    UpdateActions();
    // A cancelled query leaves its text in the status line and is not shown as an error.
    if (!ok && !outcome.Cancelled) {
        ShowError(outcome.Error);
    }
    // Comes last, so listeners find the table, status and actions up to date.
    emit Finished(ok);
}

void TQueryDataPage::SetStatus(const QString& text) {
    status_->setText(text);
}

void TQueryDataPage::UpdateActions() {
    refresh_->setEnabled(runner_ && !running_ && !sql_.isEmpty());
    stop_->setEnabled(running_);
    const bool open = table_.Active();
    print_->setEnabled(open && !running_);
    preview_->setEnabled(open && !running_);
}

}  // namespace kestrava::shell
