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
#include <new>

#include "platform/com/error_info.h"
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

// The factory of a library's one class T (default-constructible, starting
// with one reference). A library holds it as a static object, so its own
// reference count is fixed.
template <typename T>
class ClassFactory final : public IClassFactory {
  public:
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
        // A constructor that throws must not end the host (noexcept).
        T* object = nullptr;
        try {
            object = new T;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return ReportError(E_FAIL, iid, QString(), ExceptionMessage(std::current_exception()));
        }
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) noexcept override {
        locks_ += lock ? 1 : -1;
        return S_OK;
    }
    // Whether LockServer holds the library.
    bool Locked() const noexcept { return locks_ > 0; }

  private:
    std::atomic<int> locks_{0};
};

using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out) noexcept;
using DllCanUnloadNowFn = HRESULT (*)() noexcept;
using DllRegisterServerFn = HRESULT (*)() noexcept;
using DllUnregisterServerFn = HRESULT (*)() noexcept;

}  // namespace kestrava::com

#define KESTRAVA_COM_EXPORT extern "C" __attribute__((visibility("default")))
