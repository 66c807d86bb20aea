// Makes a widget the active window of the offscreen platform, so that keys
// and focus changes a test sends reach it.
//
// Threading: the GUI thread.
#pragma once

class QWidget;

namespace kestrava::testing {

// Shows `w` and waits until it is the active window; a window that does not
// become active fails the current test.
void ActivateWindow(QWidget& w);

}  // namespace kestrava::testing
