// What a user would see as a broken screen, found in the geometry of the
// widgets a test has laid out: texts cut short, controls lying over each
// other or reaching past the edge of what holds them, and lists whose rows
// do not all fit. Scroll areas, item views and text editors count as one
// control each; what lies inside them is theirs to scroll.
//
// Threading: main thread, on shown widgets whose layouts have run.
#pragma once

#include <QStringList>

class QWidget;

namespace kestrava::testing {

// One line per fault among the visible controls of `area`, naming the
// controls by their text or object name; empty when none.
QStringList LayoutFaults(QWidget* area);

}  // namespace kestrava::testing
