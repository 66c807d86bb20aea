// TDlgFrm: the base of the library's dialogs (connection dialogs, table
// browser, driver picker, auto-map, data preview, calculation and XSLT
// dialogs, query builder). Derived dialogs put their content into Panel2;
// Panel1 at the bottom holds, right-aligned in Panel3, OK and Cancel.
//
// Placement: the window position is kept under the storage path ("DlgFrm\"
// unless the derived dialog names its own); a dialog that also keeps its
// size says so through fs().SetPlacement(). See BaseDialog for the keyboard
// and the OK and Cancel handlers.
//
// Threading: main thread only.
#pragma once

#include <QString>

#include "widgets/dialogs/base_dialog.h"

class QPushButton;

namespace kestrava::shell {

class TDlgFrm : public BaseDialog {
    Q_OBJECT
  public:
    explicit TDlgFrm(QWidget* parent = nullptr,
                     const QString& storagePath = QStringLiteral("DlgFrm\\"));

    QWidget* Panel2;  // the derived dialog's content
    QWidget* Panel1;  // bottom panel
    QWidget* Panel3;  // right part of Panel1 with the buttons
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace kestrava::shell
