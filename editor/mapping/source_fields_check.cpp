/*
 * Compares listed source field names with those the source reports, at once where it need not be
 * opened, else from a detached thread. Start numbers its checks; the worker's result and the timer
 * both end in Done, which accepts the first of them for the current number and drops the rest. The
 * worker reaches the owner through shared state under a mutex and posts its result to the owner's
 * thread.
 */
#include "editor/mapping/source_fields_check.h"

#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <thread>

#include "editor/mapping/run_messages.h"
#include "platform/rtl/exception.h"
#include "reader/sources/source_field_names.h"

namespace kestrava::editor {

namespace {
std::atomic<int> defaultTimeLimit{15};
}

// The worker's way back: the owner while it lives, under the lock that its
// destructor takes to let go.
struct TSourceFieldsCheck::TShared {
    std::mutex mutex;
    TSourceFieldsCheck* owner = nullptr;
};

TSourceFieldsCheck::TSourceFieldsCheck(QObject* parent)
    : QObject(parent), shared_(std::make_shared<TShared>()) {
    shared_->owner = this;
    limit_.setSingleShot(true);
}

TSourceFieldsCheck::~TSourceFieldsCheck() {
    // Waits for a worker that is just posting its result; one that comes later finds no owner and
    // posts nothing.
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

int TSourceFieldsCheck::SetDefaultTimeLimit(int seconds) {
    return defaultTimeLimit.exchange(seconds);
}

int TSourceFieldsCheck::DefaultTimeLimit() {
    return defaultTimeLimit.load();
}

std::optional<QStringList> TSourceFieldsCheck::Start(const TReaderConnection& source,
                                                     const QStringList& listed) {
    // Raised before any return, so a call answered at once also voids the check before it.
    ++generation_;
    running_ = false;
    limit_.stop();
    limit_.disconnect(this);
    if (listed.isEmpty())
        return QStringList();
    try {
        if (const auto names = FixedLayoutFieldNames(source))
            return MissingSourceFields(listed, *names);
    } catch (const std::exception& e) {
        return QStringList{msg::SourceFieldsNotRead(rtl::ExceptionMessage(e))};
    }
    if (!OpensToNameFields(source.ConnectionType))
        return QStringList();
    const int generation = generation_;
    running_ = true;
    TReaderConnection c = source;
    if (c.TimeOut <= 0) {
        c.TimeOut = DefaultTimeLimit();
    }
    // The connect and the statement may each take the whole limit.
    const int seconds = 2 * c.TimeOut + 1;
    connect(&limit_, &QTimer::timeout, this, [this, generation, seconds] {
        Done(generation, {msg::SourceFieldsNotReadInTime(seconds)});
    });
    // In milliseconds: a limit of 15 gives 31 seconds, so 31000.
    limit_.start(seconds * 1000);
    // Connection, names and shared state are captured by value, so the thread can outlive this
    // object.
    std::thread([c, listed, generation, shared = shared_] {
        QStringList problems;
        try {
            problems = MissingSourceFields(listed, OpenSourceFieldNames(c));
        } catch (const std::exception& e) {
            problems = {msg::SourceFieldsNotRead(rtl::ExceptionMessage(e))};
        }
        // Held until the call is queued, so the owner cannot be destroyed between the test and the
        // post.
        const std::lock_guard lock(shared->mutex);
        if (TSourceFieldsCheck* owner = shared->owner)
            QMetaObject::invokeMethod(
                owner, [owner, generation, problems] { owner->Done(generation, problems); },
                Qt::QueuedConnection);
    }).detach();
    return std::nullopt;
}

void TSourceFieldsCheck::Done(int generation, const QStringList& problems) {
    // An older check fails on its number; a result that comes after the timeout has the right
    // number but finds the check ended.
    if (generation != generation_ || !running_)
        return;
    // Cleared before the signal, so a slot that calls Start again does not have its new check
    // marked as ended.
    running_ = false;
    limit_.stop();
    emit Finished(problems);
}

}  // namespace kestrava::editor
