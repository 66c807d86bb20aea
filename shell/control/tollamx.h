// TTollamX: the TollamX control, a thin adapter that implements ITollamX
// over the panel TTollam it wraps. The properties read and write the
// panel's fields (tollamx_properties.h); the methods call the panel's. An
// exception inside any member becomes its failure code with error
// information (the exception's message, ITollamX, "TollamAX.TollamX").
// The panel is hidden after creation; IControlEmbedding puts it into a
// host's container.
//
// libtollamax.so holds the class and exports only the four entry points of
// a control library (class_factory.h).
//
// Threading: the creating (GUI) thread, which must have a QApplication.
#pragma once

#include <QPointer>

#include "platform/com/embedding.h"
#include "shell/panel/tollam.h"
#include "shell/typelib/tollamx_properties.h"

namespace kestrava::tollamx {

class TTollamX final : public TollamXProperties<TTollamX>, public com::IControlEmbedding {
  public:
    // The first control of the process also starts the import engine.
    TTollamX();

    HRESULT QueryInterface(const com::IID& iid, void** out) noexcept override {
        return DispatchObject::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() noexcept override { return DispatchObject::AddRef(); }
    std::uint32_t Release() noexcept override { return DispatchObject::Release(); }

    HRESULT ShowWizard() noexcept override;
    HRESULT OpenScript() noexcept override;
    HRESULT Execute() noexcept override;
    HRESULT SetScript(String script) noexcept override;
    HRESULT GetScript(String* Value) noexcept override;
    HRESULT LoadFromFile(String filename) noexcept override;
    HRESULT AboutBox() noexcept override;

    HRESULT Embed(QWidget* container) noexcept override;
    HRESULT GetWidget(QWidget** widget) noexcept override;

    // For the property accessors.
    shell::TTollam& PropertyPanel() { return *panel_; }

    // Live controls of the library, for DllCanUnloadNow.
    static int LiveControls();

  private:
    ~TTollamX() override;

    void* QueryOther(const com::IID& iid) noexcept override;

    // Owned; a guarded pointer, so a control whose container was destroyed
    // against embedding.h's rule is still released without a crash.
    QPointer<shell::TTollam> panel_;
};

}  // namespace kestrava::tollamx
