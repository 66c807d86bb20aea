// The small variant that dispatch calls pass their arguments and results in.
//
// It holds nothing, a Boolean (-1 true, 0 false, as hosts expect), a
// signed, unsigned or one-byte integer, or a string that it owns. Copies and
// clears go through VariantCopy and VariantClear, which free the string.
//
// Threading: a plain value; one owner at a time.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/com_types.h"

namespace kestrava::com {

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_UI4 = 19,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::uint8_t bVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal = nullptr;
    };
};

void VariantInit(VARIANT* v) noexcept;
// Frees what `v` owns and leaves it empty.
void VariantClear(VARIANT* v) noexcept;
// Requires: `to` is initialised. Replaces `to` with a deep copy of `from`.
HRESULT VariantCopy(VARIANT* to, const VARIANT& from) noexcept;

// Reads an argument as the type a member wants. Numbers and Booleans convert
// into each other (a Boolean reads as -1 or 0, any non-zero number as true);
// a number out of the wanted range and every conversion between a string and
// a number fail with DISP_E_TYPEMISMATCH; an unknown type gives
// DISP_E_BADVARTYPE. A string result is a new string the caller frees.
HRESULT VariantToInt32(const VARIANT& v, std::int32_t* out) noexcept;
HRESULT VariantToUInt32(const VARIANT& v, std::uint32_t* out) noexcept;
HRESULT VariantToBool(const VARIANT& v, VARIANT_BOOL* out) noexcept;
HRESULT VariantToBstr(const VARIANT& v, BSTR* out) noexcept;

// Small makers for hosts and results. The string maker copies `text`.
VARIANT MakeVariantInt32(std::int32_t v) noexcept;
VARIANT MakeVariantUInt32(std::uint32_t v) noexcept;
VARIANT MakeVariantBool(bool v) noexcept;
VARIANT MakeVariantBstr(const QString& text) noexcept;

// Owns one variant and clears it.
class Variant {
  public:
    Variant() = default;
    explicit Variant(const VARIANT& v) : v_(v) {}  // takes over `v`
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v_); }

    VARIANT* Get() { return &v_; }
    const VARIANT& operator*() const { return v_; }
    const VARIANT* operator->() const { return &v_; }

  private:
    VARIANT v_{};
};

}  // namespace kestrava::com
