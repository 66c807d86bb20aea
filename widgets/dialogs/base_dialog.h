// What the two base dialogs (TDlgFrm, TDefDlgFrm) share: the keyboard, the
// OK and Cancel handlers, the tab order and the placement.
//
// Keyboard: Enter presses OK (a multi-line editor that has the focus keeps
// Enter as its line break); Esc, the Cancel button and the title bar's close
// button all cancel, and the Cancel handler runs once per close.
//
// OK runs OKBtnClick(); the dialog closes with OK when it returns true. An
// exception from it is shown as an error box and the dialog stays open.
//
// The dialog belongs to its creator: closing hides it and never frees it.
// Placement is restored on the first show (else the dialog is centred) and
// stored when the dialog closes.
//
// Threading: main thread only.
#pragma once

#include <QDialog>

#include "widgets/support/form_storage.h"

class QBoxLayout;
class QPushButton;

namespace kestrava::shell {

class BaseDialog : public QDialog {
    Q_OBJECT
  public:
    FormStorage& fs() { return fs_; }
    QPushButton* OKButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Cancels through the Cancel handler, as Esc and the title bar do.
    void reject() override;

  protected:
    BaseDialog(QWidget* parent, const QString& storagePath, StoredPlacement placement);

    // Makes `ok` and `cancel` the dialog's buttons; the content widgets must
    // lie inside `content`, which comes before them in the tab order.
    void SetButtons(QPushButton* ok, QPushButton* cancel, QWidget* content);

    // The bottom panel both base dialogs share: `panel` holds, right-aligned
    // in `buttons`, OK and Cancel in the order asked for.
    struct ButtonPanel {
        QWidget* panel;
        QWidget* buttons;
        QPushButton* ok;
        QPushButton* cancel;
    };
    enum class ButtonOrder { OKFirst, CancelFirst };
    // Adds the panel at the end of `layout`; its widgets belong to the dialog.
    ButtonPanel AddButtonPanel(QBoxLayout* layout, ButtonOrder order);

    // The OK handler: true closes the dialog with OK. A failing check shows
    // its message box and returns false.
    virtual bool OKBtnClick() { return true; }
    // The Cancel handler, run once before the dialog closes with Cancel.
    virtual void CancelBtnClick() {}

    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void PressOK();
    void OrderTabs();

    FormStorage fs_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* content_ = nullptr;
    // The button panel shows Cancel left of OK.
    bool cancelFirst_ = false;
    bool shownOnce_ = false;
};

}  // namespace kestrava::shell
