/*
 * Turns blocking database calls into jobs for one worker thread. The public calls wrap their
 * statement in a closure and hand it to Post, which queues it to an object living on that thread,
 * whose event loop runs the closures one after another against the shared access. The outcome
 * returns as a second queued call, which updates the bookkeeping and then invokes the caller's
 * callback. The job count and the list of stop flags stay on the creating thread; only the atomic
 * flags themselves are shared across both.
 */
#include "shell/common/sqlaccess/sql_runner.h"

#include <QPointer>
#include <algorithm>

#include "shell/common/sqlaccess/sqlaccess_messages.h"

namespace kestrava::shell {

TSqlRunner::TSqlRunner(std::unique_ptr<TSqlAccess> access, QObject* parent)
    : QObject(parent), access_(std::move(access)) {
    // No parent here: Qt refuses to move an object that has one to another thread. The finished
    // signal frees it instead.
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

TSqlRunner::~TSqlRunner() {
    // Setting the flags first lets queued jobs skip their work and a reading query stop early,
    // which shortens the wait below.
    Cancel();
    thread_.quit();
    thread_.wait();
    // The session goes on the thread that used it last, which has ended.
    access_.reset();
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
            // Exactly 100 rows under a limit of 100 also sets this, since the read ended without
            // looking for row 101.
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
    // Jobs posted later get fresh flags, so the runner stays usable after a cancel.
    for (const auto& stop : stops_) {
        *stop = true;
    }
}

void TSqlRunner::Post(TWork work, TDone done) {
    auto stop = std::make_shared<std::atomic_bool>(false);
    stops_.push_back(stop);
    if (pending_++ == 0) {
        emit BusyChanged(true);
    }
    TSqlAccess* access = access_.get();
    QMetaObject::invokeMethod(
        worker_,
        [this, access, stop, work = std::move(work), done = std::move(done)]() mutable {
            auto out = std::make_shared<TSqlOutcome>();
            if (!*stop) {
                try {
                    work(*access, *stop, *out);
                } catch (const std::exception& e) {
                    out->Error = QString::fromUtf8(e.what());
                } catch (...) {
                    // Nothing may leave the worker's event handler.
                    out->Error = QString::fromLatin1(sqlmsg::kUnknownError);
                }
            }
            // Checked again because Cancel may arrive while the work runs. Rows and errors are
            // then dropped, and an Execute reported as cancelled may still have changed data.
            if (*stop) {
                *out = TSqlOutcome();
                out->Cancelled = true;
                out->Error = QString::fromLatin1(sqlmsg::kCancelled);
            }
            // The runner outlives this call: its destructor waits for the
            // thread; what is still queued for it then is dropped with it.
            QMetaObject::invokeMethod(
                this,
                [this, stop, out, done = std::move(done)] {
                    std::erase(stops_, stop);
                    const bool idle = --pending_ == 0;
                    // `done` may free the runner.
                    const QPointer<TSqlRunner> self(this);
                    if (done) {
                        done(*out);
                    }
                    // The callback may have posted another job, so the count is read again, and
                    // only once self shows that the runner still exists.
                    if (self && idle && !Busy()) {
                        emit BusyChanged(false);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

}  // namespace kestrava::shell
