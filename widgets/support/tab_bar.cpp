/*
 * Shows or hides a tab widget's bar and gives widget and bar the same focus policy to match.
 */
#include "widgets/support/tab_bar.h"

#include <QTabBar>
#include <QTabWidget>

namespace kestrava::shell {

void SetTabBarShown(QTabWidget* tabs, bool shown) {
    tabs->tabBar()->setVisible(shown);
    const Qt::FocusPolicy policy = shown ? Qt::TabFocus : Qt::NoFocus;
    tabs->setFocusPolicy(policy);
    tabs->tabBar()->setFocusPolicy(policy);
}

}  // namespace kestrava::shell
