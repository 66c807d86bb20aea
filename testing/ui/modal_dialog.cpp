/*
 * Polls for a new modal window with a timer, which keeps firing inside the nested event loop of a
 * dialog's exec(). Waiting timers share one parent object, through which DisarmModalAnswers finds
 * and deletes them.
 */
#include "testing/ui/modal_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestrava::testing {

namespace {
// The parent of the answers' timers.
QObject& Answers() {
    // Created on first use, so the application object must exist by then.
    static QObject* const answers = new QObject(qApp);
    return *answers;
}
}  // namespace

std::shared_ptr<bool> AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
    auto answered = std::make_shared<bool>(false);
    // A dialog that is already open must not be answered; only a different one counts.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(&Answers());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [=, answer = std::move(answer)] {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (modal && modal != before && modal->isVisible()) {
                             // Stopped before the answer runs, since an answer that spins the
                             // event loop would otherwise trigger this again.
                             timer->stop();
                             timer->deleteLater();
                             *answered = true;
                             answer(modal);
                         } else if (clock->elapsed() > timeoutMs) {
                             timer->stop();
                             timer->deleteLater();
                             ADD_FAILURE() << "no modal dialog appeared";
                         }
                     });
    timer->start();
    return answered;
}

void DisarmModalAnswers() {
    qDeleteAll(Answers().findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
}

}  // namespace kestrava::testing
