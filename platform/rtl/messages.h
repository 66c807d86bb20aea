// The message texts of the run-time stand-in. Texts with "%1" take the
// offending input through QString::arg.
#pragma once

namespace kestrava::rtl::messages {

inline constexpr char kInvalidInteger[] = "'%1' is not a valid integer value";
inline constexpr char kInvalidFloat[] = "'%1' is not a valid floating point value";
inline constexpr char kInvalidDate[] = "'%1' is not a valid date";
inline constexpr char kInvalidTime[] = "'%1' is not a valid time";
inline constexpr char kInvalidDateTime[] = "'%1' is not a valid date and time";
inline constexpr char kDateEncode[] = "Invalid argument to date encode";
inline constexpr char kTimeEncode[] = "Invalid argument to time encode";
inline constexpr char kInvalidOp[] = "Invalid floating point operation";

}  // namespace kestrava::rtl::messages
