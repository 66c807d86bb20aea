#include "uitesting/modal_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <list>

#include <gtest/gtest.h>

namespace kestrava::testing {

namespace {

struct ArmedAnswer {
    QPointer<QWidget> before;
    std::function<void(QWidget*)> answer;
    std::shared_ptr<bool> answered;
    QTimer* deadline;
};

// Watches the application's windows show and hide, and gives the modal
// window then active to the first armed answer that did not see it armed.
// The check runs from the event loop, once the window's show (which makes it
// the active modal window after its show event) is done.
class ModalWatch : public QObject {
  public:
    static ModalWatch& Instance() {
        static ModalWatch* const watch = [] {
            auto* w = new ModalWatch;
            w->setParent(qApp);
            qApp->installEventFilter(w);
            return w;
        }();
        return *watch;
    }

    std::shared_ptr<bool> Arm(std::function<void(QWidget*)> answer, int timeoutMs) {
        auto answered = std::make_shared<bool>(false);
        auto* deadline = new QTimer(this);
        deadline->setSingleShot(true);
        armed_.push_back({QApplication::activeModalWidget(), std::move(answer), answered, deadline});
        connect(deadline, &QTimer::timeout, this, [this, deadline, timeoutMs] {
            armed_.remove_if([deadline](const ArmedAnswer& a) { return a.deadline == deadline; });
            deadline->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared within " << timeoutMs << " ms";
        });
        deadline->start(timeoutMs);
        return answered;
    }

    void Disarm() {
        for (ArmedAnswer& a : armed_)
            delete a.deadline;
        armed_.clear();
        answered_.clear();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType() ||
            !static_cast<QWidget*>(watched)->isWindow())
            return false;
        if (type == QEvent::Hide)
            answered_.removeAll(static_cast<QWidget*>(watched));
        if (!armed_.empty() && !checkPosted_) {
            checkPosted_ = true;
            QMetaObject::invokeMethod(this, &ModalWatch::Check, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    void Check() {
        checkPosted_ = false;
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog still open after its answer (under a nested one, say) is
        // no later answer's.
        answered_.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
        if (!modal || !modal->isVisible() || answered_.contains(modal))
            return;
        for (auto it = armed_.begin(); it != armed_.end(); ++it) {
            if (it->before == modal)
                continue;
            ArmedAnswer a = std::move(*it);
            armed_.erase(it);
            delete a.deadline;
            answered_.append(modal);
            *a.answered = true;
            a.answer(modal);
            return;
        }
    }

    std::list<ArmedAnswer> armed_;
    // The answered dialogs while they show.
    QList<QPointer<QWidget>> answered_;
    bool checkPosted_ = false;
};

}  // namespace

std::shared_ptr<bool> AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs) {
    return ModalWatch::Instance().Arm(std::move(answer), timeoutMs);
}

void DisarmModalAnswers() {
    ModalWatch::Instance().Disarm();
}

}  // namespace kestrava::testing
