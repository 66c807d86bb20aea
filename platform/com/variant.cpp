/*
 * Implements the variant's life cycle and its conversions to the types members ask for. Numeric
 * reads share one path: NumberOf widens the value to 64 bits, then each caller checks its own
 * range and narrows. Strings stay outside that path and are copied by length, so embedded zeros
 * survive. Out parameters of the numeric reads are written only on success.
 */
#include "platform/com/variant.h"

#include <limits>

namespace kestrava::com {
namespace {

// The number a numeric or Boolean variant holds.
HRESULT NumberOf(const VARIANT& v, std::int64_t* out) {
    switch (v.vt) {
        case VT_I2:
            *out = v.iVal;
            return S_OK;
        case VT_I4:
            *out = v.lVal;
            return S_OK;
        case VT_UI1:
            *out = v.bVal;
            return S_OK;
        case VT_UI4:
            *out = v.ulVal;
            return S_OK;
        // Any non-zero Boolean counts as true and reads as -1, so it fits a signed member but
        // fails the range check of VariantToUInt32.
        case VT_BOOL:
            *out = v.boolVal ? -1 : 0;
            return S_OK;
        case VT_EMPTY:
            *out = 0;
            return S_OK;
        case VT_BSTR:
            return DISP_E_TYPEMISMATCH;
    }
    return DISP_E_BADVARTYPE;
}

}  // namespace

// Frees nothing, so a string still held must go through VariantClear instead.
void VariantInit(VARIANT* v) noexcept {
    v->vt = VT_EMPTY;
    v->ulVal = 0;
}

void VariantClear(VARIANT* v) noexcept {
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    VariantInit(v);
}

HRESULT VariantCopy(VARIANT* to, const VARIANT& from) noexcept {
    // A self-copy must stop here, since clearing the target would free the source's string.
    if (to == &from)
        return S_OK;
    // The old value goes before the allocation, so running out of memory leaves the target empty
    // rather than unchanged.
    VariantClear(to);
    if (from.vt != VT_BSTR) {
        *to = from;
        return S_OK;
    }
    BSTR copy = nullptr;
    if (from.bstrVal) {
        copy = SysAllocStringLen(from.bstrVal, SysStringLen(from.bstrVal));
        if (!copy)
            return E_OUTOFMEMORY;
    }
    to->vt = VT_BSTR;
    to->bstrVal = copy;
    return S_OK;
}

HRESULT VariantToInt32(const VARIANT& v, std::int32_t* out) noexcept {
    std::int64_t n = 0;
    if (const HRESULT hr = NumberOf(v, &n); Failed(hr))
        return hr;
    // The 64-bit value makes this comparison exact: an unsigned 4294967295 arrives as itself and
    // is refused, not wrapped to -1.
    if (n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max())
        return DISP_E_TYPEMISMATCH;
    *out = static_cast<std::int32_t>(n);
    return S_OK;
}

HRESULT VariantToUInt32(const VARIANT& v, std::uint32_t* out) noexcept {
    std::int64_t n = 0;
    if (const HRESULT hr = NumberOf(v, &n); Failed(hr))
        return hr;
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max())
        return DISP_E_TYPEMISMATCH;
    *out = static_cast<std::uint32_t>(n);
    return S_OK;
}

HRESULT VariantToBool(const VARIANT& v, VARIANT_BOOL* out) noexcept {
    std::int64_t n = 0;
    if (const HRESULT hr = NumberOf(v, &n); Failed(hr))
        return hr;
    *out = n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT VariantToBstr(const VARIANT& v, BSTR* out) noexcept {
    if (v.vt == VT_EMPTY) {
        *out = nullptr;
        return S_OK;
    }
    // A known numeric type is a mismatch; a tag outside the enumeration is a bad type.
    if (v.vt != VT_BSTR)
        return v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1 || v.vt == VT_UI4 || v.vt == VT_BOOL
                   ? DISP_E_TYPEMISMATCH
                   : DISP_E_BADVARTYPE;
    *out = nullptr;
    if (v.bstrVal) {
        *out = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
        if (!*out)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

VARIANT MakeVariantInt32(std::int32_t n) noexcept {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

VARIANT MakeVariantUInt32(std::uint32_t n) noexcept {
    VARIANT v;
    v.vt = VT_UI4;
    v.ulVal = n;
    return v;
}

VARIANT MakeVariantBool(bool b) noexcept {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// The result owns a new string, which the receiver must clear or hand to a Variant.
VARIANT MakeVariantBstr(const QString& text) noexcept {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = BstrFromQString(text);
    return v;
}

}  // namespace kestrava::com
