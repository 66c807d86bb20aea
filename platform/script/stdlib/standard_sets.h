// The interpreter's standard function sets: the Pascal run-time routines that
// scripts call by name, grouped as the units they come from.
//
// - System: Abs, Round, Trunc, Sqr, Sqrt, Exp, Ln, Sin, Cos, Tan, ArcTan,
//   Chr, Ord, Length, Copy, Pos, Insert, SetLength, Delete. (Inc, Dec, High
//   and Low are words of the language.)
// - SysUtils: the Ansi and plain text routines, the number and date
//   conversions, file names, files and folders, the date routines, Abort and
//   Beep.
// - Math: the trigonometric and hyperbolic functions and their inverses,
//   angle conversions, logarithms and powers, Floor, Ceil, Max, Min, RandG,
//   RandomRange and Pi.
//
// Numbers and dates follow kestrava::rtl with its default format settings.
// Routines raise ScriptError for bad variants and rtl::ConvertError for texts
// that do not hold a number or date; a floating result that is not a number
// raises EInvalidOp, one that overflows EOverflow, a division by zero
// EZeroDivide. Routines keep no state except the random generator, which is
// one per thread, and may run on any thread.
#pragma once

#include "platform/script/adapter.h"

namespace kestrava::script {

inline constexpr char kSystemUnit[] = "System";
inline constexpr char kSysUtilsUnit[] = "SysUtils";
inline constexpr char kMathUnit[] = "Math";

// Each adds its set to `adapter`, which must not be sealed yet. Calling one
// twice registers the same routines again, which changes nothing.
void RegisterSystemFunctions(Adapter& adapter);
void RegisterSysUtilsFunctions(Adapter& adapter);
void RegisterMathFunctions(Adapter& adapter);

}  // namespace kestrava::script
