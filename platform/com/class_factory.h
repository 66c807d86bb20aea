// Class factories and the entry points of a control library.
//
// A control library exports exactly the four functions below (with C
// linkage, through KESTRAVA_COM_EXPORT) and nothing else; the runtime finds
// them by name after loading the library.
//
// Threading: the factory's calls come on the thread that creates objects;
// the object is then bound to that thread (apartment.h).
#pragma once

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

using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out) noexcept;
using DllCanUnloadNowFn = HRESULT (*)() noexcept;
using DllRegisterServerFn = HRESULT (*)() noexcept;
using DllUnregisterServerFn = HRESULT (*)() noexcept;

}  // namespace kestrava::com

#define KESTRAVA_COM_EXPORT extern "C" __attribute__((visibility("default")))
