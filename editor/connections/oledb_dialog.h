// TOleDbDlgFrm: the OLE DB connection-string editor behind "Build
// Connection String" of the connection dialogs for OLE DB sources. The
// string is shown as a grid of its keys and values, one entry a row, in the
// string's order; OK joins the rows again (dbaccess::JoinConnectionString),
// so a string that is not edited comes back with the same keys and values.
// Values of password keys show as dots (TMaskedValueDelegate).
//
// Threading: main thread only.
#pragma once

#include <QString>

#include "widgets/dialogs/dlg_frm.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kestrava::editor {

class TOleDbDlgFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    // Throws db::Error (its text masked) when `connectionString` does not
    // parse.
    explicit TOleDbDlgFrm(const QString& connectionString, QWidget* parent = nullptr);

    QLabel* EntriesLbl;
    QTableWidget* EntriesGrid;
    QPushButton* AddBtn;
    QPushButton* DeleteBtn;

    // The rows as a connection string; rows without key and value are left
    // out. Requires: the rows pass the OK checks.
    QString ConnectionString() const;

    void AddBtnClick();
    void DeleteBtnClick();

  protected:
    // A value without a key, or a key holding "=" or ";", shows its message,
    // selects its row and keeps the dialog open.
    bool OKBtnClick() override;
};

// Shows the editor modally on `connectionString`. On OK the edited string
// replaces it and the result is true. A string that does not parse shows
// its (masked) error instead, and the result is false, as after Cancel.
bool EditOleDbConnectionString(QString& connectionString);

}  // namespace kestrava::editor
