// Thread-local error information: what a failed call tells its caller
// besides the failure code.
//
// A callee that fails sets the description, the interface that failed and
// the source (a programmatic identifier) on the calling thread; the caller
// takes it right after the failed call. Taking it clears it, and every call
// through a guarded boundary (GuardedCall) clears it on entry, so stale
// information never belongs to a later failure.
//
// Thread-safe: each thread has its own slot.
#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com_types.h"

namespace kestrava::com {

struct ErrorInfo {
    IID iid = GUID_NULL;
    QString source;
    QString description;
};

void SetErrorInfo(const IID& iid, const QString& source, const QString& description) noexcept;
void ClearErrorInfo() noexcept;
// Moves the thread's error information into *out and clears it. Returns
// false, leaving *out alone, when there is none.
bool TakeErrorInfo(ErrorInfo* out) noexcept;

// Sets the error information and returns `hr`, for a failing return.
HRESULT ReportError(HRESULT hr, const IID& iid, const QString& source,
                    const QString& description) noexcept;

// The message of an exception the boundary caught.
QString ExceptionMessage(const std::exception_ptr& e) noexcept;

// Runs `body` (returning an HRESULT) so that no exception leaves it: an
// exception becomes E_FAIL (E_OUTOFMEMORY for bad_alloc) with its message as
// the description of `iid` from `source`.
template <typename Body>
HRESULT GuardedCall(const IID& iid, const QString& source, Body&& body) noexcept {
    ClearErrorInfo();
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return ReportError(E_OUTOFMEMORY, iid, source, ExceptionMessage(std::current_exception()));
    } catch (...) {
        return ReportError(E_FAIL, iid, source, ExceptionMessage(std::current_exception()));
    }
}

}  // namespace kestrava::com
