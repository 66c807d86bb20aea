// TQueryDataPage: the query builder's "Data" page. Given an access path and
// the query's text, it runs the text when it is a SELECT and shows at most
// the record limit's rows of the result on a data grid, with the workbench's
// grid tool bar (TResultGridPanel with "Find", after "Refresh" and "Stop")
// and a status line. Text that is not a SELECT gives "Cannot execute
// Non-Select statement." (error box) and runs nothing.
//
// The query runs on the access's own thread (TSqlRunner): the window stays
// responsive and "Stop" ends the read. A result that is a plain select of
// one table with its primary key can be edited: "Add", "Post", "Delete
// Selected Records" and "Clone Record" write back through a TTableRowStore
// on the page's runner, while no query runs. Any other result is read-only and
// the status line says why.
//
// Threading: main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/sqlaccess/sql_runner.h"
#include "widgets/workbench/result_grid_panel.h"

class QAction;
class QLabel;

namespace kestrava::shell {

class TTableRowStore;

class TQueryDataPage : public QWidget {
    Q_OBJECT
  public:
    explicit TQueryDataPage(QWidget* parent = nullptr);
    ~TQueryDataPage() override;

    // The access the page runs its queries on, taken over; nullptr: none
    // (offline work), and Run shows nothing. Cancels a running query.
    void SetAccess(std::unique_ptr<TSqlAccess> access);
    bool HasAccess() const { return runner_ != nullptr; }
    // The limit of the next run; 1000 records by default.
    void SetRecordLimit(TRecordLimit limit) { limit_ = limit; }
    TRecordLimit RecordLimit() const { return limit_; }

    // Starts `sql`: a SELECT runs (false when there is no access); an empty
    // text clears the page; text that is not a SELECT shows the error box and
    // a SELECT that does not parse the parser's text. Returns whether a query
    // was started. A query still running is cancelled first, and an edit not
    // yet posted is posted (a refused post is shown, and nothing runs).
    bool Run(const QString& sql);
    // Runs the last text again.
    bool Refresh();
    // Stops the running query; its rows are not shown.
    void Cancel();
    // Drops the result.
    void Clear();
    bool Running() const { return running_; }

    TMemTable& Table() { return table_; }
    TResultGridPanel& Panel() { return *panel_; }
    TDataGrid& Grid() { return *panel_->Grid; }
    QString StatusText() const;
    // Why the result shown is read-only; empty when it can be edited.
    QString ReadOnlyReason() const { return readOnlyReason_; }
    QAction* RefreshAction() const { return refresh_; }
    QAction* StopAction() const { return stop_; }
    QAction* PrintAction() const { return panel_->tbPrint; }
    QAction* PreviewAction() const { return panel_->tbPreview; }
    QAction* OptimizeAction() const { return panel_->tbOptimizeWidth; }

  signals:
    // A run ended: its rows are shown (`ok`) and, when they can be, bound
    // for writing back; or it failed or was stopped.
    void Finished(bool ok);

  private:
    void Shown(TSqlOutcome& outcome, int generation);
    // Looks the result's table key up on the runner, then binds the store.
    void BindRowStore(int generation, const QString& records);
    void Done(bool ok);
    void DropRowStore();
    void SetStatus(const QString& text);
    void UpdateActions();

    TMemTable table_;
    TResultGridPanel* panel_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* refresh_ = nullptr;
    QAction* stop_ = nullptr;
    std::unique_ptr<TSqlRunner> runner_;
    std::unique_ptr<TTableRowStore> rowStore_;
    QString readOnlyReason_;
    TRecordLimit limit_;
    QString sql_;
    bool running_ = false;
    // Counts the runs, so that the outcome of a cancelled one is dropped.
    int generation_ = 0;
};

}  // namespace kestrava::shell
