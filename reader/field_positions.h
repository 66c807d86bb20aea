// The length of a fixed-width source field from its positions.
//
// Threading: a pure function.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/rows.h"

namespace kestrava {

// EndPos - StartPos + 1, held to the range of TFieldMap::Length whatever the
// positions (a host may set any).
inline std::int32_t PositionsLength(const TFieldMap& field) {
    const std::int64_t n = std::int64_t(field.EndPos) - field.StartPos + 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace kestrava
