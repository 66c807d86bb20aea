// The interface of the test-only control library that the runtime's tests
// build, register, create and call: a counter with a name.
//
// Threading: the creating thread only.
#pragma once

#include "platform/com/dispatch.h"

namespace kestrava::com::testcontrol {

inline constexpr GUID LIBID_ComTest = MakeGuid("{3F4C7A10-2B6E-4D81-9C53-7A1E0F2B6D90}");
inline constexpr IID IID_ICounter = MakeGuid("{3F4C7A11-2B6E-4D81-9C53-7A1E0F2B6D90}");
inline constexpr CLSID CLSID_Counter = MakeGuid("{3F4C7A12-2B6E-4D81-9C53-7A1E0F2B6D90}");
inline constexpr char16_t kProgId[] = u"ComTest.Counter";

inline constexpr DISPID kDispName = 1;
inline constexpr DISPID kDispCount = 2;
inline constexpr DISPID kDispEnabled = 3;
inline constexpr DISPID kDispAdd = 4;
inline constexpr DISPID kDispDescribe = 5;
inline constexpr DISPID kDispFail = 6;

class ICounter : public IDispatch {
  public:
    virtual HRESULT get_Name(BSTR* Value) noexcept = 0;
    virtual HRESULT put_Name(BSTR Value) noexcept = 0;
    virtual HRESULT get_Count(std::int32_t* Value) noexcept = 0;
    virtual HRESULT put_Count(std::int32_t Value) noexcept = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* Value) noexcept = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL Value) noexcept = 0;
    // Adds `amount` to Count; a sum beyond 32 bits throws inside.
    virtual HRESULT Add(std::int32_t amount) noexcept = 0;
    // "<Name>: <Count>" as a new string.
    virtual HRESULT Describe(BSTR* Value) noexcept = 0;
    // Always fails with the description "counter failed".
    virtual HRESULT Fail() noexcept = 0;

  protected:
    ~ICounter() = default;
};

}  // namespace kestrava::com::testcontrol
