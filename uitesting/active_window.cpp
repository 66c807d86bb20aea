/*
 * Shows the widget, requests activation, then waits, because activation may need the event loop to
 * take effect.
 */
#include "uitesting/active_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace kestrava::testing {

void ActivateWindow(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

}  // namespace kestrava::testing
