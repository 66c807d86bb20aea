// TSqlRunner: runs the statements of one TSqlAccess on a thread of its own, so
// that the window that asked stays responsive, and hands each outcome back on
// the thread that created the runner (the UI thread), in the order the jobs
// were asked for. One job runs at a time.
//
// Cancel() ends the jobs asked for so far: a query stops reading rows before
// its next row and closes its result without reading the rest; a job that
// has not started never runs. A statement the server is running goes on to
// its end, and the runner's destructor waits for it. Cancelled jobs report
// Cancelled.
//
// Threading: create, call and destroy on one thread that runs an event loop;
// the access is used only on the runner's own thread while Busy(), so call
// Access() directly only when the runner is idle.
#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "shell/common/sqlaccess/sql_result.h"

namespace kestrava::shell {

struct TSqlOutcome {
    bool Cancelled = false;
    QString Error;  // empty when the job succeeded
    // A query's columns and rows.
    TCursorRows Rows;
    // The record limit ended the read (the result may hold more rows).
    bool LimitReached = false;
    // A statement's changed rows; -1 when the server does not say.
    qint64 RowsAffected = -1;

    bool Ok() const { return !Cancelled && Error.isEmpty(); }
};

class TSqlRunner : public QObject {
    Q_OBJECT
  public:
    using TDone = std::function<void(TSqlOutcome& outcome)>;

    explicit TSqlRunner(std::unique_ptr<TSqlAccess> access, QObject* parent = nullptr);
    ~TSqlRunner() override;

    // Requires !Busy() for any call on it.
    TSqlAccess& Access() { return *access_; }
    bool Busy() const { return pending_ > 0; }

    // Connects when not connected.
    void Connect(TDone done);
    // Runs `sql` and reads at most `limit` rows of its result.
    void Query(const QString& sql, TRecordLimit limit, TDone done, const TSqlParams& params = {});
    // Runs a statement without result.
    void Execute(const QString& sql, TDone done, const TSqlParams& params = {});
    // Runs `work` with the access on the runner's thread (several statements
    // as one job); what it throws becomes the outcome's error.
    void Run(std::function<void(TSqlAccess& access)> work, TDone done);
    void Cancel();

  signals:
    void BusyChanged(bool busy);

  private:
    using TWork = std::function<void(TSqlAccess& access, const std::atomic_bool& stop,
                                      TSqlOutcome& outcome)>;
    void Post(TWork work, TDone done);

    std::unique_ptr<TSqlAccess> access_;
    QThread thread_;
    QObject* worker_ = nullptr;  // lives on thread_
    int pending_ = 0;
    // The stop flags of the jobs not yet handed back.
    std::vector<std::shared_ptr<std::atomic_bool>> stops_;
};

}  // namespace kestrava::shell
