// The script language's operators on Variants, by the Pascal variant rules:
//
// - Null in arithmetic, logic or concatenation gives Null; Empty takes part
//   as 0, '' or False, whichever the other operand needs.
// - `+` joins two texts; text mixed with a number is read as a number (a
//   failure throws the conversion message for Double).
// - Integer arithmetic stays Integer while it fits, widens to Int64, and
//   throws "Integer overflow" beyond 64 bits; `/` always gives a Double.
// - Comparisons: two texts compare by UTF-16 code units with case; text with a
//   number converts the text to a number; Null equals only Null and is less
//   than every other value.
//
// All functions are pure and thread-safe; each throws ScriptError on failure.
#pragma once

#include "platform/script/variant.h"

namespace kestrava::script {

enum class BinaryOp {
    Add,
    Subtract,
    Multiply,
    Divide,     // `/`
    IntDivide,  // `div`
    Modulo,     // `mod`
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
};

// The result of `a op b`. And, Or and Xor are logical when either side is a
// Boolean and bitwise on 64-bit integers otherwise.
Variant Apply(BinaryOp op, const Variant& a, const Variant& b);

// Unary minus and `not` (logical for a Boolean, bitwise for an integer).
Variant Negate(const Variant& a);
Variant Not(const Variant& a);

// The script's `a = b` and `a < b` etc. as a truth value; see Apply.
bool Compare(BinaryOp op, const Variant& a, const Variant& b);

// Whether `op`, one of the comparisons (Equal to GreaterEqual), holds for
// operands whose three-way comparison gave `c` (below, at or above 0).
inline bool OrderHolds(BinaryOp op, int c) {
    switch (op) {
        case BinaryOp::Equal:
            return c == 0;
        case BinaryOp::NotEqual:
            return c != 0;
        case BinaryOp::Less:
            return c < 0;
        case BinaryOp::LessEqual:
            return c <= 0;
        case BinaryOp::Greater:
            return c > 0;
        default:
            return c >= 0;
    }
}

}  // namespace kestrava::script
