// The texts of the Brightpearl client.
#pragma once

namespace kestrava::brightpearl::messages {

inline constexpr const char kUnexpectedOrders[] =
    "Brightpearl's order answer holds no order list: %1";

}  // namespace kestrava::brightpearl::messages
