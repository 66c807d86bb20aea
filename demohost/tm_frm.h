// TMFrm: the demo host's only window. It creates the TollamX control by its
// class identifier while it is created, puts the control's widget into its
// site `TollamX1` and drives the control through COM alone: page switches
// set by dispatch identifier, methods called through the dual interface.
//
// The handlers (preparewizard, Button1Click, ...) throw TDemoError when the
// control reports a failure; the buttons run them through ShowErrors, which
// turns the error into a message box.
//
// Threading: the GUI thread only; the control belongs to that thread.
#pragma once

#include <QByteArrayView>
#include <QWidget>
#include <functional>
#include <stdexcept>

#include "demohost/stored_control_data.h"
#include "platform/com/embedding.h"
#include "platform/com/unknown.h"
#include "shell/typelib/itollamx.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kestrava::demohost {

// A failed call of the control: its failure code and the description from
// its error information.
class TDemoError : public std::runtime_error {
  public:
    TDemoError(com::HRESULT hr, const QString& description);
    com::HRESULT Code() const { return hr_; }

  private:
    com::HRESULT hr_;
};

class TMFrm : public QWidget {
  public:
    // Requires: a QApplication. Creates the control and loads its stored
    // data, kTollamX1StoredData unless the caller gives other data. Throws
    // TDemoError when the control cannot be created (not registered, library
    // missing or unsafe) or refuses the data.
    explicit TMFrm(QWidget* parent = nullptr, QByteArrayView storedData = kTollamX1StoredData);
    // Takes the control's widget out of the site and releases the control,
    // which frees its wizard.
    ~TMFrm() override;

    // Sets the six page switches from the check boxes, then both connection
    // switches on.
    void preparewizard();
    // "Execute": the sample job script, with the connections parsed from it.
    void Button1Click();
    // "ShowWizard".
    void Button2Click();
    // "OpenScript": the user picks a job script in the control's dialog.
    void Button3Click();
    // "About".
    void Button5Click();
    // The wizard writes the job's log into `fileName` (for a run that is
    // checked afterwards: the control starts with logging off).
    void SetJobLog(const QString& fileName);
    // A picture was chosen in the "Wizard Image" box.
    void JvFilenameEdit1AfterDialog(const QString& fileName);

    // Runs `call` (one of the handlers) and shows its failure in a message
    // box. Returns whether it succeeded.
    bool ShowErrors(const std::function<void()>& call);

    tollamx::ITollamX* Control() const { return TollamX1.Get(); }

    QCheckBox* cbxShowWelcomePage;
    QCheckBox* cbxShowLoad;
    QCheckBox* cbxShowSave;
    QCheckBox* cbxShowSqlBefore;
    QCheckBox* cbxShowSqlAfter;
    QCheckBox* cbxShowBanner;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button5;
    QLineEdit* JvFilenameEdit1;
    QToolButton* JvFilenameEdit1Button;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    // Where the control's widget lives.
    QWidget* TollamX1Site;

  protected:
    // FormShow: the control stays invisible in this host.
    void showEvent(class QShowEvent* event) override;

  private:
    void FormShow();
    void BrowseWizardImage();
    // Puts a property by dispatch identifier; `value` is consumed.
    void Put(com::DISPID dispid, com::VARIANT value);
    void PutBoolean(com::DISPID dispid, bool value);

    com::ComPtr<tollamx::ITollamX> TollamX1;
    com::ComPtr<com::IControlEmbedding> embedding_;
};

}  // namespace kestrava::demohost
