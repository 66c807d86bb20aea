// TSqlSelectFrm: the "Sql Execution History" dialog of the SQL workbench. It
// lists the statements of the history the hosting form bound to the frame
// (a table with the text field EXECUTED_SQL), one per row; a double-click or
// OK takes the current one. "Clear Log Before Run" deletes every row of the
// history, "Save SQL to file" writes every statement, one after the other
// without separator, to a file the user names. Without a bound history the
// list is empty and both actions change nothing.
//
// Threading: main thread only.
#pragma once

#include <QString>

#include "widgets/dialogs/def_dlg_frm.h"
#include "widgets/support/prompter.h"

class QPushButton;

namespace kestrava::shell {

class TDataGrid;
class TMemTable;

class TSqlSelectFrm : public TDefDlgFrm {
    Q_OBJECT
  public:
    // `history` may be null; it must outlive the dialog.
    explicit TSqlSelectFrm(TMemTable* history, QWidget* parent = nullptr);

    TDataGrid* gSql;
    QPushButton* btnClear;
    QPushButton* btnSave;
    FileRequest SaveDialog;

    QSize sizeHint() const override;

    // The statement of the current row; empty without one.
    QString SelectedSql() const;
    void ClearHistory();
    void SaveToFile();

  private:
    TMemTable* history_;
};

}  // namespace kestrava::shell
