// RunBrowserAuthorization: runs a sign-in that waits for the system browser
// (Google's consent, Slemma's login: up to minutes) on a worker thread,
// while a modal progress window keeps the dialogs painted and offers
// Cancel. Cancel is passed to the sign-in through its cancel hook, which
// the sign-in polls several times a second; the window stays until the
// worker has returned.
//
// Threading: call on the main thread; `work` runs on a thread of its own
// and must touch no widget. What it writes is safe to read after the call.
#pragma once

#include <functional>

class QWidget;

namespace kestrava::editor {

// True when the hook has been asked to stop.
using TAuthorizationCancelled = std::function<bool()>;

// Runs `work` and waits for it with the progress window on `parent`. An
// exception of `work` is raised again here. Returns false when the user
// cancelled.
bool RunBrowserAuthorization(QWidget* parent,
                             const std::function<void(const TAuthorizationCancelled&)>& work);

}  // namespace kestrava::editor
