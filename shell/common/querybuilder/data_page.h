// TQueryDataPage: the query builder's "Data" page. Given an access path and
// the query's text, it runs the text when it is a SELECT and shows at most
// the record limit's rows of the result on a data grid, with the grid tool
// bar ("Refresh", "Stop", "Print", "Preview", "Optimize Column Width") and a
// status line. Text that is not a SELECT gives "Cannot execute  Non-Select
// statement." (error box) and runs nothing.
//
// The query runs on the access's own thread (TSqlRunner): the window stays
// responsive and "Stop" ends the read. The result is shown read-only: the
// page has no way to write rows back.
//
// Threading: main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "shell/common/grid/data_grid.h"
#include "shell/common/grid/mem_table.h"
#include "shell/common/sqlaccess/sql_runner.h"

class QAction;
class QLabel;
class QToolBar;

namespace kestrava::shell {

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
    // was started. A query still running is cancelled first.
    bool Run(const QString& sql);
    // Runs the last text again.
    bool Refresh();
    // Stops the running query; its rows are not shown.
    void Cancel();
    // Drops the result.
    void Clear();
    bool Running() const { return running_; }

    TMemTable& Table() { return table_; }
    TDataGrid& Grid() { return *grid_; }
    QString StatusText() const;
    QAction* RefreshAction() const { return refresh_; }
    QAction* StopAction() const { return stop_; }
    QAction* PrintAction() const { return print_; }
    QAction* PreviewAction() const { return preview_; }
    QAction* OptimizeAction() const { return optimize_; }

  signals:
    // A run ended: its rows are shown (`ok`), or it failed or was stopped.
    void Finished(bool ok);

  private:
    void Shown(TSqlOutcome& outcome, int generation);
    void SetStatus(const QString& text);
    void UpdateActions();

    TMemTable table_;
    TDataGrid* grid_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* refresh_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* print_ = nullptr;
    QAction* preview_ = nullptr;
    QAction* optimize_ = nullptr;
    std::unique_ptr<TSqlRunner> runner_;
    TRecordLimit limit_;
    QString sql_;
    bool running_ = false;
    // Counts the runs, so that the outcome of a cancelled one is dropped.
    int generation_ = 0;
};

}  // namespace kestrava::shell
