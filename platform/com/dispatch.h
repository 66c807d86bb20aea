// Late-bound calls: the dispatch interface and the machinery that runs a
// dispatch call on an object's type information.
//
// A host finds a member's dispatch identifier by name (GetIDsOfNames) and
// calls it with Invoke; the arguments come in reverse order, as hosts pass
// them, and a property put names its argument DISPID_PROPERTYPUT. Every
// member takes at most one argument.
//
// Threading: as the object's apartment rule says (apartment.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/com/type_info.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace kestrava::com {

inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");

enum DispatchFlags : std::uint16_t {
    DISPATCH_METHOD = 0x1,
    DISPATCH_PROPERTYGET = 0x2,
    DISPATCH_PROPERTYPUT = 0x4,
};

struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;            // arguments, last first
    DISPID* rgdispidNamedArgs = nullptr;  // names of the first cNamedArgs
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

class IDispatch : public IUnknown {
  public:
    // The number of type descriptions the object offers (0 or 1).
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept = 0;
    // Requires: `info` is not null. The description of the interface.
    virtual HRESULT GetTypeInfo(std::uint32_t index, const TypeInfo** info) noexcept = 0;
    // Requires: `names` and `ids` hold `count` entries. names[0] is a member
    // name, the rest its parameters' names (matched without case).
    virtual HRESULT GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count,
                                  DISPID* ids) noexcept = 0;
    // `result` is null when the caller wants none, else an initialised
    // variant that the result replaces. On a bad argument, *argErr (when not
    // null) gets its index in params->rgvarg.
    virtual HRESULT Invoke(DISPID dispid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                           std::uint32_t* argErr) noexcept = 0;

  protected:
    ~IDispatch() = default;
};

// GetIDsOfNames over a type description. Unknown names get DISPID_UNKNOWN
// and the call DISP_E_UNKNOWNNAME.
HRESULT DispGetIDsOfNames(const TypeInfo& info, const OLECHAR* const* names, std::uint32_t count,
                          DISPID* ids) noexcept;

// Invoke over a type description, calling the member's thunk on `self`:
// DISP_E_MEMBERNOTFOUND for an unknown identifier or a member that cannot be
// called that way, DISP_E_BADPARAMCOUNT for a wrong number of arguments,
// DISP_E_NONAMEDARGS for named arguments the member does not take,
// DISP_E_TYPEMISMATCH or DISP_E_BADVARTYPE for an argument that does not
// convert to the member's type; else the member's own result.
HRESULT DispInvoke(const TypeInfo& info, void* self, DISPID dispid, std::uint16_t flags,
                   DISPPARAMS* params, VARIANT* result, std::uint32_t* argErr) noexcept;

// How a C++ parameter type travels in a variant.
template <typename T, typename = void>
struct DispValue;

template <>
struct DispValue<VARIANT_BOOL> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL From(const VARIANT& v) { return v.boolVal; }
    static VARIANT To(VARIANT_BOOL b) { return MakeVariantBool(b != 0); }
};
template <>
struct DispValue<std::int32_t> {
    static constexpr VARTYPE vt = VT_I4;
    static std::int32_t From(const VARIANT& v) { return v.lVal; }
    static VARIANT To(std::int32_t n) { return MakeVariantInt32(n); }
};
template <>
struct DispValue<std::uint32_t> {
    static constexpr VARTYPE vt = VT_UI4;
    static std::uint32_t From(const VARIANT& v) { return v.ulVal; }
    static VARIANT To(std::uint32_t n) { return MakeVariantUInt32(n); }
};
// An out string moves into the variant; an in string stays the variant's.
template <>
struct DispValue<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR From(const VARIANT& v) { return v.bstrVal; }
    static VARIANT To(BSTR s) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = s;
        return v;
    }
};
// Enumerations pass as their 32-bit number.
template <typename E>
struct DispValue<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr VARTYPE vt = VT_I4;
    static E From(const VARIANT& v) { return static_cast<E>(v.lVal); }
    static VARIANT To(E e) { return MakeVariantInt32(static_cast<std::int32_t>(e)); }
};

// Thunks for the member tables: each calls one vtable method of interface I.
template <typename I, HRESULT (I::*Method)() noexcept>
HRESULT CallThunk(void* self, const VARIANT*, VARIANT*) noexcept {
    return (static_cast<I*>(self)->*Method)();
}

template <typename I, typename T, HRESULT (I::*Method)(T) noexcept>
HRESULT InThunk(void* self, const VARIANT* in, VARIANT*) noexcept {
    return (static_cast<I*>(self)->*Method)(DispValue<T>::From(*in));
}

template <typename I, typename T, HRESULT (I::*Method)(T*) noexcept>
HRESULT OutThunk(void* self, const VARIANT*, VARIANT* out) noexcept {
    T value{};
    const HRESULT hr = (static_cast<I*>(self)->*Method)(&value);
    if (Succeeded(hr))
        *out = DispValue<T>::To(value);
    return hr;
}

}  // namespace kestrava::com
