// TTableBrowserFrm: the "Table Browser" window of the connection dialogs.
// It hosts one SQL workbench frame inline (its connections panel captioned
// "<B>Tables</B>", "Add Tab" hidden) on the connection it is handed, which
// it always browses as tables. The caller fills the table list (or lets
// UpdateTablesList read it off the window's thread, its progress and
// failure said under the list), may set the SQL text, shows the window
// modally and, after OK, reads the selected table and the SQL text.
//
// While RestoreSQL is set (as after creation), showing the window restores
// the frame's stored layout and options, the SQL text among them; closing
// always stores them. Enter does not press OK here (the editor and the grid
// keep it). The window's own placement is not stored.
//
// Precondition: dmTools exists for the window's lifetime. Threading: main
// thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "core/reader_connection.h"
#include "widgets/dialogs/dlg_frm.h"

namespace kestrava::shell {
class TSqlFrm;
}

class QLabel;

namespace kestrava::editor {

class TConnectionList;

class TTableBrowserFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TTableBrowserFrm(QWidget* parent = nullptr);
    ~TTableBrowserFrm() override;

    shell::TSqlFrm* sql;
    QLabel* lblTablesList;  // under the frame's table list
    TConnectionList* TablesList;
    bool RestoreSQL = true;

    const TReaderConnection& Connection() const { return FConnection; }
    // Stores a copy with TableType ttTable and hands it to the frame, with
    // the statement history of that connection (dmTools->SqlHistories).
    void SetConnection(const TReaderConnection& connection);

    // Reads the frame's table list off the window's thread: tables without
    // views, system tables while "Show System Tables" is down. The list is
    // filled when it arrives; a failure is said in lblTablesList and leaves
    // the list as it was.
    void UpdateTablesList();
    // Fills the table list with `names`, in order, as the caller already
    // has them (a source dialog's last refresh); nothing is fetched.
    void FillTablesList(const QStringList& names);

    // The list's selected table; empty when none is selected.
    QString SelectedTable() const;
    QString SqlText() const;
    void SetSqlText(const QString& text);

    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TReaderConnection FConnection;
};

}  // namespace kestrava::editor
