/*
 * Photographs dialogs by filtering the events of the whole application. A Show event puts the
 * window into a set and queues its picture for the next pass of the event loop; a Hide event takes
 * a picture only if the set still held the window. Both ways and TakeAll end in Take, which
 * numbers the files from one counter.
 */
#include "demohost/window_shots.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace kestrava::demohost {
namespace {

// The demo window, the wizard and the boxes are dialogs. Popups, tool tips
// and a widget shown for a moment before it is put into its window are no
// step of their own.
bool IsStepWindow(const QObject* o) {
    const auto* w = qobject_cast<const QWidget*>(o);
    return w && w->isWindow() && w->windowType() == Qt::Dialog;
}

QString NameOf(const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(w->metaObject()->className());
        // Drops the namespaces: "kestrava::demohost::TMFrm" becomes "TMFrm". With no colon
        // lastIndexOf gives -1, so the name is kept from position 0.
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    }
    return name;
}

}  // namespace

TWindowShots::TWindowShots(const QString& folder) : folder_(folder) {
    QDir().mkpath(folder_);
    qApp->installEventFilter(this);
}

TWindowShots::~TWindowShots() {
    qApp->removeEventFilter(this);
}

void TWindowShots::TakeAll(const QString& step) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (IsStepWindow(w) && w->isVisible())
            Take(w, step);
    }
}

bool TWindowShots::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && IsStepWindow(watched)) {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Hide) {
            if (shown_.remove(w))
                Take(w, QStringLiteral("closed"));
        } else {
            // Entered at once, while the picture waits; the window may be deleted or hidden by
            // then, hence the QPointer and the visibility check.
            shown_.insert(w);
            // Once it is laid out.
            QTimer::singleShot(0, this, [this, p = QPointer<QWidget>(w)] {
                if (p && p->isVisible())
                    Take(p, QStringLiteral("shown"));
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void TWindowShots::Take(QWidget* window, const QString& step) {
    // The seventh picture, of a closing TMFrm without an object name, is 07-TMFrm-closed.png.
    const QString file = QDir(folder_).filePath(QStringLiteral("%1-%2-%3.png")
                                                    .arg(++count_, 2, 10, QLatin1Char('0'))
                                                    .arg(NameOf(window), step));
    if (!window->grab().save(file))
        std::fprintf(stderr, "TollamXDemo: cannot write %s\n", qPrintable(file));
}

}  // namespace kestrava::demohost
