/*
 * Runs late-bound calls from a table of member descriptions, so an object needs no dispatch code
 * per member. A caller first turns names into identifiers, then invokes by identifier: the member
 * is found, the flags pick its put or call thunk, the argument is converted to the member's type,
 * and the thunk calls the real method. The functions keep no state of their own, and a refusal
 * before the thunk leaves the object untouched.
 */
#include "platform/com/dispatch.h"

#include <QString>

namespace kestrava::com {
namespace {

// Null matches nothing, so a member without a parameter name fails a look-up of one.
bool SameName(const char16_t* a, const OLECHAR* b) {
    return a && b && QString::fromUtf16(a).compare(QString::fromUtf16(b), Qt::CaseInsensitive) == 0;
}

// Converts `arg` to the member's type into `to` (a new variant the caller
// clears).
HRESULT Coerce(const VARIANT& arg, VARTYPE type, VARIANT* to) {
    VariantInit(to);
    HRESULT hr = S_OK;
    switch (type) {
        case VT_BOOL:
            hr = VariantToBool(arg, &to->boolVal);
            break;
        case VT_I4:
            hr = VariantToInt32(arg, &to->lVal);
            break;
        case VT_UI4:
            hr = VariantToUInt32(arg, &to->ulVal);
            break;
        case VT_BSTR:
            hr = VariantToBstr(arg, &to->bstrVal);
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    // The type is set last. After a failed conversion the variant stays empty, and VariantClear
    // cannot mistake leftover bits for a string to free.
    if (Succeeded(hr))
        to->vt = type;
    return hr;
}

}  // namespace

const MemberDesc* FindMember(const TypeInfo& info, DISPID dispid) noexcept {
    for (const MemberDesc& m : info.members) {
        if (m.dispid == dispid)
            return &m;
    }
    return nullptr;
}

HRESULT DispGetIDsOfNames(const TypeInfo& info, const OLECHAR* const* names, std::uint32_t count,
                          DISPID* ids) noexcept {
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    // Filled in before the search, so that a call that finds no member still leaves defined
    // values.
    for (std::uint32_t i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const MemberDesc* member = nullptr;
    for (const MemberDesc& m : info.members) {
        if (SameName(m.name, names[0])) {
            member = &m;
            break;
        }
    }
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->dispid;
    bool all = true;
    for (std::uint32_t i = 1; i < count; ++i) {
        const char16_t* param = member->kind == MemberKind::Method ? member->paramName : nullptr;
        if (SameName(param, names[i]))
            ids[i] = 0;
        else
            all = false;
    }
    return all ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispInvoke(const TypeInfo& info, void* self, DISPID dispid, std::uint16_t flags,
                   DISPPARAMS* params, VARIANT* result, std::uint32_t* argErr) noexcept {
    const MemberDesc* m = FindMember(info, dispid);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none;
    if (!params)
        params = &none;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_POINTER;
    if (params->cNamedArgs > params->cArgs)
        return DISP_E_BADPARAMCOUNT;

    // When both the get and put flags are set, the put wins.
    const bool isPut = m->kind == MemberKind::Property && (flags & DISPATCH_PROPERTYPUT);
    MemberThunk thunk = nullptr;
    bool takesArg = false;
    bool hasResult = false;
    if (isPut) {
        thunk = m->put;
        takesArg = true;
        // A put may name its one argument, and only that way.
        if (params->cNamedArgs > 1 ||
            (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return DISP_E_NONAMEDARGS;
    } else {
        const std::uint16_t wanted =
            m->kind == MemberKind::Property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
        if (!(flags & wanted))
            return DISP_E_MEMBERNOTFOUND;
        thunk = m->call;
        takesArg = m->kind == MemberKind::Method && m->param == ParamDirection::In;
        hasResult = m->kind == MemberKind::Property || m->param == ParamDirection::Retval;
        // Named arguments only name a method's one in parameter (its index 0).
        if (params->cNamedArgs > 1 ||
            (params->cNamedArgs == 1 && (!takesArg || params->rgdispidNamedArgs[0] != 0)))
            return DISP_E_NONAMEDARGS;
    }
    // A property whose put thunk is null is read-only; a put to it is refused here, before its
    // argument is counted.
    if (!thunk)
        return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != (takesArg ? 1u : 0u))
        return DISP_E_BADPARAMCOUNT;

    VARIANT arg;
    VariantInit(&arg);
    if (takesArg) {
        if (const HRESULT hr = Coerce(params->rgvarg[0], m->type, &arg); Failed(hr)) {
            if (argErr)
                *argErr = 0;
            return hr;
        }
    }
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = thunk(self, takesArg ? &arg : nullptr, hasResult ? &out : nullptr);
    // The member only borrowed the converted argument, so it has to copy a string that it wants to
    // keep.
    VariantClear(&arg);
    if (result) {
        // The old value is cleared first, then out is handed over as it stands. Clearing out as
        // well would free a returned string twice. When a getter fails, out is still empty, and so
        // is the caller's result.
        VariantClear(result);
        *result = out;
    } else {
        VariantClear(&out);
    }
    return hr;
}

}  // namespace kestrava::com
