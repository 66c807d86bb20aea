// Message boxes of a run that no one watches (--execute, or Qt's offscreen
// platform): every message box of the process, the control's among them,
// is printed on standard error, appended to the job's log when there is
// one, and answered with its default button, so that a run never waits
// behind a box that no one can see. An error box there means that the job
// cannot succeed; OnError lets the run end on it.
//
// Threading: the GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMessageBox;

namespace kestrava::demohost {

class TMessageBoxAnswerer : public QObject {
  public:
    // Requires: a QApplication. Watches it until destroyed. `logFile` may be
    // empty (no log).
    explicit TMessageBoxAnswerer(const QString& logFile);
    ~TMessageBoxAnswerer() override;

    // How many boxes were answered.
    int Answered() const { return answered_; }
    // Called once an error box was answered and has gone.
    std::function<void()> OnError;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Answer(QMessageBox* box);

    QString logFile_;
    int answered_ = 0;
};

}  // namespace kestrava::demohost
