// Screenshots of the UI tests: QWidget::grab() of a widget written to
// <build>/screenshots/<module>/<name>.png, where <module> is the test
// program's name without "_tests" ("widgets"). Printed pages rendered
// from PDF files go into the same folder (ScreenshotDir()).
#pragma once

#include <QString>

class QWidget;

namespace kestrava::testing {

// The folder of this program's screenshots, created on first use.
QString ScreenshotDir();

// Shows `widget` when it is hidden, lets pending layout and paint events
// run, and writes the PNG; returns its path (empty when it could not be
// written, which also fails the current test).
QString Screenshot(QWidget* widget, const QString& name);

}  // namespace kestrava::testing
