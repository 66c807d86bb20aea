// Screenshots of a demo run: every dialog window of the process (the demo's
// own, the control's wizard and its boxes) is saved as a PNG when it has
// been shown and again when it hides, numbered in the order of the steps.
//
// Threading: the GUI thread only.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

namespace kestrava::demohost {

class TWindowShots : public QObject {
  public:
    // Requires: a QApplication. Watches it until destroyed; `folder` is
    // made when missing.
    explicit TWindowShots(const QString& folder);
    ~TWindowShots() override;

    // Saves every visible window now, each named with `step`.
    void TakeAll(const QString& step);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Take(QWidget* window, const QString& step);

    QString folder_;
    // Windows hide before they are first shown (while being made); only
    // those seen showing are taken when they hide.
    QSet<QObject*> shown_;
    int count_ = 0;
};

}  // namespace kestrava::demohost
