#include "widgets/sqlaccess/sql_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "widgets/sqlaccess/sqlaccess_messages.h"

namespace kestrava::shell {

namespace {

// Threads of runners that may outlive their runner. The application object
// gives them a few seconds when it goes, so that none is still inside a
// client library while the process takes its libraries down.
struct TLiveThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

TLiveThreads& Live() {
    static TLiveThreads* live = new TLiveThreads;  // used by threads at exit
    return *live;
}

void WaitForLiveThreads() {
    TLiveThreads& live = Live();
    std::unique_lock lock(live.mutex);
    live.ended.wait_for(lock, std::chrono::seconds(5), [&] { return live.count == 0; });
}

template <class F>
void StartDetached(F body) {
    static std::once_flag registered;
    if (QCoreApplication::instance())
        std::call_once(registered, [] { qAddPostRoutine(WaitForLiveThreads); });
    {
        std::lock_guard lock(Live().mutex);
        ++Live().count;
    }
    std::thread([body = std::move(body)]() mutable {
        body();
        TLiveThreads& live = Live();
        std::lock_guard lock(live.mutex);
        --live.count;
        live.ended.notify_all();
    }).detach();
}

// How often and how long a cancel request is repeated while its job runs: a
// request that reaches the server before the statement does is lost.
constexpr auto kCancelRepeat = std::chrono::milliseconds(100);
constexpr int kCancelTries = 50;

}  // namespace

struct TSqlRunner::TState {
    std::mutex mutex;  // guards the members up to `access`
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;
    TSqlRunner* owner = nullptr;  // null once the runner is gone
    quint64 lastJob = 0;
    quint64 running = 0;  // the job whose work runs now; 0: none

    // Held by a cancel request while it uses the access from its own thread,
    // and while the access is destroyed.
    std::mutex accessMutex;
    std::unique_ptr<TSqlAccess> access;

    // The runner's thread: the jobs in order, then the access goes.
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return closing || !jobs.empty(); });
                if (jobs.empty())
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
        // The session goes on the thread that used it.
        std::lock_guard lock(accessMutex);
        access.reset();
    }
};

TSqlRunner::TSqlRunner(std::unique_ptr<TSqlAccess> access, QObject* parent)
    : QObject(parent), state_(std::make_shared<TState>()) {
    state_->access = std::move(access);
    state_->owner = this;
    StartDetached([state = state_] { state->Work(); });
}

TSqlRunner::~TSqlRunner() {
    Cancel();
    std::lock_guard lock(state_->mutex);
    state_->owner = nullptr;
    state_->closing = true;
    state_->wake.notify_one();
}

TSqlAccess& TSqlRunner::Access() {
    return *state_->access;
}

void TSqlRunner::Connect(TDone done) {
    Post([](TSqlAccess& access, const std::atomic_bool&, TSqlOutcome&) { access.Connect(); },
         std::move(done));
}

void TSqlRunner::Query(const QString& sql, TRecordLimit limit, TDone done,
                       const TSqlParams& params) {
    Post(
        [sql, limit, params](TSqlAccess& access, const std::atomic_bool& stop, TSqlOutcome& out) {
            const std::unique_ptr<db::Cursor> cursor = access.Open(sql, params);
            out.Rows = ReadCursorRows(*cursor, limit.MaxRows(), &stop);
            if (stop) {
                // The read was cut short: no rows rather than some of them.
                out = TSqlOutcome();
                out.Cancelled = true;
                out.Error = QString::fromLatin1(sqlmsg::kCancelled);
                return;
            }
            out.LimitReached =
                limit.MaxRows() > 0 && qint64(out.Rows.Rows.size()) >= limit.MaxRows();
        },
        std::move(done));
}

void TSqlRunner::Execute(const QString& sql, TDone done, const TSqlParams& params) {
    Post([sql, params](TSqlAccess& access, const std::atomic_bool&,
                       TSqlOutcome& out) { out.RowsAffected = access.Execute(sql, params); },
         std::move(done));
}

void TSqlRunner::Run(std::function<void(TSqlAccess&)> work, TDone done) {
    Post([work = std::move(work)](TSqlAccess& access, const std::atomic_bool&,
                                  TSqlOutcome&) { work(access); },
         std::move(done));
}

void TSqlRunner::Cancel() {
    for (const auto& stop : stops_)
        *stop = true;
    quint64 job = 0;
    {
        std::lock_guard lock(state_->mutex);
        job = state_->running;
    }
    if (!job)
        return;
    // The request may take a while (MariaDB connects to send it), so it
    // never runs on the caller's thread.
    StartDetached([state = state_, job] {
        for (int i = 0; i < kCancelTries; ++i) {
            {
                std::lock_guard lock(state->mutex);
                if (state->running != job)
                    return;
            }
            {
                std::lock_guard lock(state->accessMutex);
                if (state->access)
                    state->access->Cancel();
            }
            std::this_thread::sleep_for(kCancelRepeat);
        }
    });
}

void TSqlRunner::Post(TWork work, TDone done) {
    auto stop = std::make_shared<std::atomic_bool>(false);
    stops_.push_back(stop);
    if (pending_++ == 0)
        emit BusyChanged(true);
    // The job holds no owning reference: the state outlives every job.
    TState* state = state_.get();
    auto job = [state, stop, work = std::move(work), done = std::move(done)]() mutable {
        auto out = std::make_shared<TSqlOutcome>();
        if (*stop) {
            out->Cancelled = true;
            out->Error = QString::fromLatin1(sqlmsg::kCancelled);
        } else {
            {
                std::lock_guard lock(state->mutex);
                state->running = ++state->lastJob;
            }
            try {
                work(*state->access, *stop, *out);
            } catch (const std::exception& e) {
                out->Error = QString::fromUtf8(e.what());
            } catch (...) {
                // Nothing may leave the runner's thread.
                out->Error = QString::fromLatin1(sqlmsg::kUnknownError);
            }
            {
                std::lock_guard lock(state->mutex);
                state->running = 0;
            }
            // A failure after Cancel is the request taking effect; a job
            // that finished anyway reports what it did.
            if (*stop && !out->Error.isEmpty())
                out->Cancelled = true;
        }
        // Under the lock the runner cannot go between the test and the post;
        // an outcome posted to a runner that then goes is dropped with it.
        std::lock_guard lock(state->mutex);
        if (TSqlRunner* owner = state->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, stop, out, done = std::move(done)] { owner->Handed(stop, *out, done); },
                Qt::QueuedConnection);
        }
    };
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    state_->wake.notify_one();
}

void TSqlRunner::Handed(const std::shared_ptr<std::atomic_bool>& stop, TSqlOutcome& out,
                        const TDone& done) {
    std::erase(stops_, stop);
    const bool idle = --pending_ == 0;
    // `done` may free the runner.
    const QPointer<TSqlRunner> self(this);
    if (done)
        done(out);
    if (self && idle && !Busy())
        emit BusyChanged(false);
}

std::optional<TSqlOutcome> AwaitOutcome(TSqlRunner& runner,
                                        const std::function<void(TSqlRunner::TDone)>& post,
                                        bool userInput) {
    QEventLoop loop;
    QObject::connect(&runner, &QObject::destroyed, &loop, &QEventLoop::quit);
    auto result = std::make_shared<std::optional<TSqlOutcome>>();
    const QPointer<QEventLoop> waiting(&loop);
    post([result, waiting](TSqlOutcome& outcome) {
        *result = std::move(outcome);
        if (waiting)
            waiting->quit();
    });
    if (!result->has_value())
        loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return std::move(*result);
}

}  // namespace kestrava::shell
