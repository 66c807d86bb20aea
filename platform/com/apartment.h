// The apartment rule: an object takes calls only on the thread that created
// it. The control's widgets and its modal wizard live on that thread, so a
// call from any other thread is refused with RPC_E_WRONG_THREAD instead of
// being run where Qt would break.
//
// Thread-safe: the owner is fixed at construction and only read afterwards.
#pragma once

#include <thread>

#include "platform/com/com_types.h"

namespace kestrava::com {

class Apartment {
  public:
    Apartment() : owner_(std::this_thread::get_id()) {}

    bool OnOwnerThread() const noexcept { return std::this_thread::get_id() == owner_; }

    // S_OK on the owner thread; else RPC_E_WRONG_THREAD with error
    // information for `iid` from `source`.
    HRESULT Check(const IID& iid, const QString& source) const noexcept;

  private:
    const std::thread::id owner_;
};

}  // namespace kestrava::com
