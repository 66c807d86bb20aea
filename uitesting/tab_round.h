// Tab on a window as a keyboard user meets it: from the widget that has the
// keys, each Tab must move them on, and the round must come back to where it
// started. A label may take a few presses to walk its links. A script editor
// (QsciScintilla) takes Tab as text: the round ends there.
//
// Threading: main thread only. `window` must be shown and active.
#pragma once

#include <QStringList>

class QWidget;

namespace kestrava::testing {

// One line per fault: "Tab stays on QPushButton OKBtn" when presses leave
// the keys where they are, "Tab does not come round" when `limit` presses
// do not lead back. The keys end where they started when there is no fault.
QStringList TabRoundFaults(QWidget* window, int limit = 200);

}  // namespace kestrava::testing
