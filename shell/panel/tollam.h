// TTollam: the control panel that the TollamX control wraps. It holds every
// setting of a job as a published property (tollam_properties.h), owns the
// wizard form and runs each public method by one pattern: PushToWizard, one
// wizard action, PullFromWizard. The wizard form is made on the first call
// and kept for the panel's life.
//
// The tools module and the two connection dialogs are process-wide: the
// first live panel makes them (unless a tools module exists already), the
// last one frees them, so several panels in one process share them.
//
// Exceptions from the wizard, its dialogs and the engine are not caught
// here (except around OpenScript's file dialog); they reach the caller.
//
// Threading: GUI thread only. The methods that show the wizard return when
// its modal window has closed.
#pragma once

#include <QFrame>
#include <QString>
#include <memory>

#include "shell/panel/tollam_properties.h"

namespace kestrava::editor {
class TReaderPropFrm;
class TWriterPropFrm;
}  // namespace kestrava::editor

namespace kestrava::wizard {
class TWizardFrm;
}

namespace kestrava::shell {

class TTollam : public QFrame {
    Q_OBJECT
  public:
    // Requires a QApplication. A 20 x 20 panel captioned "TollamX".
    explicit TTollam(QWidget* parent = nullptr);
    // Frees the wizard form, then the shared modules if this is the last panel.
    ~TTollam() override;

    TollamProperties& Properties() { return properties_; }
    const TollamProperties& Properties() const { return properties_; }
    // Only stores the name; the picture is read when the wizard is shown.
    void SetWizardImage(const QString& name);

    // Push, show the wizard modally, pull.
    void ShowWizard();
    // Push, the wizard shown modally on its Progress page with its run timer
    // started, pull. Throws rtl::Exception with the reason when the last run
    // of that showing failed or was stopped. In a host started with an
    // argument a failed run closes the wizard, as a successful one does.
    void Execute();
    // Push, the load page's file dialog (a file that fails to load shows its
    // error box), the wizard shown modally, pull.
    void OpenScript();
    // Push, one wizard script operation, pull; nothing is shown and
    // WizardImage is not read.
    void SetScript(const QString& script);
    QString GetScript();
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);

    // Makes the wizard form on the first call; a SourceType still at dsNone
    // then becomes dsText.
    void EnsureWizard();
    // Copies the properties into the wizard, its dialogs and pages, and
    // selects its first enabled page. When `showing` (the wizard is about to
    // show) WizardImage becomes the route map's picture first; it throws
    // rtl::Exception, naming the file, when that is no readable picture.
    void PushToWizard(bool showing = true);
    // Copies the wizard's state back into the properties (not TargetTLS, the
    // switches, the page switches, ShowBanner or WizardImage).
    void PullFromWizard();

    // The wizard form; null before the first call.
    wizard::TWizardFrm* WizardX() const { return WizardX_.get(); }
    // The process-wide dialogs; null while no panel exists.
    static editor::TReaderPropFrm* ReaderPropFrm();
    static editor::TWriterPropFrm* WriterPropFrm();

  private:
    void LoadWizardImage();

    TollamProperties properties_;
    std::unique_ptr<wizard::TWizardFrm> WizardX_;
};

}  // namespace kestrava::shell
