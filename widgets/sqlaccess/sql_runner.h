// TSqlRunner: runs the statements of one TSqlAccess on a thread of its own, so
// that the window that asked stays responsive, and hands each outcome back on
// the thread that created the runner (the UI thread), in the order the jobs
// were asked for. One job runs at a time.
//
// Cancel() ends the jobs asked for so far: a job that has not started never
// runs; a query stops reading rows before its next row and closes its result
// without reading the rest; a statement the server is running is asked to
// end where the access path can (TSqlAccess::Cancel), else it goes on to its
// end. Each outcome says what happened: a job that never ran, a query cut
// short and a statement that failed after Cancel report Cancelled; a
// statement that finished before the request took effect reports its result.
//
// Destroying the runner never waits for the server: the thread goes on with
// the statement it is in (asked to end, as by Cancel), skips the rest, closes
// the access and ends by itself; outcomes are no longer handed back. When the
// application object goes, such threads get a few seconds to end.
//
// Threading: create, call and destroy on one thread that runs an event loop;
// the access is used only on the runner's own thread while Busy(), so call
// Access() directly only when the runner is idle.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/sqlaccess/sql_result.h"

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
    TSqlAccess& Access();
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
    struct TState;
    using TWork =
        std::function<void(TSqlAccess& access, const std::atomic_bool& stop, TSqlOutcome& outcome)>;
    void Post(TWork work, TDone done);
    void Handed(const std::shared_ptr<std::atomic_bool>& stop, TSqlOutcome& out, const TDone& done);

    std::shared_ptr<TState> state_;
    int pending_ = 0;
    // The stop flags of the jobs not yet handed back.
    std::vector<std::shared_ptr<std::atomic_bool>> stops_;
};

// Asks `runner` for one job through `post`, which hands the job the done
// function it is given, and waits for the outcome in a local event loop: the
// thread's windows keep painting and answering meanwhile (without user input
// when `userInput` is false). Returns nullopt when the runner went during the
// wait. Whatever the caller uses after the wait may have gone with it: hold
// it by QPointer and check.
std::optional<TSqlOutcome> AwaitOutcome(TSqlRunner& runner,
                                        const std::function<void(TSqlRunner::TDone)>& post,
                                        bool userInput = true);

}  // namespace kestrava::shell
