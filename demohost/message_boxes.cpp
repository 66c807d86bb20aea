/*
 * Watches the whole application for message boxes being shown and answers them from the event
 * loop. The event filter only schedules the work; Answer then reports the box, counts it and
 * presses a button. After a box with the Critical icon, OnError follows in a later turn of the
 * loop.
 */
#include "demohost/message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "platform/rtl/date_time_text.h"

namespace kestrava::demohost {

namespace {

// The job log's status words.
QString StatusOf(const QMessageBox& box) {
    // A question box also counts as "Information".
    switch (box.icon()) {
        case QMessageBox::Critical:
            return QStringLiteral("Error");
        case QMessageBox::Warning:
            return QStringLiteral("Warning");
        default:
            return QStringLiteral("Information");
    }
}

// Falls back from the default button to the escape button, then to the first one; null only for a
// box without buttons.
QAbstractButton* AnswerOf(QMessageBox& box) {
    if (QAbstractButton* b = box.defaultButton())
        return b;
    if (QAbstractButton* b = box.escapeButton())
        return b;
    const QList<QAbstractButton*> buttons = box.buttons();
    return buttons.isEmpty() ? nullptr : buttons.first();
}

}  // namespace

TMessageBoxAnswerer::TMessageBoxAnswerer(const QString& logFile) : logFile_(logFile) {
    qApp->installEventFilter(this);
}

TMessageBoxAnswerer::~TMessageBoxAnswerer() {
    qApp->removeEventFilter(this);
}

bool TMessageBoxAnswerer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            // Once its own loop runs, which the answer then ends.
            QTimer::singleShot(0, this, [this, p = QPointer<QMessageBox>(box)] {
                // The box may have been destroyed or closed before the timer fires, and is then
                // neither logged nor counted.
                if (p && p->isVisible())
                    Answer(p);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMessageBoxAnswerer::Answer(QMessageBox* box) {
    QString text = box->text();
    if (!box->informativeText().isEmpty())
        text += u' ' + box->informativeText();
    QAbstractButton* answer = AnswerOf(*box);
    const QString answerText = answer ? answer->text().remove(u'&') : QStringLiteral("(none)");
    std::fprintf(stderr, "TollamXDemo: message box \"%s\": %s (answered %s)\n",
                 qPrintable(box->windowTitle()), qPrintable(text.simplified()),
                 qPrintable(answerText));
    if (!logFile_.isEmpty()) {
        QFile log(logFile_);
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            // Three fields parted by tabs. simplified() turns line breaks and tabs in the text
            // into spaces, so each box stays one line.
            const QString line =
                StatusOf(*box) + u'\t' +
                rtl::DateAndTimeToStr(rtl::Now()) +
                u'\t' + QStringLiteral("Message box: ") + text.simplified() + u'\n';
            log.write(line.toUtf8());
        }
    }
    // Counted before the click, so the count is already right when the box's caller continues.
    ++answered_;
    // Read before the click, while the box is still open.
    const bool error = box->icon() == QMessageBox::Critical;
    if (answer)
        answer->click();
    else
        box->reject();
    if (error && OnError)
        // Once the box's own loop has ended.
        QTimer::singleShot(0, this, [this] {
            // Tested again because the owner may clear OnError before this timer fires.
            if (OnError)
                OnError();
        });
}

}  // namespace kestrava::demohost
