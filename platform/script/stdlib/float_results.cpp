/*
 * Turns raw doubles and 64-bit integers into script values, or raises a ScriptError when they have
 * no valid script form. Float arithmetic runs first and its result is judged afterwards by
 * Checked, whereas a zero divisor is tested before the division.
 */
#include "platform/script/stdlib/float_results.h"

#include <cmath>
#include <limits>

#include "platform/script/error.h"
#include "platform/script/messages.h"

namespace kestrava::script::stdlib {

Variant IntegerResult(long long value) {
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
        return Variant(static_cast<int>(value));
    }
    return Variant(value);
}

bool IsIntegral(const Variant& value) {
    return value.Type() == VarType::Integer || value.Type() == VarType::Int64;
}

void ThrowZeroDivide() {
    throw ScriptError(QString::fromLatin1(msg::kFloatDivisionByZero),
                      QStringLiteral("EZeroDivide"));
}

void ThrowInvalidOp() {
    throw ScriptError(QString::fromLatin1(msg::kInvalidFloatOperation),
                      QStringLiteral("EInvalidOp"));
}

double Checked(double value) {
    if (std::isnan(value)) {
        ThrowInvalidOp();
    }
    if (std::isinf(value)) {
        throw ScriptError(QString::fromLatin1(msg::kFloatOverflow), QStringLiteral("EOverflow"));
    }
    return value;
}

double Reciprocal(double value) {
    // Negative zero compares equal too. Without this test the quotient would be infinite and
    // Checked would report EOverflow instead.
    if (value == 0.0) {
        ThrowZeroDivide();
    }
    return Checked(1.0 / value);
}

Routine Unary(RealFunction f) {
    return [f](std::span<const Variant> a) { return Variant(Checked(f(a[0].ToDouble()))); };
}

Variant IntegerOf(double whole) {
    // 2^63 itself is already outside the range.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
        // NaN also lands here: both comparisons are false for it and the negation makes that true.
        // Casting it would be undefined.
        ThrowInvalidOp();
    }
    return IntegerResult(static_cast<long long>(whole));
}

}  // namespace kestrava::script::stdlib
