// Tab widgets whose page is chosen by code, with their bar hidden. Qt hands
// a tab widget's keyboard focus to its bar, and a hidden bar takes none: Tab
// would stop at the tab widget and stay where it was. While the bar is
// hidden neither takes focus, so Tab goes on to the page's controls.
//
// Threading: main thread only.
#pragma once

class QTabWidget;

namespace kestrava::shell {

void SetTabBarShown(QTabWidget* tabs, bool shown);

}  // namespace kestrava::shell
