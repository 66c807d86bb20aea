// Tool-bar sizing shared by the dialogs and the editor frames: every dock
// panel below a window is 30 pixels high (locked), every tool bar 28, every
// tool-bar button keeps a fixed size, and every other control placed on a
// tool bar (a combo or spin box) is 24 high. Icon-only buttons get their hint
// as accessible name.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QBoxLayout;
class QToolBar;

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

// A tool button named `name` with a short caption (the hint when
// `caption` is empty); the hint is its tooltip and the name a screen reader
// announces.
QAction* AddButton(QToolBar* bar, const char* name, const QString& hint, const QString& caption,
                   bool checkable = false, bool down = false);
// The same, placed before `before` (nullptr: at the end).
QAction* InsertButton(QToolBar* bar, QAction* before, const char* name, const QString& hint,
                      const QString& caption, bool checkable = false, bool down = false);

// A text-only tool bar named `name` in a dock of its own, inserted into
// `layout` at `index` (-1: at the end) as a row of `parent`.
QToolBar* AddToolBarRow(QWidget* parent, QBoxLayout* layout, const char* name, int index = -1);

}  // namespace kestrava::shell
