/*
 * Builds text-only tool-bar rows and fixes the sizes of bars and of the controls on them. A row is
 * a dock holding one QToolBar, and its buttons are actions for which the bar itself makes the
 * widgets. The adjusting functions walk the widget tree once, so they belong after the bars are
 * filled: a control added later is not resized by them.
 */
#include "widgets/dialogs/tool_bars.h"

#include <QAction>
#include <QBoxLayout>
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
        // Direct children only, because the inner parts of a combo or spin box, such as its line
        // edit, must not be forced to the height of the whole control.
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (auto* button = qobject_cast<QToolButton*>(w)) {
                button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                // A name set earlier stays; only an empty one is filled from the tooltip.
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

QAction* InsertButton(QToolBar* bar, QAction* before, const char* name, const QString& hint,
                      const QString& caption, bool checkable, bool down) {
    auto* a = new QAction(caption.isEmpty() ? hint : caption, bar);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setCheckable(checkable);
    // Shows only on a checkable action; a plain button does not appear pressed.
    a->setChecked(down);
    bar->insertAction(before, a);
    // The bar creates the button while inserting the action, so the accessible name cannot be set
    // any earlier.
    if (QWidget* button = bar->widgetForAction(a))
        button->setAccessibleName(hint);
    return a;
}

QAction* AddButton(QToolBar* bar, const char* name, const QString& hint, const QString& caption,
                   bool checkable, bool down) {
    return InsertButton(bar, nullptr, name, hint, caption, checkable, down);
}

QToolBar* AddToolBarRow(QWidget* parent, QBoxLayout* layout, const char* name, int index) {
    auto* dock = new TToolBarDock(parent);
    // A bar named "main" gets a dock named "adp_main", so the two stay distinct when looked up by
    // object name.
    dock->setObjectName(QStringLiteral("adp_") + QString::fromLatin1(name));
    auto* bar = new QToolBar(dock);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    dock->layout()->addWidget(bar);
    layout->insertWidget(index, dock);
    return bar;
}

}  // namespace kestrava::shell
