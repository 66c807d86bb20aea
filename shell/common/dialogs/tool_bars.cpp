/*
 * Sets fixed heights on the tool bars and docks below a window; the form and frame entry points
 * run the same routine. It works on the widgets present at the time of the call, so it has to run
 * again after controls are added.
 */
#include "shell/common/dialogs/tool_bars.h"

#include <QHBoxLayout>
#include <QToolBar>
#include <QToolButton>

namespace kestrava::shell {

namespace {

void AdjustToolBars(QWidget* owner) {
    for (TToolBarDock* dock : owner->findChildren<TToolBarDock*>())
        dock->setFixedHeight(30);
    for (QToolBar* bar : owner->findChildren<QToolBar*>()) {
        bar->setFixedHeight(28);
        bar->setIconSize(QSize(16, 16));
        // Direct children only: the line edit inside a combo or spin box keeps its own height.
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (auto* button = qobject_cast<QToolButton*>(w)) {
                button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                // An accessible name set earlier is kept.
                if (button->accessibleName().isEmpty())
                    button->setAccessibleName(button->toolTip());
            } else if (w->isWidgetType() && !w->inherits("QToolBarExtension") &&
                       !w->inherits("QToolBarSeparator") && !w->inherits("QLayout")) {
                w->setFixedHeight(24);
            }
        }
    }
}

}  // namespace

TToolBarDock::TToolBarDock(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    setFixedHeight(30);
}

void AdjustFormToolBars(QWidget* form) {
    AdjustToolBars(form);
}

void AdjustFrameToolBars(QWidget* frame) {
    AdjustToolBars(frame);
}

}  // namespace kestrava::shell
