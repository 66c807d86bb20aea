/*
 * Compares the calling thread with the owner and turns a mismatch into a failure code plus error
 * information.
 */
#include "platform/com/apartment.h"

#include "platform/com/com_messages.h"
#include "platform/com/error_info.h"

namespace kestrava::com {

HRESULT Apartment::Check(const IID& iid, const QString& source) const noexcept {
    if (OnOwnerThread())
        return S_OK;
    return ReportError(RPC_E_WRONG_THREAD, iid, source, QString::fromUtf8(messages::kWrongThread));
}

}  // namespace kestrava::com
