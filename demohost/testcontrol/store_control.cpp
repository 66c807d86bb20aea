// A stand-in TollamX control for the demo host's tests: the real class and
// interface identities over a plain store of the panel's properties. Its
// widget is a label that lists the methods called. The methods that show
// the wizard open a modal dialog of that method's name instead, and fail as
// the real control does when WizardImage names a missing file. After
// Execute, as the real run ends: when the script's source file is missing
// from the current folder, an error box says so and the dialog stays open;
// when the file is empty (a failed run) or holds rows (a successful one) the
// dialog closes itself when the host has a first argument, and Execute then
// fails for the empty file; a file that holds "stop" stands for a run that
// its user stopped: the dialog stays open.
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <stdexcept>

#include "platform/com/class_factory.h"
#include "platform/com/embedding.h"
#include "platform/com/registration.h"
#include "platform/com/widget_embedding.h"
#include "shell/panel/tollam_properties.h"
#include "shell/typelib/tollamx_properties.h"

namespace kestrava::tollamx {
namespace {

using namespace com;

std::atomic<int> liveObjects{0};

class TStorePanel final : public QLabel {
  public:
    TStorePanel() {
        setObjectName(QStringLiteral("StoreControl"));
        setVisible(false);
    }
    shell::TollamProperties& Properties() { return properties_; }
    void SetWizardImage(const QString& name) { properties_.WizardImage = name; }

  private:
    shell::TollamProperties properties_;
};

class TStoreControl final : public TollamXProperties<TStoreControl>, public IControlEmbedding {
  public:
    TStoreControl() { ++liveObjects; }

    HRESULT QueryInterface(const IID& iid, void** out) noexcept override {
        return DispatchObject::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() noexcept override { return DispatchObject::AddRef(); }
    std::uint32_t Release() noexcept override { return DispatchObject::Release(); }

    TStorePanel& PropertyPanel() { return *panel_; }

    HRESULT ShowWizard() noexcept override { return Wizard(u"ShowWizard"); }
    HRESULT OpenScript() noexcept override { return Wizard(u"OpenScript"); }
    HRESULT Execute() noexcept override { return Wizard(u"Execute"); }
    HRESULT SetScript(String script) noexcept override {
        return Guarded([&] {
            script_ = QStringFromBstr(script);
            Record(QStringLiteral("SetScript"));
            return S_OK;
        });
    }
    HRESULT GetScript(String* Value) noexcept override {
        return Guarded([&]() -> HRESULT {
            if (!Value)
                return E_POINTER;
            *Value = BstrFromQString(script_);
            return *Value ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT LoadFromFile(String) noexcept override {
        return Guarded([] { return S_OK; });
    }
    HRESULT AboutBox() noexcept override {
        return Guarded([&] {
            Record(QStringLiteral("AboutBox"));
            return S_OK;
        });
    }

    HRESULT Embed(QWidget* container) noexcept override {
        return Guarded([&] {
            EmbedControlWidget(*panel_, container);
            return S_OK;
        });
    }
    HRESULT GetWidget(QWidget** widget) noexcept override {
        return Guarded([&]() -> HRESULT {
            if (!widget)
                return E_POINTER;
            *widget = panel_;
            return S_OK;
        });
    }

  private:
    ~TStoreControl() override {
        delete panel_;
        --liveObjects;
    }

    void* QueryOther(const IID& iid) noexcept override {
        return iid == IID_IControlEmbedding ? static_cast<IControlEmbedding*>(this) : nullptr;
    }

    void Record(const QString& call) {
        panel_->setText(panel_->text().isEmpty() ? call : panel_->text() + '\n' + call);
    }

    HRESULT Wizard(const char16_t* method) {
        return Guarded([&] {
            const QString image = panel_->Properties().WizardImage;
            if (!image.isEmpty() && !QFileInfo::exists(image))
                throw std::runtime_error(
                    QStringLiteral("Cannot open file \"%1\"").arg(image).toStdString());
            const QString name = QString::fromUtf16(method);
            Record(name);
            QDialog wizard;
            wizard.setObjectName(QStringLiteral("StoreWizard"));
            wizard.setWindowTitle(name);
            wizard.resize(320, 200);
            bool failed = false;
            if (name == QLatin1String("Execute")) {
                const QFileInfo source(SourceFile());
                const QStringList args = QCoreApplication::arguments();
                QFile file(source.filePath());
                const bool stopped = file.open(QIODevice::ReadOnly) && file.readAll() == "stop";
                failed = source.exists() && source.size() == 0;
                if (!source.exists())
                    QTimer::singleShot(0, &wizard, [&wizard, source] {
                        QMessageBox::critical(&wizard, QStringLiteral("Kestrava"),
                                              QStringLiteral("Source File: %1 not found!")
                                                  .arg(source.fileName()));
                    });
                else if (!stopped && args.size() > 1 && !args.at(1).isEmpty())
                    QTimer::singleShot(0, &wizard, &QDialog::reject);
            }
            wizard.exec();
            if (failed)
                throw std::runtime_error("Import has failed");
            return S_OK;
        });
    }

    QString SourceFile() const {
        for (const QString& line : script_.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("SourceFile=")))
                return line.mid(11);
        }
        return {};
    }

    QPointer<TStorePanel> panel_{new TStorePanel};
    QString script_;
};

ClassFactory<TStoreControl> factory;

}  // namespace
}  // namespace kestrava::tollamx

using namespace kestrava::com;
using namespace kestrava::tollamx;

KESTRAVA_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                              void** out) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_TollamX)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

KESTRAVA_COM_EXPORT HRESULT DllCanUnloadNow() noexcept {
    return liveObjects == 0 && !factory.Locked() ? S_OK : S_FALSE;
}

KESTRAVA_COM_EXPORT HRESULT DllRegisterServer() noexcept {
    return RegisterServer(TollamAXTypeLibrary(),
                          LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

KESTRAVA_COM_EXPORT HRESULT DllUnregisterServer() noexcept {
    return UnregisterServer(TollamAXTypeLibrary());
}
