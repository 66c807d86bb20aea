// TWrappingToolBar: a text-only tool bar whose buttons wrap onto a further
// line when the bar is too narrow for them, where a QToolBar would fold the
// last ones behind its extension button. It takes its actions as a QToolBar
// does (QWidget::addAction): one auto-raised button per action, shown while
// its action is visible. It has no separators.
//
// Threading: main thread only.
#pragma once

#include <QHash>
#include <QWidget>

class QAction;

namespace kestrava::shell {

class TFlowLayout;

class TWrappingToolBar : public QWidget {
  public:
    explicit TWrappingToolBar(QWidget* parent = nullptr);

    // The button of `action`; null for an action the bar does not hold.
    QWidget* WidgetForAction(QAction* action) const { return widgets_.value(action); }

  protected:
    void actionEvent(QActionEvent* event) override;

  private:
    TFlowLayout* flow_;
    QHash<QAction*, QWidget*> widgets_;
};

}  // namespace kestrava::shell
