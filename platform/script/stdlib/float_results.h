// Results of the standard sets' numeric routines, shared by the System and
// Math sets. Internal to the standard sets.
#pragma once

#include "platform/script/adapter.h"
#include "platform/script/variant.h"

namespace kestrava::script::stdlib {

using RealFunction = double (*)(double);

// A one-argument routine: the argument as a float through `f`, Checked.
Routine Unary(RealFunction f);

// An integral result as an Integer variant when it fits 32 bits, else Int64.
Variant IntegerResult(long long value);

// Whether the variant holds an Integer or Int64 (not a Boolean, date or text).
bool IsIntegral(const Variant& value);

// `value` when it is a finite number; raises EInvalidOp when it is not a
// number and EOverflow when it is infinite.
double Checked(double value);

// 1 / `value`, raising EZeroDivide for 0.
double Reciprocal(double value);

[[noreturn]] void ThrowZeroDivide();
[[noreturn]] void ThrowInvalidOp();

// A double that the integer routines (Round, Trunc, Floor, Ceil) turn into
// an integer: raises EInvalidOp for values outside the 64-bit range.
Variant IntegerOf(double whole);

}  // namespace kestrava::script::stdlib
