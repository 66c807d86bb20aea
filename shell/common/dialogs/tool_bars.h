// Tool-bar sizing shared by the dialogs and the editor frames: every dock
// panel below a window is 30 pixels high (locked), every tool bar 28, every
// tool-bar button keeps a fixed size, and every other control placed on a
// tool bar (a combo or spin box) is 24 high. Icon-only buttons get their hint
// as accessible name.
//
// Threading: main thread only.
#pragma once

#include <QWidget>

namespace kestrava::shell {

// The panel that holds a window's tool bars.
class TToolBarDock : public QWidget {
    Q_OBJECT
  public:
    explicit TToolBarDock(QWidget* parent = nullptr);
};

// Both apply the sizes to every descendant of `form` / `frame`; they are one
// routine under the names the dialogs and the frames use.
void AdjustFormToolBars(QWidget* form);
void AdjustFrameToolBars(QWidget* frame);

}  // namespace kestrava::shell
