// The root interface of the COM stand-in and a smart pointer over it.
//
// Interfaces are abstract classes whose methods are noexcept and return an
// HRESULT; an object lives as long as someone holds a reference. The
// destructor is protected and not virtual, so an interface adds no slots of
// its own to the vtable and nobody deletes an object through it.
//
// Threading: AddRef and Release may come from any thread; every other method
// follows the object's apartment rule (see apartment.h).
#pragma once

#include <cstdint>
#include <utility>

#include "platform/com/com_types.h"

namespace kestrava::com {

inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");

class IUnknown {
  public:
    // Requires: `out` is not null. Sets *out to the object seen as `iid`
    // with one more reference, or to null with E_NOINTERFACE.
    virtual HRESULT QueryInterface(const IID& iid, void** out) noexcept = 0;
    virtual std::uint32_t AddRef() noexcept = 0;
    // Frees the object when the last reference goes.
    virtual std::uint32_t Release() noexcept = 0;

  protected:
    ~IUnknown() = default;
};

// Holds one reference to an interface pointer.
//
// Threading: like a plain pointer; one owner at a time.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    // Adds a reference to `p`.
    explicit ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference the caller already holds.
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }

    void Reset() {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For out parameters: releases the held pointer and returns its slot.
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // The same object seen as `U`, or an empty pointer.
    template <typename U>
    ComPtr<U> As(const IID& iid) const {
        ComPtr<U> u;
        if (p_)
            p_->QueryInterface(iid, u.OutVoid());
        return u;
    }

  private:
    T* p_ = nullptr;
};

}  // namespace kestrava::com
