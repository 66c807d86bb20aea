// TSqlLogFrame: the log of SQL statements and their results that the SQL
// editor frame and the workbench show: one row per statement in the
// in-memory table `md` (grid page "Table") and the same texts as plain lines
// in the editor `seLog` (page "SQL").
//
// Fields of md, in order: "N:" (auto-increment), "Status" (0 OK, 1 warning,
// 2 error), "Time", "SQL", "Message", "TimeEnd" and the calculated
// "TimeTaken" = TimeEnd - Time.
//
// Precondition: dmTools exists for the frame's lifetime. Threading: main
// thread only.
#pragma once

#include <QWidget>

class QMenu;
class QTabWidget;
class QToolButton;
class QsciScintilla;

namespace kestrava::shell {

class TDataGrid;
class TMemTable;

class TSqlLogFrame : public QWidget {
    Q_OBJECT
  public:
    enum Field { fN, fStatus, fTime, fSQL, fMessage, fTimeEnd, fTimeTaken };
    enum Status { StatusOK = 0, StatusWarning = 1, StatusError = 2 };

    explicit TSqlLogFrame(QWidget* parent = nullptr);

    TMemTable* md;
    TDataGrid* gLog;
    QsciScintilla* seLog;
    QTabWidget* pc;
    QMenu* pmLog;   // the editor's menu
    QMenu* pmGrid;  // the grid's menu
    // The close button of the panel's caption.
    QToolButton* CloseBtn;

    // A new row for `Sql` with Status 0, and its trimmed text as a log line.
    void SetSQL(const QString& Sql);
    // The last row gets `TextMessage` and `Status` (its TimeEnd is now); the
    // trimmed text goes to the log editor. Precondition: a row exists.
    void SetMessage(const QString& TextMessage, int Status);
    // Empties the log editor and the table.
    void Clear();
    // The grid menu's "Find": asks for a text and moves to the next record
    // whose SQL or message holds it (without case).
    void FindInGrid();

  signals:
    // The caption's close button was pressed; without a receiver the panel
    // stays visible.
    void CloseRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddLogLine(const QString& text);
    void SaveLog();

    QString lastFind_;
};

}  // namespace kestrava::shell
