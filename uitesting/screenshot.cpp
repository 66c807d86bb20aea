/*
 * Grabs a widget into a PNG in a folder named after the test program, creating the folder on the
 * way.
 */
#include "uitesting/screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace kestrava::testing {

QString ScreenshotDir() {
    QString module = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    // The 6 is the length of "_tests": "widgets_tests" becomes "widgets", and a name without the
    // suffix is kept whole.
    if (module.endsWith(QLatin1String("_tests")))
        module.chop(6);
    const QString dir = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/") + module;
    QDir().mkpath(dir);
    return dir;
}

QString Screenshot(QWidget* widget, const QString& name) {
    if (!widget->isVisible())
        widget->show();
    (void)QTest::qWaitForWindowExposed(widget->window());
    // Handles the events still queued after the window is exposed, so the grab shows their effect.
    QCoreApplication::processEvents();
    const QString path = ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return QString();
    }
    return path;
}

}  // namespace kestrava::testing
