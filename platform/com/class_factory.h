// Class factories and the entry points of a control library.
//
// A control library exports exactly the four functions below (with C
// linkage, through KESTRAVA_COM_EXPORT) and nothing else; the runtime finds
// them by name after loading the library.
//
// Threading: the factory's calls come on the thread that creates objects;
// the object is then bound to that thread (apartment.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/com/unknown.h"

namespace kestrava::com {

inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");

class IClassFactory : public IUnknown {
  public:
    // Requires: `out` is not null. Makes a new object seen as `iid`.
    // Aggregation is not offered: a non-null `outer` fails with
    // CLASS_E_NOAGGREGATION.
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) noexcept = 0;
    // Keeps the library's server alive while locked (counted).
    virtual HRESULT LockServer(bool lock) noexcept = 0;

  protected:
    ~IClassFactory() = default;
};

// The factory of a library's creatable class: one object for the library's
// life (AddRef and Release do not count), which refuses aggregation, makes
// objects with `create` and counts server locks.
class LibraryClassFactory final : public IClassFactory {
  public:
    // Requires: `out` is not null. Makes a new object and hands it out as
    // `iid` (holding one reference), or fails.
    using Create = HRESULT (*)(const IID& iid, void** out) noexcept;

    explicit LibraryClassFactory(Create create) : create_(create) {}

    HRESULT QueryInterface(const IID& iid, void** out) noexcept override {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return 2; }
    std::uint32_t Release() noexcept override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) noexcept override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return create_(iid, out);
    }
    HRESULT LockServer(bool lock) noexcept override {
        locks_ += lock ? 1 : -1;
        return S_OK;
    }
    // Whether a host holds a lock, for DllCanUnloadNow.
    bool Locked() const noexcept { return locks_ > 0; }

  private:
    const Create create_;
    std::atomic<int> locks_{0};
};

using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out) noexcept;
using DllCanUnloadNowFn = HRESULT (*)() noexcept;
using DllRegisterServerFn = HRESULT (*)() noexcept;
using DllUnregisterServerFn = HRESULT (*)() noexcept;

}  // namespace kestrava::com

#define KESTRAVA_COM_EXPORT extern "C" __attribute__((visibility("default")))
