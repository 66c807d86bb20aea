// The common part of an object that implements one dual interface I (an
// IDispatch with vtable members described by a type description): the
// reference count, QueryInterface for IUnknown, IDispatch and I, and the
// dispatch calls run on the description.
//
// Derived classes implement I's members; each starts with Enter() (the
// apartment check) and runs its body through Guarded(), so no exception
// leaves the object. Further interfaces answer through QueryOther.
//
// Threading: AddRef and Release on any thread; everything else on the
// creating thread.
#pragma once

#include <atomic>
#include <utility>

#include "platform/com/apartment.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace kestrava::com {

template <typename I>
class DispatchObject : public I {
  public:
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    HRESULT QueryInterface(const IID& iid, void** out) noexcept override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == info_.guid)
            *out = static_cast<I*>(this);
        else
            *out = QueryOther(iid);
        if (!*out)
            return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() noexcept override { return ++refs_; }
    std::uint32_t Release() noexcept override {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) noexcept override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, const TypeInfo** info) noexcept override {
        if (!info)
            return E_POINTER;
        *info = index == 0 ? &info_ : nullptr;
        return index == 0 ? S_OK : DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count,
                          DISPID* ids) noexcept override {
        return DispGetIDsOfNames(info_, names, count, ids);
    }
    HRESULT Invoke(DISPID dispid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   std::uint32_t* argErr) noexcept override {
        if (const HRESULT hr = Enter(); Failed(hr))
            return hr;
        return DispInvoke(info_, static_cast<I*>(this), dispid, flags, params, result, argErr);
    }

  protected:
    // `info` describes I; `source` names the object in error information.
    DispatchObject(const TypeInfo& info, QString source)
        : info_(info), source_(std::move(source)) {}
    virtual ~DispatchObject() = default;

    // Another interface of the object (without a reference), or null.
    virtual void* QueryOther(const IID&) noexcept { return nullptr; }

    // S_OK when the call may run; clears stale error information.
    HRESULT Enter() const noexcept {
        ClearErrorInfo();
        return apartment_.Check(info_.guid, source_);
    }

    // Runs `body` (returning an HRESULT) with exceptions turned into error
    // information of I.
    template <typename Body>
    HRESULT Guarded(Body&& body) noexcept {
        if (const HRESULT hr = Enter(); Failed(hr))
            return hr;
        return GuardedCall(info_.guid, source_, std::forward<Body>(body));
    }

  private:
    const TypeInfo& info_;
    const QString source_;
    const Apartment apartment_;
    std::atomic<std::uint32_t> refs_{1};  // the creator's
};

}  // namespace kestrava::com
