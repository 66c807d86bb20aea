// The message texts of the tools routines. Texts with "%1" and "%2" take
// their values through QString::arg.
#pragma once

namespace kestrava::tool_messages {

inline constexpr char kInvalidArguments[] = "Invalid arguments";
// The upper-cased value and the mask.
inline constexpr char kInvalidDateByMask[] = "'%1' is not a valid date and/or time (format: %2)";

}  // namespace kestrava::tool_messages
