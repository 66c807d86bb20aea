// TAboutFrm: the modal about box, a borderless window "About Box" centred on
// the screen: the product (PrLbl), a picture, the version (VerLbl), the
// notice, the maker's home page (ll) and information mail address (Label1)
// as links, and "Close".
//
// Created, it shows "Version: " + the host program's FileVersion;
// ShowControlVersion switches to the control library's version and the
// product "TollamX". The two addresses and the notice are product settings
// (registry path "AboutFrm\", values "HomePage", "InfoMail", "Notice") with
// one default each; a click opens an address through the shell opener.
//
// Threading: main thread only.
#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

namespace kestrava::shell {

// The product picture of the about box and of the wizards' route maps.
QPixmap ProductPicture();

class TAboutFrm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    QLabel* PrLbl;
    QLabel* Image1;
    QLabel* VerLbl;
    QLabel* NoticeLbl;
    QLabel* ll;
    QLabel* Label1;
    QPushButton* CloseBtn;

    // The addresses behind the two links.
    static QString HomePage();
    static QString InfoMail();

    // What the automation method AboutBox shows: the product "TollamX" and
    // the version of the loaded control library.
    void ShowControlVersion();

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace kestrava::shell
