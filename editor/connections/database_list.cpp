/*
 * Lists databases on a detached thread and brings the result back to the main thread. Refresh()
 * numbers each listing; the worker posts its outcome to Done(), which drops it unless the number
 * is still the latest. Worker and owner share a small locked block that outlives either of them,
 * and the destructor clears the owner in it.
 */
#include "editor/connections/database_list.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <thread>

#include "editor/connections/connection_messages.h"
#include "editor/connections/connection_tools.h"
#include "engine/metadata/timp_dm.h"
#include "platform/rtl/exception.h"

namespace kestrava::editor {

namespace {
std::atomic<int> defaultTimeLimit{15};
}

// The worker's way back: the owner while it lives, under the lock that its
// destructor takes to let go.
struct TDatabaseList::TShared {
    std::mutex mutex;
    TDatabaseList* owner = nullptr;
};

TDatabaseList::TDatabaseList(QComboBox* box, QLabel* status, QObject* parent)
    : QObject(parent), box_(box), status_(status), shared_(std::make_shared<TShared>()) {
    shared_->owner = this;
}

TDatabaseList::~TDatabaseList() {
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

int TDatabaseList::SetDefaultTimeLimit(int seconds) {
    return defaultTimeLimit.exchange(seconds);
}

int TDatabaseList::DefaultTimeLimit() {
    return defaultTimeLimit.load();
}

void TDatabaseList::Refresh(const TReaderConnection& source) {
    TReaderConnection c = source;
    // Set in the copy only; the caller's connection keeps its zero.
    if (c.TimeOut <= 0)
        c.TimeOut = DefaultTimeLimit();
    const int generation = ++generation_;
    running_ = true;
    status_->setText(tr(connmsg::kListingDatabases));
    status_->show();
    std::thread([c, generation, shared = shared_] {
        QStringList names;
        QString error;
        try {
            TimpDM dm;
            dm.GetListOfDataBasesR(c, names, error);
        } catch (const std::exception& e) {
            error = rtl::ExceptionMessage(e);
        }
        // Held while posting, so the owner cannot be destroyed between the check and the call. A
        // call still queued when the owner goes is discarded by Qt.
        const std::lock_guard lock(shared->mutex);
        if (TDatabaseList* owner = shared->owner)
            QMetaObject::invokeMethod(
                owner, [owner, generation, names, error] { owner->Done(generation, names, error); },
                Qt::QueuedConnection);
    }).detach();
}

void TDatabaseList::Done(int generation, const QStringList& names, const QString& error) {
    // With two quick refreshes generation_ is 2, so the result numbered 1 ends here and `running_`
    // stays true for the second.
    if (generation != generation_)
        return;
    running_ = false;
    if (error.isEmpty()) {
        SetComboItems(box_, names);
        status_->clear();
        status_->hide();
    } else {
        status_->setText(error);
        status_->show();
    }
    emit Finished(error);
}

}  // namespace kestrava::editor
