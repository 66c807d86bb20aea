/*
 * Presses Tab with real key events and follows the application's focus widget until it returns to
 * the start, sticks, or uses up the limit. When the focus lies outside the window, it first places
 * it on a widget that accepts Tab.
 */
#include "uitesting/tab_round.h"

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

namespace kestrava::testing {
namespace {

QString Name(const QWidget* w) {
    return QString::fromLatin1(w->metaObject()->className()) +
           (w->objectName().isEmpty() ? QString() : u' ' + w->objectName());
}

}  // namespace

QStringList TabRoundFaults(QWidget* window, int limit) {
    QWidget* start = QApplication::focusWidget();
    if (!start || !window->isAncestorOf(start)) {
        // The focus chain is circular, so coming back to the window ends the search.
        for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
            const QWidget* target = w;
            // Focus set on a widget goes to the end of its proxy chain, so that widget's policy
            // decides.
            while (target->focusProxy())
                target = target->focusProxy();
            if (w->isVisibleTo(window) && w->isEnabled() && target->isVisibleTo(window) &&
                (target->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        start = QApplication::focusWidget();
    }
    if (!start || !window->isAncestorOf(start))
        return {QStringLiteral("no widget of the window takes the keys")};
    // A label walks its links with Tab before it lets the keys go.
    constexpr int kStepsInside = 4;
    int inside = 0;
    for (int k = 0; k < limit; ++k) {
        QWidget* before = QApplication::focusWidget();
        if (before->inherits("QsciScintilla"))
            return {};
        QTest::keyClick(before, Qt::Key_Tab);
        QWidget* after = QApplication::focusWidget();
        // Counts presses in a row that moved nothing: three are allowed, the fourth is a fault,
        // and a move resets the count.
        inside = after == before ? inside + 1 : 0;
        if (inside == kStepsInside)
            return {QStringLiteral("Tab stays on ") + Name(before)};
        if (after == start && inside == 0)
            return {};
    }
    return {QStringLiteral("Tab does not come round")};
}

}  // namespace kestrava::testing
