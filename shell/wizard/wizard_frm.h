// TWizardFrm: the modal window through which a user defines and runs one job,
// a wizard of 24 pages with a route map (widgets/wizard). Most pages
// hold no controls of their own: they show one page of the process-wide
// source or target connection dialog, whose panel moves onto the page
// entered (its tabs hidden) and back into its dialog when the wizard hides;
// the wizard's source and target settings are those dialogs' controls.
//
// The Mapping page holds the mapping editor `ise`, without the commands
// that other pages hold; the import script is the editor's. Export jobs are
// written and read as export scripts (export_script.h).
//
// Runs: Timer1 (RunTimerInterval, single shot) starts the run of the job;
// a job that lacks what it needs (MissingForRun), or whose target fields
// cannot be read, ends there with the reason on the page and in the log.
// The job itself
// runs on a worker thread that owns the run's importer, the form's data
// reader and the export writer until Running() is false; its progress
// reaches the Progress page through queued signals, and Stop, the moves
// and closing the form ask it to stop. After a successful run in a host
// started with a first argument (HostArgument) the form closes once with a
// cancel result.
//
// Precondition: dmTools exists for the form's lifetime; the two dialogs
// outlive the form. Threading: main thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "core/kinds.h"
#include "core/reader_connection.h"
#include "core/status_info.h"
#include "core/writer_connection.h"
#include "shell/wizard/export_script.h"
#include "shell/wizard/export_writer.h"
#include "shell/wizard/run_status.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QThread;
class QTimer;
class QTreeWidget;
class QVBoxLayout;

namespace kestrava {
class TDataReader;
class tZUBImporter;
}  // namespace kestrava

namespace kestrava::editor {
class TDataPreviewFrm;
class TImpEdFrm;
class TReaderPropFrm;
class TWriterPropFrm;
}  // namespace kestrava::editor

namespace kestrava::shell {
class TSqlEditorFrm;
class TTextEditorFrame;
class TWizard;
class TWizardPage;
}  // namespace kestrava::shell

namespace kestrava::wizard {

class TWizardFrm : public QDialog {
    Q_OBJECT
  public:
    // FormCreate. `source` and `target` are the process-wide dialogs.
    TWizardFrm(editor::TReaderPropFrm* source, editor::TWriterPropFrm* target,
               QWidget* parent = nullptr);
    // Stops a run that is still going and waits for it.
    ~TWizardFrm() override;

    TOperationType OperationType() const;
    // Checks its radio button and enables the pages of the operation.
    void SetOperationType(TOperationType value);

    // The source and target dialogs' connections.
    TReaderConnection RConnection() const;
    void SetRConnection(const TReaderConnection& value);
    TWriterConnection WConnection() const;
    void SetWConnection(const TWriterConnection& value);
    // The form's own source record: as its host last set it or an export
    // script last read it; the dialog's connection may differ.
    const TReaderConnection& OwnRConnection() const { return FRConnection; }
    void SetOwnRConnection(const TReaderConnection& value) { FRConnection = value; }

    bool ParseConnection = false;
    // They reach the form; no page consults them.
    bool SourceConnectionEnabled = true;
    bool TargetConnectionEnabled = true;
    bool ImportConnectionEnabled = true;
    // The host program's first command-line argument.
    QString HostArgument;

    // The job script: an export script for export, else the import script
    // of the mapping model.
    QString GetScript();
    // An export script ("EXPORT" as its exact first line) or an import
    // script. Throws EngineError when the script cannot be read; what was
    // read before stays applied.
    void SetScript(const QString& text);
    // An empty name does nothing. Throws rtl::Exception or EngineError.
    void LoadFromFile(const QString& fileName);
    // LoadFromFile of a file the user chose on the Load Configuration page:
    // the script's connections are read whatever ParseConnection says.
    void OpenChosenFile(const QString& fileName);
    // Writes the script in the encoding of the file last loaded. Throws
    // rtl::Exception when the file cannot be written.
    void SaveToFile(const QString& fileName);

    // Fills the empty log and rejected file names that are switched on.
    void SetDefaultFileNames();
    // Copies the wizard's settings into the mapping editor.
    void UpdateMapping();
    // The load page's file dialog; a chosen file is loaded (and run with
    // "Open Configuration and Run"). Throws what LoadFromFile throws.
    void ChooseOpenFile();
    // The Ready page's text.
    QString SummaryText();
    // What an import lacks before it can run, in words, in the order the
    // pages ask for it: the source's file or connection, a target kind this
    // build can load, the target's connection. Empty for an export.
    QStringList MissingForRun();
    // A job that the user asks for anew on the Load Configuration page
    // starts from the settings the wizard had when it showed before any job
    // was loaded: no mapping, filter or file of the loaded job remains.
    void StartNewConfiguration();
    // Runs the data preview of the mapping (Next on the Mapping page).
    void FillDataPreview();
    // The log viewer: the log file's lines into the list.
    void LoadLogFile();
    void LoadRejectedFile();

    // The run; see the class comment. Does nothing while a run is going.
    void Timer1Timer();
    // Starts Timer1 with RunTimerInterval, as Execute and the pages do.
    void ArmRunTimer();
    // The delay before a started run begins. A test that must act before
    // the run begins sets a long one and calls Timer1Timer itself.
    int RunTimerInterval = 1000;
    bool Running() const { return worker_ != nullptr; }
    // The outcome of the last run.
    bool Succeeded() const { return succeeded_; }
    // Why the last run did not complete, in the Progress page's words
    // without its hint; empty after a completed run.
    const QString& RunFailure() const { return runFailure_; }
    // The last run was stopped (by the user, a move or closing the form).
    bool RunStopped() const { return stopped_; }

    shell::TWizard* JvWizard1;
    shell::TWizardPage* WelcomeP;
    shell::TWizardPage* OpenP;
    shell::TWizardPage* OperationTypeP;
    shell::TWizardPage* DSTypeP;
    shell::TWizardPage* UseMaskP;
    shell::TWizardPage* SourceFileFormatlP;
    shell::TWizardPage* SourceIsTableOrSqlP;
    shell::TWizardPage* RestrictionsP;
    shell::TWizardPage* ExportFormatP;
    shell::TWizardPage* TargetTypePage;
    shell::TWizardPage* TargetConnectionP;
    shell::TWizardPage* TransformationsP;
    shell::TWizardPage* ErrorHandlingP;
    shell::TWizardPage* MappingP;
    shell::TWizardPage* DataPreviewP;
    shell::TWizardPage* SqlBeforeP;
    shell::TWizardPage* SqlAfterP;
    shell::TWizardPage* TargetFileP;
    shell::TWizardPage* LoggingP;
    shell::TWizardPage* ReadyP;
    shell::TWizardPage* ProgressP;
    shell::TWizardPage* LogP;
    shell::TWizardPage* RejectedP;
    shell::TWizardPage* SaveP;

    QLabel* lbVersion;
    QRadioButton* rbNewConfig;
    QRadioButton* rbOpenConfig;
    QRadioButton* rbOpenAndRun;
    QLineEdit* feOpen;
    QRadioButton* rbImport;
    QRadioButton* rbExport;
    QComboBox* cbDataDelimeter;
    QComboBox* cbDataQuote;
    QGroupBox* gbRejected;
    QLineEdit* feRejected;
    editor::TImpEdFrm* ise;
    editor::TDataPreviewFrm* DataPreview;
    shell::TSqlEditorFrm* SqlEditorBefore;
    shell::TSqlEditorFrm* SqlEditorAfter;
    QTabWidget* pcExport;
    QLineEdit* deExport;
    QLineEdit* feExport;
    QCheckBox* cbCreateLog;
    QLineEdit* feLog;
    QPlainTextEdit* mSummary;
    QProgressBar* pb;
    QPlainTextEdit* MStatus;
    QPushButton* btnStop;
    QTreeWidget* lvLog;
    shell::TTextEditorFrame* seRejected;
    QCheckBox* cbSave;
    QLineEdit* feSave;
    QTimer* Timer1;

  signals:
    // The run has ended and the Progress page shows its outcome.
    void RunFinished();
    // From the run's thread to the form.
    // `counts`: the job's own, for an import.
    void StatusReported(const kestrava::TStatusInfo& status,
                        const kestrava::TJobFigures& counts);
    void RunEnded(int outcome, const QString& error);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

  private:
    // The pages, in their order, and Next's default file names on each.
    void BuildPages();
    // A page with a margin layout, and Start, Back, Next and Cancel unless
    // `buttons` says which.
    shell::TWizardPage* NewPage(const char* title, const char* subtitle);
    shell::TWizardPage* NewPage(const char* title, const char* subtitle, unsigned buttons);
    void AddWelcomePage();
    void AddLoadConfigurationPage();
    void AddOperationTypePage();
    void AddSourceTypePage();
    void AddSourceFilePage();
    void AddSourceFormatPage();
    void AddSourceTablesPage();
    void AddRestrictionsPage();
    void AddExportFormatPage();
    void AddTargetTypePage();
    void AddTargetConnectionPage();
    void AddTransformationsPage();
    void AddErrorHandlingPage();
    void AddMappingPage();
    void AddDataPreviewPage();
    void AddSqlBeforePage();
    void AddSqlAfterPage();
    void AddExportFilePage();
    void AddLoggingPage();
    void AddReadyPage();
    void AddProgressPage();
    void AddLogFilePage();
    void AddRejectedRecordsPage();
    void AddSaveConfigurationPage();
    void FillDefaultFileNamesOnNext();
    // The SQL pages' texts into the mapping editor.
    void TakeSqlTexts();
    QWidget* FileBox(QLineEdit*& edit, const QString& hint, const QString& filter,
                     bool folder = false);
    // Moves the dialog's panel onto `page` and shows its tab `index`.
    void EmbedSource(shell::TWizardPage* page, int index);
    void EmbedTarget(shell::TWizardPage* page, int index);
    void RestorePanels();
    // Hides the mapping editor's pages and commands that the wizard's own
    // pages hold, and shows its target page.
    void HideMappingCommands();
    void FocusFirstControl();
    void ApplySqlPages();
    TDataSourceType SourceKind() const;
    bool SourceReadsTables() const;
    // The status cleared and the run timer started.
    void StartTimer();
    // The Progress page, then StartTimer.
    void StartRun();
    void RunJob();
    void ShowStatus(const TStatusInfo& status, const TJobFigures& counts);
    void EndRun(int outcome, const QString& error);
    void StopWorker();
    void AskStop();
    // Cancel during a run: the user confirms that the job stops first.
    bool ConfirmCancelRun();
    // Ends a run that cannot start: `reasons` on the page and in the log.
    void FailRunBeforeStart(const QStringList& reasons);
    // The target fields for the run when no page has read them yet.
    std::optional<QString> ReadTargetFields();
    // The Data Target Type page's line on the kinds this build loads.
    void ShowTargetKinds();
    // The settings a new configuration starts from, taken before a job is
    // loaded.
    void TakeInitialJob();
    TExportJob ExportJob() const;
    void ApplyExportJob(const TExportJob& job);
    void LogPrint(bool preview);
    void LogClear();

    editor::TReaderPropFrm* source_;
    editor::TWriterPropFrm* target_;
    std::unique_ptr<TDataReader> FDataReader;
    std::unique_ptr<tZUBImporter> importer_;
    std::unique_ptr<TExportWriter> writer_;
    TReaderConnection FRConnection;
    QStringList MScript;
    TScriptFileEncoding scriptEncoding_ = TScriptFileEncoding::kUnknown;
    shell::TTextEditorFrame* logEditor_;
    QThread* worker_ = nullptr;
    bool Stop = false;
    bool succeeded_ = false;
    bool exporting_ = false;
    QString FExportFile;
    QString caption_;
    bool stopped_ = false;
    QString runFailure_;
    // The last progress report of an import run.
    std::optional<TStatusInfo> lastStatus_;
    TJobFigures lastCounts_;
    // The run's target keeps what it loads when stopped.
    bool runCommits_ = false;
    // Cancel was confirmed for the run that is stopping.
    bool cancelConfirmed_ = false;
    QLabel* lbTargetKinds = nullptr;
    // A job script was loaded (file or text) since the initial settings.
    bool jobLoaded_ = false;
    struct TInitialJob {
        TReaderConnection Source;
        TWriterConnection Target;
        bool WriteRejected = false;
        bool AbortOnError = false;
        QString RejectedDelimiter;
        QString RejectedQuote;
        QString RejectedFile;
        bool CreateLog = true;
        QString LogFile;
        QStringList SqlBefore;
        QStringList SqlAfter;
    };
    std::optional<TInitialJob> initial_;
    // Of the run, on its thread until it has ended.
    TExportRunSettings runSettings_;
    QString firstExportError_;
    std::atomic<bool> stopRequested_{false};
    // The source kind an export could not read, and the kind chosen in its
    // place: an import takes the first back while the second is selected.
    struct TDisplacedKind {
        TDataSourceType Chosen;
        std::optional<TDataSourceType> InItsPlace;
    };
    std::optional<TDisplacedKind> displacedKind_;
    // The operation the user chose on its page: SetOperationType, and a source
    // kind that the export cannot read gives way to one it can.
    void ChooseOperationType(TOperationType value);
    // The page that holds a dialog's panel, and which panel and tab.
    struct TEmbedded {
        shell::TWizardPage* Page = nullptr;
        bool Source = true;
        int Index = 0;
    } embedded_;
};

}  // namespace kestrava::wizard
