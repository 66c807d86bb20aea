/*
 * Allocates, measures and frees length-prefixed strings and converts them to and from QString. The
 * constructors here end in SysAllocStringLen, which lays out prefix, text and closing zero in one
 * malloc block. SysFreeString steps back to the prefix, because that is the address malloc
 * returned.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kestrava::com {
namespace {

// The length prefix and the string share one block; the prefix sits right
// before the text, as hosts expect.
std::uint32_t* Header(BSTR text) {
    return reinterpret_cast<std::uint32_t*>(text) - 1;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) noexcept {
    // Keeps prefix, text and closing zero within 32 bits: 2147483643 units take 4294967286 bytes,
    // and 6 more still fit.
    constexpr std::uint32_t kMax =
        (std::numeric_limits<std::uint32_t>::max() - 2 * sizeof(std::uint32_t)) / sizeof(OLECHAR);
    if (length > kMax)
        return nullptr;
    const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
    auto* block =
        static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    block[0] = static_cast<std::uint32_t>(bytes);
    auto* s = reinterpret_cast<BSTR>(block + 1);
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text) noexcept {
    if (!text)
        return nullptr;
    std::uint32_t n = 0;
    while (text[n] != 0)
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) noexcept {
    if (text)
        std::free(Header(text));
}

// The prefix counts bytes, so a stored 6 means 3 code units.
std::uint32_t SysStringLen(const BSTR text) noexcept {
    return text ? *Header(text) / sizeof(OLECHAR) : 0;
}

// Passing the size keeps zero code units inside the text.
BSTR BstrFromQString(const QString& text) noexcept {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                             static_cast<std::uint32_t>(text.size()));
}

QString QStringFromBstr(const BSTR text) {
    return QString::fromUtf16(text, static_cast<qsizetype>(SysStringLen(text)));
}

}  // namespace kestrava::com
