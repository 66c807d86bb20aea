// TImpEdFrm: the mapping editor of one import job, the frame a host (the
// wizard's mapping page) embeds. It shows the job's model (TMappingModel):
// the target tool bar tbTarget over the pager PCTarget with the pages
// "Target Table" (the target grid gFieldsList over the source area
// TSourcePreview, the mapping panel pMapping at the right of both, all in
// resizable splitters), "SQL" (the SQL Before and SQL After
// editors), "Template" (the job script as text), "Transformation Log" and
// "Rejected Records".
//
// The frame maps in every way the model offers: grid cells with pick lists
// and F2, the mapping panel (its "Source field" list maps without a mouse),
// a drag from the grid onto the first header row of a source column, the
// auto-map dialog, the bulk commands of the grid menu. It opens the
// expression editor for a calculation and for the filter, and the private
// "Data Source Options" and "Data target options" dialogs.
//
// The runs and script files: "Check Script", "Import" (the progress
// window), "Data Preview", "Open" (with the recent files of its drop-down
// pmOpen), "Save", "Save As" and "Save to the Repository" go through
// TImpEdRun and TScriptFiles; the pages tsLogFile and tsRejected hold the
// log page and the rejected page, which read their files when shown and
// after a run. While a run is on (Running(), RunningChanged) every control
// that would start another run or change the model is disabled: the tool
// bar's commands and the target, SQL and Template pages; a host disables
// its own close. The four version-control buttons are present and disabled.
//
// The Template page: showing it writes the model into its text; leaving it
// reads the text back, so edits by hand reach the model.
//
// Precondition: dmTools exists for the frame's lifetime (editors, theme).
// Threading: main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/reader_connection.h"
#include "core/writer_connection.h"
#include "editor/mapping/mapping_model.h"

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace kestrava::db {
class Session;
}

namespace kestrava::shell {
class TSqlEditorFrm;
class TTextEditorFrame;
class TWrappingToolBar;
}  // namespace kestrava::shell

namespace kestrava::editor {

class TFieldsGrid;
class TImpEdRun;
class TLogPage;
class TMappingPanel;
class TReaderPropFrm;
class TRejectedPage;
class TScriptFiles;
class TSourcePreview;
class TWriterPropFrm;

class TImpEdFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TImpEdFrm(QWidget* parent = nullptr);
    ~TImpEdFrm() override;

    // Runs once (later calls do nothing): the theme's colours, the initial
    // connections, the cleared options.
    void PrepareForm();

    TMappingModel& Model() { return model_; }

    // The source with its defaults filled in; setting it shows it in the
    // source controls (the host's OnGetRConnection may amend it first).
    TReaderConnection GetRConnection();
    void SetRConnection(const TReaderConnection& value);
    TWriterConnection GetWConnection() const { return model_.GetWConnection(); }
    // Also captions the target page, sets the SQL dialect of both SQL
    // editors and offers the SQL page for the kinds that have SQL.
    void SetWConnection(const TWriterConnection& value);

    QString SourceFilter() const { return model_.State().Filter; }
    void SetSourceFilter(const QString& value) { model_.State().Filter = value; }
    bool AbortOnError() const { return model_.State().AbortOnError; }
    void SetAbortOnError(bool value) { model_.State().AbortOnError = value; }
    bool WriteRejected() const { return model_.State().WriteRejected; }
    void SetWriteRejected(bool value) { model_.State().WriteRejected = value; }
    QString RejectedDelimeter() const { return model_.State().RejectedDelimeter; }
    void SetRejectedDelimeter(const QString& value) { model_.State().RejectedDelimeter = value; }
    QString RejectedQualifier() const { return model_.State().RejectedQualifier; }
    void SetRejectedQualifier(const QString& value) { model_.State().RejectedQualifier = value; }
    bool ParseConnection() const { return model_.State().ParseConnection; }
    void SetParseConnection(bool value) { model_.State().ParseConnection = value; }
    // The connection dialogs refresh their table lists when opened.
    bool UpdateTablesList() const { return updateTablesList_; }
    void SetUpdateTablesList(bool value) { updateTablesList_ = value; }
    // The host's connection repository and its project: kept for the host,
    // none and 0 after PrepareForm. The connection dialogs have no
    // repository panel to hand them to. The session is not owned and must
    // outlive its use here.
    db::Session* AdoConnection() const { return adoConnection_; }
    void SetAdoConnection(db::Session* value) { adoConnection_ = value; }
    int Project_ID = 0;
    // Kept for the host; it changes nothing on the frame.
    bool ShowSaveToDB() const { return showSaveToDB_; }
    void SetShowSaveToDB(bool value) { showSaveToDB_ = value; }
    // Off for a host that edits the SQL texts on pages of its own: the SQL
    // page then stays hidden for every target.
    bool SqlPageAllowed = true;

    // The source field names joined by TAB; setting makes one source field
    // per TAB-separated part.
    QString ApplicationSourceFields() const;
    void SetApplicationSourceFields(const QString& value);
    // An empty text becomes the source field names; an Application target
    // refreshes its field list.
    QString ApplicationTargetFields() const { return model_.ApplicationTargetFields(); }
    void SetApplicationTargetFields(const QString& value);
    QString ApplicationSourceData() const;
    void SetApplicationSourceData(const QString& value);

    // The Template text becomes `lines`, which are then read into the model:
    // the target's field list (its error in a box), the source and its
    // preview (its error in a box). A bad integer raises out of it, the
    // model then partly read.
    void SetScript(const QStringList& lines);
    // Writes the model (pending edits included) into the Template text and
    // returns it.
    QStringList GetScript();

    // Reads the preview of the source (errors raise, see TSourcePreview).
    void LoadBuf();
    // Maps without a dialog: refreshes the target fields, reloads the
    // preview, names a text source's fields (first line when delimited,
    // numbers otherwise), formats the grid, then maps each target field by
    // its position or its name.
    void SimpleAutoMap(const QString& dateFormat, bool position, bool setUpdateKey);

    // The frame's commands, as their buttons run them.
    void tbTargetPropertiesClick();
    void tbSourcePropertiesClick();
    void tbRefreshFieldsClick();
    void AutoMapDataClick();
    // The expression editor on the current row's calculation.
    void EditExpression();
    // The expression editor on the filter.
    void EditFilter();

    // The log and rejected-records files of the runs; an empty box first
    // takes the default name (see TLogPage, TRejectedPage).
    QString LogFile();
    void SetLogFile(const QString& name);
    QString RejectedFile();
    void SetRejectedFile(const QString& name);

    // The runs (see TImpEdRun); each stores pending edits first.
    bool CheckScript(bool showErrors);
    void ExecuteScript();
    bool ExecuteSilent();
    bool StartImport();
    QString ApplicationSourceDataRow() const;
    void SetApplicationSourceDataRow(const QString& row);
    bool FinishImport();
    bool Running() const;
    TImpEdRun& Runs() { return *run_; }
    TScriptFiles& ScriptFiles() { return *files_; }
    // The status and message of the last row a host handed over.
    QString CurrentStatus() const;
    QString CurrentMessage() const;
    // The script file last loaded or saved. A name that is not empty (one
    // pair of double quotes dropped, the common-documents placeholder
    // expanded) is loaded and read; a file that cannot be read or a script
    // that does not decode raises, leaving the model and the name as they
    // were.
    QString TemplateFileName() const;
    void SetTemplateFileName(const QString& name);

    // Opened while a script is read whose target has a kind but no table.
    // By default the "Data target options" dialog; a host or a test that
    // sets an empty function declines it.
    std::function<void()> TargetOptionsPrompt;

    // Layout.
    shell::TWrappingToolBar* tbTarget;
    QTabWidget* PCTarget;
    QWidget* tsDataTarget;
    QWidget* tsSql;
    QTabWidget* pcSQL;
    QWidget* tsSQLBefore1;
    QWidget* tsSQLAfter;
    shell::TSqlEditorFrm* seSqlBefore;
    shell::TSqlEditorFrm* seSqlAfter;
    QWidget* tsScript;
    shell::TTextEditorFrame* seScript;
    QWidget* tsLogFile;
    TLogPage* LogPage;
    QWidget* tsRejected;
    TRejectedPage* RejectedPage;
    QSplitter* splitSource;   // the target's grid above, the source below
    QSplitter* splitMapping;  // grid and source left, panel right
    TFieldsGrid* gFieldsList;
    TMappingPanel* pMapping;
    TSourcePreview* Source;
    QMenu* pmFields;

    // The target tool bar.
    QAction* tbTargetProperties;
    QAction* tbSaveAs;
    QAction* tbSaveToDB;
    QAction* tbRefreshFields;
    QAction* tbCheckScript;
    QAction* tbSave;
    QAction* tbOpen;
    QMenu* pmOpen;  // recent files
    QAction* tbDataPreview;
    QAction* tbClearMapping;  // toggle
    QAction* tbShowMapping;   // toggle
    QAction* tbRun;
    QAction* tbVersionControl;
    QAction* tbCheckIn;
    QAction* tbRevert;
    QAction* tbReadOnly;

    // The grid menu's bulk commands.
    QAction* actSetDefaultToDBDefault;
    QAction* actCorrectCalculations;

  signals:
    void RunningChanged(bool running);

  private:
    void BuildToolBar();
    void BuildPages();
    QWidget* BuildTargetPage();
    void BuildFieldsMenu();
    void ConnectSource();
    // User actions: errors are shown, never raised.
    void Guarded(const std::function<void()>& action);
    // The target's caption, SQL dialect, SQL page and editors' connection.
    void ShowTarget();
    // The caption cut at its end to the room the other tabs leave.
    void FitTargetCaption();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The model's SQL texts into the SQL editors, and back.
    void ShowSqlTexts();
    void StoreEditors();
    void PageChanged(int index);
    // Reads the Template text into the model and shows it.
    void DecodeTemplate();
    void ShowDecoded();
    void ConfigureSourceDialog(TReaderPropFrm& dialog);
    void ConfigureTargetDialog(TWriterPropFrm& dialog);
    void SourceFieldsChanged(const QStringList& names);
    void ConnectRuns();
    void ShowRunning(bool running);

    TMappingModel model_;
    // Declared after the model, so they go before it.
    std::unique_ptr<TScriptFiles> files_;
    std::unique_ptr<TImpEdRun> run_;
    bool prepared_ = false;
    bool updateTablesList_ = false;
    db::Session* adoConnection_ = nullptr;
    bool showSaveToDB_ = false;
    bool decoding_ = false;
    int shownPage_ = 0;
    QString targetCaption_;
};

}  // namespace kestrava::editor
