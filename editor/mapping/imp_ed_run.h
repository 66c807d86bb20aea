// The mapping editor's runs: "Check Script", "Import" in the progress window,
// the silent run, the host-driven run (StartImport, rows handed in one by
// one, FinishImport) and "Data Preview".
//
// Each run checks the mapping first (CheckScript) and runs nothing when the
// check fails. An interactive run's progress window and a preview's dialog
// are made for the one run and freed once they close. While a run is on
// (the progress window is up, or a host-driven run is between StartImport
// and FinishImport) Running() is true and RunningChanged tells the frame to
// disable every control that would start another run, close the editor or
// change the model; the run calls refuse to start a second run meanwhile.
//
// Threading: main thread only; the progress window and the preview run
// their jobs on workers of their own (see TProgresFrm, TDataPreviewFrm).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "core/events.h"

namespace kestrava {
class tZUBImporter;
}

namespace kestrava::editor {

class TLogPage;
class TMappingModel;
class TRejectedPage;
class TSourceFieldsCheck;

class TImpEdRun : public QObject {
    Q_OBJECT
  public:
    // `editor` parents the run windows; all four outlive this object.
    TImpEdRun(TMappingModel& model, TLogPage& logPage, TRejectedPage& rejectedPage,
              QWidget& editor, QObject* parent = nullptr);
    ~TImpEdRun() override;

    bool Running() const { return running_ > 0; }

    // "Check Script": the mapping check, and where the source names its
    // fields the job's SourceFields against them (TSourceFieldsCheck); every
    // problem in one error box, else "No errors have been found". A
    // database source is read off the window's thread: the box comes
    // later, and CheckScriptFinished after it.
    void CheckScriptClick();
    // "Import" (tbRunClick): the interactive run in the progress window,
    // modally; afterwards the showing log and rejected pages reload.
    void ExecuteScript();
    // The same run without a window; true when the job succeeded.
    bool ExecuteSilent();
    // The error text of the last run that failed.
    const QString& LastError() const { return lastError_; }

    // The host-driven run: StartImport checks and starts a job on an
    // importer of the editor's own (false when the check or the start
    // fails); each row (values TAB-separated) goes through
    // SetApplicationSourceDataRow, whose outcome is in CurrentStatus and
    // CurrentMessage; FinishImport ends the job, writes the statistics and
    // frees the importer (false without a started job or when the job
    // failed).
    bool StartImport();
    void SetApplicationSourceDataRow(const QString& row);
    const QString& ApplicationSourceDataRow() const { return applicationSourceDataRow_; }
    bool FinishImport();
    const QString& CurrentStatus() const { return currentStatus_; }
    const QString& CurrentMessage() const { return currentMessage_; }

    // "Data Preview": CheckScript(false), then the preview dialog, modally.
    void DataPreview();

    // The host's rows of an Application source, handed to every
    // interactive run; unset, none.
    std::function<QString()> ApplicationSourceData;
    // Handed to the importer of every interactive run (Application target).
    TWriteData onWriteData;
    // Run before the model is written (the frame stores a pending row edit).
    std::function<void()> BeforeEncode;

  signals:
    void RunningChanged(bool running);
    // After the box of each Check Script that was not superseded.
    void CheckScriptFinished();

  private:
    void BeginRun();
    void EndRun();
    // What every run begins with: stops a log reading, writes the model
    // into the Template text and checks it. False when nothing is to run.
    bool PrepareRun(bool showErrors);
    // Sets `d` up for the model's job; with `host` also the Application
    // data, target fields and onWriteData.
    void SetUpImporter(tZUBImporter& d, bool host);
    void ReloadPages();
    void ShowCheckResult(const QStringList& sourceProblems);

    TMappingModel& model_;
    TLogPage& logPage_;
    TRejectedPage& rejectedPage_;
    QWidget& editor_;
    std::unique_ptr<tZUBImporter> ownImporter_;
    TSourceFieldsCheck* sourceCheck_;
    // The mapping's problems while the source's fields are read.
    QString checkErrors_;
    int running_ = 0;
    // A host-driven run has started and not yet finished.
    bool hostRun_ = false;
    QString lastError_;
    QString applicationSourceDataRow_;
    QString currentStatus_;
    QString currentMessage_;
};

}  // namespace kestrava::editor
