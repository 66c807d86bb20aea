// TSqlFrm: the SQL workbench frame. It lists the tables of one source
// connection, runs a statement ("Run Sql", F6) or a whole script ("Run as
// script", split at the delimiter box's text) against it, shows a result in
// the data grid (and the vertical grid), logs every statement in its log
// panel, and writes edits of a result back to the table.
//
// Statements go through the access path of the connection's kind (see
// sqlaccess); a statement that begins with SELECT, WITH or HANDLER opens a
// result, any other is executed. "Records to fetch" bounds the rows read
// unless "Load All" is down.
//
// A result is editable only when its statement reads plain columns of one
// table that has a primary key, every key column among them, on a path that
// binds values; the grid's row store then runs bound INSERT, UPDATE and
// DELETE statements by that key. Any other result is read-only and the
// status line says why.
//
// Status texts ("Connecting", "Connected!", "Disconnected", "Executing",
// "OK.", "Error" or an error message) show in the frame's own status line.
//
// Layout and options are kept in the form storage "SQL\" (SaveLayout,
// RestoreLayout).
//
// Every connect, statement, key look-up and write-back runs on the frame's
// TSqlRunner, off the UI thread. The handler that started a run waits for it
// in a local event loop, so the window stays live: "Stop" (Esc) cancels the
// run, and the other run handlers refuse to start until it ends. A frame
// deleted during a run is not touched again. A write-back waits without user
// input, so the record it writes cannot change under it.
//
// Precondition: dmTools exists for the frame's lifetime. Threading: main
// thread only.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/reader_connection.h"
#include "widgets/sqlaccess/sql_runner.h"
#include "widgets/support/form_storage.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QSplitter;
class QTableWidget;
class QToolBar;
class QToolButton;
class QsciScintilla;

namespace kestrava::shell {

class TDataGrid;
class TGroupPanel;
class TResultGridPanel;
class TMemTable;
class TSqlLogFrame;
class TTextEditorFrame;
class TToolBarDock;
class TTableRowStore;

class TSqlFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TSqlFrm(QWidget* parent = nullptr);
    ~TSqlFrm() override;

    // The current connection. Setting it copies the record, sets the SQL
    // dialect of the shared highlighter and reloads the editor's keywords.
    const TReaderConnection& Connection() const { return FConnection; }
    TReaderConnection GetConnection() const { return FConnection; }
    void SetConnection(const TReaderConnection& connection);

    int Theme() const { return FTheme; }
    // -1 counts as 0; sets the shared style, restyles the frame and stores
    // the layout.
    void SetTheme(int theme);

    // Widgets, by their names on the frame.
    TToolBarDock* adpTop;
    QToolBar* tbTop;
    QWidget* Panel1;  // side panel: caption, connections, tables
    QLabel* ConnectionsCaption;
    QToolButton* ConnectionsCloseBtn;
    QWidget* ConnectionsGrid;  // connection list pane; no list in this system
    QWidget* TablesPanel;
    QLineEdit* JvIncSearch;
    QListWidget* lbTablesList;
    QSplitter* MainSplitter;       // Panel1 | work area
    QSplitter* SidePanelSplitter;  // ConnectionsGrid / TablesPanel
    QSplitter* WorkSplitter;       // SqlPanel / result / LogPanel
    QWidget* SqlPanel;
    TTextEditorFrame* SqlEditor;
    QsciScintilla* se;
    QComboBox* peSeparator;
    QSpinBox* seRecords;
    TResultGridPanel* ResultPanel;
    TToolBarDock* adpGrid;
    QToolBar* tbGrid;
    QLineEdit* SearchPanel;   // incremental search of the grid
    TGroupPanel* GroupPanel;  // "Show Groupping"
    QSplitter* GridSplitter;  // DBGridEh1 | VG
    TDataGrid* DBGridEh1;
    QTableWidget* VG;
    TMemTable* mds;
    TSqlLogFrame* LogPanel;
    QLabel* StatusLine;

    // Top tool bar.
    QAction* tbShowSql;
    QAction* tbShowConnections;
    QAction* tbShowLog;
    QAction* tbShowSystemTables;
    QAction* tbAutoComplete;
    QAction* tbAddTab;
    QAction* tbPrevSql;
    QAction* tbNextSql;
    QAction* tbSqlHistory;
    // SQL tool bar (the editor frame's, plus these).
    QAction* tbRunSql;
    QAction* tbRunScript;
    QAction* tbStop;  // enabled while a run goes on
    QAction* tbSelectAll;
    QAction* cbAutoClearLog;
    QAction* tbSqlBuilder;
    QAction* tbLoadAll;
    // Grid tool bar.
    QAction* tbRefresh;
    QAction* tbAdd;
    QAction* tbPost;
    QAction* tbDelete;
    QAction* tbClone;
    QAction* tbPrint;
    QAction* tbPreview;
    QAction* tbExport;
    QAction* tbExportExcel;
    QAction* tbImport;
    QAction* tbShowGroupping;
    QAction* tbOptimizeWidth;
    QAction* tbReadOnly;
    QAction* tbIncSearch;
    QAction* tbShowVG;
    // Table list menu.
    QAction* miSelectAll;
    QAction* miSelectCount;
    QAction* miDeleteFrom;
    QAction* miTruncate;

    FormStorage fs;

    // The table list's entries, each with the table image.
    void FillListBoxItems(const QStringList& names);
    // The list's current table; empty when none is selected.
    QString SelectedTable() const;

    // The select statement of the selected table.
    QString SelectTemplate() const;

    // "Run Sql" (F6): the first statement of the selection, or the statement
    // the caret is in (after the last one: the last one). An editor without
    // a statement gives "Nothing to execute!"; a connect that fails shows its
    // error box.
    void RunSql();
    // "Run as script": every statement of the text, each logged; a failing
    // statement is logged with status 2 and the script goes on.
    void RunScript();
    // Table list click: shows the rows of the selected table.
    void lbTablesListClick();
    // "Refresh" (F5): opens the last result statement again.
    void RefreshResult();
    // "Show System Tables" and the table browser: the table list through
    // the metadata module (with views, system tables while the button is
    // down); a failure empties the list and becomes the status text.
    void ShowSystemTables();

    // Drops the current runner (a statement it runs ends on its own), then
    // connects the access path of the connection's kind on a new one. False
    // when Stop ended the connect or the frame went during it; raises the
    // connect's error.
    bool ConnectToDatabase();
    // "Stop" (Esc): cancels the run going on; a statement the server runs is
    // asked to end where the path can, and a script runs no further
    // statement.
    void StopRun();
    bool Running() const { return running_; }

    QString StatusText() const;
    // Why the current result is read-only; empty when it is editable.
    QString ReadOnlyReason() const { return readOnlyReason_; }
    // The statement of the result shown.
    QString ResultStatement() const { return resultSql_; }

    void SaveLayout() const;
    void RestoreLayout();

    // The statement history the host keeps (a table with the text field
    // EXECUTED_SQL), or null. Each statement run is appended unless it is
    // the history's current one; "Previous Sql Statement" and "Next Sql
    // Statement" move in it and put the statement into the editor.
    void BindHistory(TMemTable* history) { history_ = history; }
    TMemTable* History() const { return history_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  signals:
    // "Add Tab" was pressed; a host with pages opens another frame.
    void AddTabRequested();

  private:
    void BuildTopBar();
    void BuildSidePanel();
    void BuildSqlPanel();
    void BuildResultPanel();
    void BuildMenus();
    void ApplyTheme();

    struct TRun;
    void UpdateRunActions();
    // One job on the runner, waited for (AwaitOutcome); nullopt when the
    // frame went during the wait, Cancelled when the runner did.
    std::optional<TSqlOutcome> Await(const std::function<void(TSqlRunner::TDone)>& post);
    void SetStatus(const QString& text);
    void SetStatement(const QString& sql);
    // The ones that run a job return false when it was cancelled or the
    // frame went; they raise a failure.
    bool OpenResult(const QString& sql);
    bool ExecuteStatement(const QString& sql);
    void LogError(const QString& message);
    void LogCancelled();
    // Runs one statement as routed; false when a result-set statement
    // failed, was cancelled or the frame went.
    bool RouteStatement(const QString& sql);
    void CloseResult();
    bool BindRowStore();
    // The text that "Run Sql" and "Run as script" run, comment-stripped.
    QString ScriptText(bool wholeText) const;
    QString RunSqlStatement() const;
    bool HasSelection() const;
    bool NothingToExecute() const;

    void ShowSql();
    void ShowConnections();
    void ShowLog();
    void ApplyReadOnly();
    void ApplyAutoComplete();
    void FilterTables();
    void ExportToExcel();
    void MoveInHistory(bool forward);
    void ShowHistory();
    void AddToHistory(const QString& sql);

    TReaderConnection FConnection;
    int FTheme = 0;
    std::unique_ptr<TSqlRunner> runner_;
    std::unique_ptr<TTableRowStore> rowStore_;
    TMemTable* history_ = nullptr;
    QStringList tables_;
    QString resultSql_;
    QString readOnlyReason_;
    bool running_ = false;
    bool stopRequested_ = false;
};

}  // namespace kestrava::shell
