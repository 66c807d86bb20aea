/*
 * Replaces or frees a column's value buffer by swapping in another vector.
 */
#include "core/odbc_field_desc.h"

namespace kestrava {

void TODBCFieldDesc::AllocateValue(std::size_t bytes) {
    // Allocated first, so a throw leaves the old buffer in place.
    std::vector<std::byte> fresh(bytes);
    FValue.swap(fresh);
}

void TODBCFieldDesc::ReleaseValue() noexcept {
    // Unlike clear(), the swap also gives up the capacity.
    std::vector<std::byte>().swap(FValue);
}

}  // namespace kestrava
