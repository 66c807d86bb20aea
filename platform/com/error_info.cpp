/*
 * Keeps the last failure of each thread in an optional that is filled on failure and emptied by a
 * take or a clear, with nothing thrown to callers.
 */
#include "platform/com/error_info.h"

#include <optional>

#include "platform/com/com_messages.h"

namespace kestrava::com {
namespace {

thread_local std::optional<ErrorInfo> current;

}  // namespace

void SetErrorInfo(const IID& iid, const QString& source, const QString& description) noexcept {
    try {
        current = ErrorInfo{iid, source, description};
    } catch (...) {
        // If the assignment throws, no information is better than that of an earlier failure.
        current.reset();
    }
}

void ClearErrorInfo() noexcept {
    current.reset();
}

bool TakeErrorInfo(ErrorInfo* out) noexcept {
    if (!current)
        return false;
    *out = std::move(*current);
    // Moving out leaves the optional engaged, so without this the next take would still return
    // true.
    current.reset();
    return true;
}

HRESULT ReportError(HRESULT hr, const IID& iid, const QString& source,
                    const QString& description) noexcept {
    SetErrorInfo(iid, source, description);
    return hr;
}

QString ExceptionMessage(const std::exception_ptr& e) noexcept {
    try {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            return QString::fromUtf8(x.what());
        } catch (...) {
            return QString::fromUtf8(messages::kUnknownException);
        }
    } catch (...) {
        // Building the text can itself fail; the caller then gets a null string.
        return QString();
    }
}

}  // namespace kestrava::com
