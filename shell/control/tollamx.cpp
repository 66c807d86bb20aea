/*
 * Presents a Qt panel as a COM-style control and provides the entry points of its library. A host
 * gets the class factory from DllGetClassObject and creates controls with it; their methods
 * forward to the panel inside Guarded, so that exceptions come out as failure codes. The
 * constructor and destructor keep a count of live controls, which together with the factory's lock
 * decides whether the library may be unloaded.
 */
#include "shell/control/tollamx.h"

#include <atomic>

#include "engine/driver/engine_startup.h"
#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/com/widget_embedding.h"
#include "widgets/version/about_frm.h"

namespace kestrava::tollamx {
namespace {

std::atomic<int> liveControls{0};

}  // namespace

TTollamX::TTollamX() {
    InitializeImportEngine();
    panel_ = new shell::TTollam;
    panel_->setVisible(false);
    // Counted last: if a step above throws, the destructor does not run, and an earlier increment
    // would keep the library loaded for good.
    ++liveControls;
}

TTollamX::~TTollamX() {
    // The guarded pointer is null when a container has already destroyed the panel, and deleting
    // null does nothing.
    delete panel_.data();
    --liveControls;
}

int TTollamX::LiveControls() {
    return liveControls;
}

void* TTollamX::QueryOther(const com::IID& iid) noexcept {
    // The cast is needed because the embedding base has its own address inside the object, which a
    // plain void pointer to this would miss.
    return iid == com::IID_IControlEmbedding ? static_cast<com::IControlEmbedding*>(this) : nullptr;
}

HRESULT TTollamX::ShowWizard() noexcept {
    return Guarded([&] {
        panel_->ShowWizard();
        return com::S_OK;
    });
}

HRESULT TTollamX::OpenScript() noexcept {
    return Guarded([&] {
        panel_->OpenScript();
        return com::S_OK;
    });
}

HRESULT TTollamX::Execute() noexcept {
    return Guarded([&] {
        panel_->Execute();
        return com::S_OK;
    });
}

HRESULT TTollamX::SetScript(String script) noexcept {
    return Guarded([&] {
        panel_->SetScript(com::QStringFromBstr(script));
        return com::S_OK;
    });
}

HRESULT TTollamX::GetScript(String* Value) noexcept {
    return Guarded([&] {
        if (!Value)
            return com::E_POINTER;
        // The string handed out belongs to the caller, who frees it with SysFreeString.
        return property_values::LoadString(panel_->GetScript(), Value);
    });
}

HRESULT TTollamX::LoadFromFile(String filename) noexcept {
    return Guarded([&] {
        panel_->LoadFromFile(com::QStringFromBstr(filename));
        return com::S_OK;
    });
}

HRESULT TTollamX::AboutBox() noexcept {
    return Guarded([&] {
        shell::TAboutFrm about;
        about.ShowControlVersion();
        // Runs modally, so the host's call returns only after the dialog is closed.
        about.exec();
        return com::S_OK;
    });
}

HRESULT TTollamX::Embed(QWidget* container) noexcept {
    return Guarded([&] {
        com::EmbedControlWidget(*panel_, container);
        return com::S_OK;
    });
}

HRESULT TTollamX::GetWidget(QWidget** widget) noexcept {
    return Guarded([&] {
        // The widget handed out stays owned by the control; the host must not delete it.
        if (!widget)
            return com::E_POINTER;
        *widget = panel_.data();
        return com::S_OK;
    });
}

namespace {

com::ClassFactory<TTollamX> factory;

}  // namespace
}  // namespace kestrava::tollamx

using namespace kestrava;

KESTRAVA_COM_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid,
                                                   void** out) noexcept {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    // The out pointer is already null here, so a refused class leaves no stale pointer with the
    // host.
    if (clsid != tollamx::CLSID_TollamX)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    return tollamx::factory.QueryInterface(iid, out);
}

KESTRAVA_COM_EXPORT com::HRESULT DllCanUnloadNow() noexcept {
    return tollamx::TTollamX::LiveControls() == 0 && !tollamx::factory.Locked() ? com::S_OK
                                                                                : com::S_FALSE;
}

KESTRAVA_COM_EXPORT com::HRESULT DllRegisterServer() noexcept {
    // The address of a function in this library tells which loaded file's path to register.
    return com::RegisterServer(
        tollamx::TollamAXTypeLibrary(),
        com::LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

KESTRAVA_COM_EXPORT com::HRESULT DllUnregisterServer() noexcept {
    return com::UnregisterServer(tollamx::TollamAXTypeLibrary());
}
