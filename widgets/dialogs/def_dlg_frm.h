// TDefDlgFrm: the base of the small dialogs with one content page (the SQL
// history dialog). The content goes into TabSheet1, the only page of the page
// control pc, whose tabs are hidden; Panel6 beside it holds the picture im.
// Panel1 at the bottom holds Cancel and OK in Panel3. Nothing persists (the
// storage path "DefDlgFrm\" has no placement).
//
// BtnClicked tells whether OK or Cancel was pressed; closing by Esc or the
// title bar runs the Cancel handler (once) as the Cancel button does. See
// BaseDialog for the keyboard.
//
// Threading: main thread only.
#pragma once

#include "widgets/dialogs/base_dialog.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace kestrava::shell {

class TDefDlgFrm : public BaseDialog {
    Q_OBJECT
  public:
    explicit TDefDlgFrm(QWidget* parent = nullptr);

    QTabWidget* pc;
    QWidget* TabSheet1;  // the derived dialog's content
    QWidget* Panel6;     // picture panel
    QLabel* im;
    QWidget* Panel1;
    QWidget* Panel3;
    QPushButton* CancelBtn;
    QPushButton* OKBtn;
    bool BtnClicked = false;

  protected:
    // Derived dialogs call these first when they add their own work.
    bool OKBtnClick() override;
    void CancelBtnClick() override;
};

}  // namespace kestrava::shell
