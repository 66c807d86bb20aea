// TProgresFrm: the window that runs one import job of the mapping editor and
// shows its progress and its first log lines. It owns its importer (ZUBImp);
// the caller prepares that importer (script, files, switches, connections)
// and then either shows the window, whose run starts one timer tick after
// it is shown, or calls Timer1Timer() directly without showing it (a silent
// run) and frees the window afterwards. A shown window frees itself once it
// has closed (hold it in a QPointer).
//
// One stop flag serves every progress window of the process: the stop
// buttons and Esc set it, the progress handler hands it to the job, and
// creating a window clears it.
//
// Threading: the window lives on the main thread. A run of a shown window
// happens on a worker thread, which owns ZUBImp until the run has ended
// (Running() false); its progress and log lines reach the window through
// queued signals. A silent run happens on the caller's thread. The window
// closes only after its run has ended; destroying it during a run stops the
// run and waits for it.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "core/log_message.h"
#include "core/status_info.h"
#include "widgets/support/form_storage.h"

class QCheckBox;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class QTreeWidget;

namespace kestrava {
class tZUBImporter;
}

namespace kestrava::shell {

// The process-wide stop flag of the progress windows; safe from any thread.
bool ProgressStopRequested();
void SetProgressStop(bool value);

class TProgresFrm : public QDialog {
    Q_OBJECT
  public:
    // The number of status lines and the index of each one.
    static constexpr int kStatusLineCount = 15;
    enum TStatusLine : int {
        slSource = 1,
        slTarget = 2,
        slOperation = 3,
        slStarted = 4,
        slTime = 5,
        slTimeLeft = 6,
        slRecSec = 7,
        slRecords = 8,
        slInserted = 9,
        slDeleted = 10,
        slUpdated = 11,
        slRejected = 12,
        slFiltered = 13,
        slErrors = 14,
    };
    // Log entries shown at most; later ones are dropped.
    static constexpr int kMaxLogLines = 101;

    // FormCreate: clears the stop flag and creates the importer.
    explicit TProgresFrm(QWidget* parent = nullptr);
    // FormDestroy: stops a run that is still going, waits for it, frees the
    // importer.
    ~TProgresFrm() override;

    // The importer to prepare before the run. Not to be touched while
    // Running().
    tZUBImporter& ZUBImp() { return *ZUBImp_; }
    bool Running() const { return worker_ != nullptr; }
    // The result of the last run.
    bool Succeeded() const { return succeeded_; }
    const QString& Error() const { return error_; }

    // The storage of the two options (and of the placement, which the
    // caller restores and keeps).
    FormStorage& fs() { return fs_; }
    // Sets the two options as stored; they are stored again when toggled.
    void RestoreOptions();

    // The run. On a shown window it starts the job on a worker thread and
    // returns; Finished() tells when the job has ended. On a window that is
    // not shown it runs the job to its end on the calling thread. Does
    // nothing while a run is going.
    void Timer1Timer();
    // Both stop buttons (and Esc): sets the stop flag and closes the window,
    // once its run has ended.
    void BtnCancelClick();

    // The status lines (kStatusLineCount during a run).
    QStringList StatusLines() const;

    QPushButton* BtnCancel;
    QCheckBox* cbClosed;
    QCheckBox* cbClear;
    QProgressBar* pb;
    QPushButton* Button1;
    QListWidget* LB;
    QTreeWidget* PList;
    QTimer* Timer1;

    void reject() override;

  signals:
    // The run has ended and the window shows its outcome.
    void Finished();
    // From the job's thread to the window.
    void StatusReported(const kestrava::TStatusInfo& status);
    void LogReported(const kestrava::TLogMessage& entry);
    void RunEnded(bool ok, const QString& error);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ResetStatusLines();
    // ZUBImpProgress: shows the record; runs on the window's thread.
    void ShowStatus(const TStatusInfo& status);
    void WriteToLog(const TLogMessage& entry);
    void EndRun(bool ok, const QString& error);
    void SetStatusLine(int index, const QString& text);
    // The job itself; on the worker thread or the caller's.
    void RunJob();
    void StopWorker();

    std::unique_ptr<tZUBImporter> ZUBImp_;
    FormStorage fs_;
    QThread* worker_ = nullptr;
    int FLogLineNo = 0;
    bool closePending_ = false;
    bool shownOnce_ = false;
    bool succeeded_ = false;
    QString error_;
};

}  // namespace kestrava::shell
