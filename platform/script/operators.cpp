/*
 * Evaluates the script's binary and unary operators on Variants. Binary ones enter through Apply,
 * which sends comparisons to Compare, lets a Null operand settle what is left, and hands the rest
 * to text joining, Arithmetic, Integral or Logical. These helpers classify operands with NumKind,
 * which decides between 64-bit integers and doubles and whether a result may be a plain Integer.
 * Nothing is kept between calls, and failures leave as ScriptError.
 */
#include "platform/script/operators.h"

#include <cmath>
#include <limits>

#include "platform/script/error.h"
#include "platform/script/messages.h"

namespace kestrava::script {

namespace {

// How an operand takes part in arithmetic.
enum class Num { Int32, Int64, Float, Date };

// Text counts as Float, so subtracting two numeric texts gives a Double. Null would land in the
// Int32 group, so callers must settle Null before asking.
Num NumKind(const Variant& v) {
    switch (v.Type()) {
        case VarType::Int64:
            return Num::Int64;
        case VarType::Double:
        case VarType::String:
            return Num::Float;
        case VarType::Date:
            return Num::Date;
        default:
            return Num::Int32;  // Empty, Boolean, Integer
    }
}

bool IsIntegral(Num n) {
    return n == Num::Int32 || n == Num::Int64;
}

[[noreturn]] void Throw(const char* text, const char* class_name) {
    throw ScriptError(QString::fromLatin1(text), QString::fromLatin1(class_name));
}

// An integer result: Integer when both operands were and it fits.
Variant IntResult(long long value, bool narrow) {
    // 65536 * 65536 = 4294967296 exceeds int and stays Int64; with an Int64 operand `narrow` is
    // false, so even 1 + 1 = 2 stays Int64.
    if (narrow && value >= std::numeric_limits<int>::min() &&
        value <= std::numeric_limits<int>::max()) {
        return Variant(static_cast<int>(value));
    }
    return Variant(value);
}

// Infinity is an error only when finite operands produced it, as in 1e308 * 10; an operand that is
// already infinite or NaN passes through.
Variant FloatResult(double value, double a, double b, bool date) {
    if (std::isinf(value) && std::isfinite(a) && std::isfinite(b)) {
        Throw("Floating point overflow", "EOverflow");
    }
    return date ? Variant::FromDate(value) : Variant(value);
}

Variant Arithmetic(BinaryOp op, const Variant& a, const Variant& b) {
    const Num ka = NumKind(a), kb = NumKind(b);
    // `/` skips the integer path even for two integers, so 1 / 3 keeps its fraction.
    if (IsIntegral(ka) && IsIntegral(kb) && op != BinaryOp::Divide) {
        const long long x = a.ToInt64(), y = b.ToInt64();
        const bool narrow = ka == Num::Int32 && kb == Num::Int32;
        long long r = 0;
        bool overflow = false;
        switch (op) {
            case BinaryOp::Add:
                // The builtins report a 64-bit overflow instead of running into undefined signed
                // arithmetic.
                overflow = __builtin_add_overflow(x, y, &r);
                break;
            case BinaryOp::Subtract:
                overflow = __builtin_sub_overflow(x, y, &r);
                break;
            case BinaryOp::Multiply:
                overflow = __builtin_mul_overflow(x, y, &r);
                break;
            default:
                break;
        }
        if (overflow)
            Throw(msg::kIntegerOverflow, "EIntOverflow");
        return IntResult(r, narrow);
    }
    const double x = a.ToDouble(), y = b.ToDouble();
    // A date moved by a number stays a date; the distance of two dates is a number.
    const bool date = (ka == Num::Date) != (kb == Num::Date) &&
                      (op == BinaryOp::Add || (op == BinaryOp::Subtract && ka == Num::Date));
    // `date` is set for Date + 1, 1 + Date and Date - 1, but not for 1 - Date or Date - Date,
    // which give a Double.
    switch (op) {
        case BinaryOp::Add:
            return FloatResult(x + y, x, y, date);
        case BinaryOp::Subtract:
            return FloatResult(x - y, x, y, date);
        case BinaryOp::Multiply:
            return FloatResult(x * y, x, y, false);
        case BinaryOp::Divide:
            // Tested before dividing, because IEEE division would quietly yield infinity or NaN. 0
            // / 0 and NaN / 0 are invalid operations; any other dividend is a division by zero.
            if (y == 0) {
                if (x == 0 || std::isnan(x))
                    Throw(msg::kInvalidFloatOperation, "EInvalidOp");
                Throw(msg::kFloatDivisionByZero, "EZeroDivide");
            }
            return FloatResult(x / y, x, y, false);
        default:
            break;
    }
    return Variant();
}

// Operands that are not integers are converted first and make the result Int64: 7.5 div 2 becomes
// 8 div 2 = 4.
Variant Integral(BinaryOp op, const Variant& a, const Variant& b) {
    const bool narrow = NumKind(a) == Num::Int32 && NumKind(b) == Num::Int32;
    const long long x = a.ToInt64(), y = b.ToInt64();
    switch (op) {
        case BinaryOp::IntDivide:
        case BinaryOp::Modulo:
            if (y == 0)
                Throw(msg::kDivisionByZero, "EDivByZero");
            // The quotient 2^63 does not fit in 64 bits, and C++ leaves both `/` and `%` undefined
            // for this pair. The remainder is mathematically 0, so only `div` fails.
            if (x == std::numeric_limits<long long>::min() && y == -1) {
                if (op == BinaryOp::Modulo)
                    return IntResult(0, narrow);
                Throw(msg::kIntegerOverflow, "EIntOverflow");
            }
            // C++ truncates toward zero, so -7 div 2 is -3 and -7 mod 2 is -1. The lowest Integer
            // div -1 widens to Int64 in IntResult.
            return IntResult(op == BinaryOp::IntDivide ? x / y : x % y, narrow);
        case BinaryOp::Shl:
        case BinaryOp::Shr: {
            if (narrow) {
                // Shifting as unsigned fills with zeros from the left: -1 shr 28 is 15. The mask
                // keeps the count within 0 to 31, so a shift by 33 moves one bit. A narrow shift
                // never widens; 1 shl 31 turns negative.
                const auto u = static_cast<unsigned>(static_cast<int>(x));
                const unsigned n = static_cast<unsigned>(y) & 31u;
                return Variant(static_cast<int>(op == BinaryOp::Shl ? u << n : u >> n));
            }
            const auto u = static_cast<unsigned long long>(x);
            const unsigned n = static_cast<unsigned>(y) & 63u;
            return Variant(static_cast<long long>(op == BinaryOp::Shl ? u << n : u >> n));
        }
        default:
            break;
    }
    return Variant();
}

Variant Logical(BinaryOp op, const Variant& a, const Variant& b) {
    // Both sides are converted before the operator is looked at, so a text that is no truth value
    // fails even beside False. Two texts do not come here; they are combined as integers below.
    if (a.Type() == VarType::Boolean || b.Type() == VarType::Boolean) {
        const bool x = a.ToBool(), y = b.ToBool();
        switch (op) {
            case BinaryOp::And:
                return Variant(x && y);
            case BinaryOp::Or:
                return Variant(x || y);
            default:
                return Variant(x != y);
        }
    }
    const bool narrow = NumKind(a) == Num::Int32 && NumKind(b) == Num::Int32;
    const long long x = a.ToInt64(), y = b.ToInt64();
    switch (op) {
        case BinaryOp::And:
            return IntResult(x & y, narrow);
        case BinaryOp::Or:
            return IntResult(x | y, narrow);
        default:
            return IntResult(x ^ y, narrow);
    }
}

// -1, 0 or 1; `unordered` is set for a comparison with NaN.
int CompareValues(const Variant& a, const Variant& b, bool& unordered) {
    unordered = false;
    const VarType ta = a.Type(), tb = b.Type();
    if (ta == VarType::Null || tb == VarType::Null) {
        // Null ranks 0 and anything else 1: Null against 5 gives 0 - 1 = -1, and Null against Null
        // gives 0.
        return (ta == VarType::Null ? 0 : 1) - (tb == VarType::Null ? 0 : 1);
    }
    if (ta == VarType::Empty && tb == VarType::Empty)
        return 0;
    if ((ta == VarType::String || ta == VarType::Empty) &&
        (tb == VarType::String || tb == VarType::Empty)) {
        const int c = QString::compare(a.ToText(), b.ToText(), Qt::CaseSensitive);
        // QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1.
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Here False is 0 and True is 1, so False < True. A Boolean against a number goes on to the
    // integer comparison, where True counts as -1.
    if (ta == VarType::Boolean && (tb == VarType::Boolean || tb == VarType::String)) {
        return int(a.AsBool()) - int(b.ToBool());
    }
    if (tb == VarType::Boolean && ta == VarType::String) {
        return int(a.ToBool()) - int(b.AsBool());
    }
    const Num ka = NumKind(a), kb = NumKind(b);
    // Integers are compared as integers because a double cannot tell neighbours beyond 2^53 apart.
    if (IsIntegral(ka) && IsIntegral(kb) && ta != VarType::String && tb != VarType::String) {
        const long long x = a.ToInt64(), y = b.ToInt64();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Text against a date is read as a date, against a number as a number.
    const double x = ta == VarType::String && tb == VarType::Date ? a.ToDate() : a.ToDouble();
    const double y = tb == VarType::String && ta == VarType::Date ? b.ToDate() : b.ToDouble();
    // The 0 returned here does not mean equal; the caller has to look at `unordered` first.
    if (std::isnan(x) || std::isnan(y)) {
        unordered = true;
        return 0;
    }
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

bool Compare(BinaryOp op, const Variant& a, const Variant& b) {
    int c = 0;
    if (a.Type() == VarType::Integer && b.Type() == VarType::Integer) {
        // The common test of a filter, as Length(CODE) = 6.
        c = (a.AsInt32() > b.AsInt32()) - (a.AsInt32() < b.AsInt32());
    } else {
        bool unordered = false;
        c = CompareValues(a, b, unordered);
        // With NaN on either side only `<>` holds; even NaN = NaN is False.
        if (unordered)
            return op == BinaryOp::NotEqual;
    }
    // Relies on the six comparisons standing together in BinaryOp, from Equal to GreaterEqual.
    // OrderHolds would treat any other operator as `>=`.
    if (op < BinaryOp::Equal || op > BinaryOp::GreaterEqual)
        Throw(msg::kInvalidVariantOperation, "EVariantError");
    return OrderHolds(op, c);
}

Variant Apply(BinaryOp op, const Variant& a, const Variant& b) {
    switch (op) {
        // Comparisons must leave before the Null test below, since they give a Boolean for Null
        // operands too.
        case BinaryOp::Equal:
        case BinaryOp::NotEqual:
        case BinaryOp::Less:
        case BinaryOp::LessEqual:
        case BinaryOp::Greater:
        case BinaryOp::GreaterEqual:
            return Variant(Compare(op, a, b));
        default:
            break;
    }
    // Comes before any conversion or zero check, so Null / 0 is Null rather than an error.
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    switch (op) {
        case BinaryOp::Add:
            if (a.IsString() && b.IsString())
                return Variant(a.AsString() + b.AsString());
            // Empty joins a text as '', but two Empty operands fall through to Arithmetic and give
            // Integer 0.
            if ((a.IsString() || a.IsEmpty()) && (b.IsString() || b.IsEmpty()) &&
                !(a.IsEmpty() && b.IsEmpty())) {
                return Variant(a.ToText() + b.ToText());
            }
            return Arithmetic(op, a, b);
        case BinaryOp::Subtract:
        case BinaryOp::Multiply:
        case BinaryOp::Divide:
            return Arithmetic(op, a, b);
        case BinaryOp::IntDivide:
        case BinaryOp::Modulo:
        case BinaryOp::Shl:
        case BinaryOp::Shr:
            return Integral(op, a, b);
        default:
            return Logical(op, a, b);
    }
}

Variant Negate(const Variant& a) {
    switch (a.Type()) {
        case VarType::Null:
            return a;
        case VarType::Double:
            return Variant(-a.AsDouble());
        case VarType::Date:
            return Variant::FromDate(-a.AsDouble());
        case VarType::String:
            return Variant(-a.ToDouble());
        case VarType::Int64:
            // The lowest 64-bit value has no positive counterpart, so negating it would overflow.
            if (a.AsInt64() == std::numeric_limits<long long>::min()) {
                Throw(msg::kIntegerOverflow, "EIntOverflow");
            }
            return Variant(-a.AsInt64());
        default:
            // Negating in 64 bits lets the lowest Integer, -2147483648, become Int64 2147483648.
            return IntResult(-a.ToInt64(), true);
    }
}

// A text is always read as a truth value here, whereas Logical does so only when the other operand
// is a Boolean.
Variant Not(const Variant& a) {
    switch (a.Type()) {
        case VarType::Null:
            return a;
        case VarType::Boolean:
        case VarType::String:
            return Variant(!a.ToBool());
        case VarType::Int64:
        case VarType::Double:
        case VarType::Date:
            return Variant(~a.ToInt64());
        default:
            // Empty converts to 0, so its complement is -1 and not True.
            return Variant(~a.ToInt32());
    }
}

}  // namespace kestrava::script
