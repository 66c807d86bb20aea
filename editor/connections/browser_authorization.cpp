/*
 * Keeps the interface alive during blocking work by running a nested event loop on the calling
 * thread. Cancelling only sets an atomic flag that the work reads through its hook; the loop ends
 * when the worker posts a quit to it, and the join comes before the outcome is read.
 */
#include "editor/connections/browser_authorization.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <atomic>
#include <exception>
#include <thread>

#include "editor/connections/connection_messages.h"

namespace kestrava::editor {

bool RunBrowserAuthorization(QWidget* parent,
                             const std::function<void(const TAuthorizationCancelled&)>& work) {
    std::atomic<bool> cancelled{false};
    std::exception_ptr failure;
    QProgressDialog progress(
        QCoreApplication::translate("RunBrowserAuthorization", connmsg::kWaitingForBrowser),
        QCoreApplication::translate("RunBrowserAuthorization", connmsg::kCancel), 0, 0, parent);
    progress.setObjectName(QStringLiteral("AuthorizationProgress"));
    progress.setWindowTitle(
        QCoreApplication::translate("RunBrowserAuthorization", connmsg::kAuthorizationCaption));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setMinimumWidth(420);
    // Cancel, Esc and closing the window all stop the wait; the window comes
    // back until the worker has returned.
    const auto cancel = [&] {
        cancelled = true;
        progress.setLabelText(
            QCoreApplication::translate("RunBrowserAuthorization", connmsg::kCancellingWait));
        // Queued, so that it runs after the dialog has finished hiding itself in response to the
        // cancel.
        QMetaObject::invokeMethod(&progress, [&progress] { progress.show(); }, Qt::QueuedConnection);
    };
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, cancel);
    QObject::connect(&progress, &QDialog::rejected, &progress, cancel);

    QEventLoop loop;
    std::thread worker([&] {
        try {
            work([&cancelled] { return cancelled.load(); });
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted rather than called directly: if the work ends before exec has started, the quit
        // waits in the queue instead of being lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    progress.show();
    loop.exec();
    worker.join();
    progress.hide();
    // A failure outranks a cancel: work that throws after Cancel raises its exception here instead
    // of returning false.
    if (failure)
        std::rethrow_exception(failure);
    return !cancelled;
}

}  // namespace kestrava::editor
