/*
 * Fetches database or table names on a detached thread and puts them into a combo box. Both kinds
 * of listing go through List, which gives the request a generation number and starts a watch
 * timer. The answer returns to the owner's thread as a queued call to Done, which ignores it
 * unless its generation is still current. An accepted answer and a timeout both end in Finish.
 */
#include "editor/connections/connection_list.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <chrono>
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
struct TConnectionList::TShared {
    std::mutex mutex;
    TConnectionList* owner = nullptr;
};

TConnectionList::TConnectionList(QComboBox* box, QLabel* status, QObject* parent)
    : QObject(parent),
      box_(box),
      status_(status),
      shared_(std::make_shared<TShared>()),
      watch_(new QTimer(this)) {
    shared_->owner = this;
    watch_->setSingleShot(true);
    connect(watch_, &QTimer::timeout, this, [this] {
        // A driver that does not keep the limit is not waited for; its late
        // answer is moot.
        ++generation_;
        Finish({}, tr(connmsg::kNoAnswerWithin).arg(watchSeconds_));
    });
}

TConnectionList::~TConnectionList() {
    // A worker that holds the lock finishes posting before the owner goes; a later one finds null.
    // The workers share ownership of TShared, so the mutex outlives this object.
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

// The label is made without a parent, so the caller must place it in a layout or delete it.
QLabel* TConnectionList::NewStatusLabel(const char* objectName) {
    auto* status = new QLabel;
    status->setObjectName(QLatin1String(objectName));
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->hide();
    return status;
}

int TConnectionList::SetDefaultTimeLimit(int seconds) {
    // Returns the previous limit, so a caller can put it back.
    return defaultTimeLimit.exchange(seconds);
}

int TConnectionList::DefaultTimeLimit() {
    return defaultTimeLimit.load();
}

void TConnectionList::ListDatabases(const TReaderConnection& source) {
    List(source, tr(connmsg::kListingDatabases),
         [](TimpDM& dm, const TReaderConnection& c, QStringList& names, QString& error) {
             dm.GetListOfDataBasesR(c, names, error);
         });
}

void TConnectionList::ListTables(const TReaderConnection& source, bool showSystemTables,
                                 bool showViews) {
    // This lister leaves the error text unused, so a failure is reported only through an exception
    // caught in List.
    List(source, tr(connmsg::kListingTables),
         [showSystemTables, showViews](TimpDM& dm, const TReaderConnection& c, QStringList& names,
                                       QString&) {
             dm.GetTablesListR(c, names, showSystemTables, showViews);
         });
}

void TConnectionList::List(const TReaderConnection& source, const QString& listing,
                           TLister lister) {
    TReaderConnection c = source;
    if (c.TimeOut <= 0)
        c.TimeOut = DefaultTimeLimit();
    // Makes earlier requests stale: if request 2 is still running when 3 starts, its answer fails
    // the comparison in Done.
    const int generation = ++generation_;
    running_ = true;
    status_->setText(listing);
    status_->show();
    // Ours, a little past the driver's, which says more when it keeps it.
    watchSeconds_ = c.TimeOut;
    // With a limit of 15 the timer fires after 16 seconds, while the message still names 15.
    // Starting it again replaces the watch of an earlier request.
    watch_->start(std::chrono::seconds(c.TimeOut + 1));
    std::thread([c, generation, lister = std::move(lister), shared = shared_] {
        QStringList names;
        QString error;
        try {
            TimpDM dm;
            lister(dm, c, names, error);
        } catch (const std::exception& e) {
            error = rtl::ExceptionMessage(e);
        }
        const std::lock_guard lock(shared->mutex);
        // Checked and posted under the lock, so the owner cannot be destroyed in between.
        if (TConnectionList* owner = shared->owner)
            QMetaObject::invokeMethod(
                owner, [owner, generation, names, error] { owner->Done(generation, names, error); },
                Qt::QueuedConnection);
    }).detach();
}

// The worker is not stopped; its answer merely becomes stale. Neither Listed nor Finished is
// emitted.
void TConnectionList::Drop() {
    ++generation_;
    watch_->stop();
    running_ = false;
    status_->clear();
    status_->hide();
}

void TConnectionList::Done(int generation, const QStringList& names, const QString& error) {
    if (generation != generation_)
        return;
    watch_->stop();
    Finish(names, error);
}

// On an error the box keeps its items and only Finished is emitted. An empty list without an error
// counts as success.
void TConnectionList::Finish(const QStringList& names, const QString& error) {
    running_ = false;
    if (error.isEmpty()) {
        if (box_)
            SetComboItems(box_, names);
        status_->clear();
        status_->hide();
        emit Listed(names);
    } else {
        status_->setText(error);
        status_->show();
    }
    emit Finished(error);
}

}  // namespace kestrava::editor
