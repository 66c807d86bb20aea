/*
 * Checks the operators' results, result types and error messages. Binary cases sit in a table of
 * operands and expected texts; Outcome runs each through Apply and turns a value or a ScriptError
 * into one string to compare. Comparisons are covered the same way, since Apply passes them to
 * Compare. Negate and Not are called directly in a test of their own.
 */
#include "platform/script/operators.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/format_settings.h"
#include "platform/script/error.h"

namespace kestrava::script {
namespace {

struct OpCase {
    BinaryOp op;
    Variant a;
    Variant b;
    std::string expected;  // DebugString of the result, or "error: " + message
};

// Because DebugString names the type as well as the value, a row fails when Integer 2 comes back
// as Int64 2. Only ScriptError is turned into text; any other exception escapes to the test
// framework.
std::string Outcome(const OpCase& c) {
    try {
        return DebugString(Apply(c.op, c.a, c.b)).toStdString();
    } catch (const ScriptError& e) {
        return "error: " + e.message().toStdString();
    }
}

const Variant kEmpty;
const Variant kNull = Variant::Null();
const Variant kNaN = std::numeric_limits<double>::quiet_NaN();
Variant Day(double d) {
    return Variant::FromDate(d);
}

TEST(OperatorsTest, ResultTypesAndMixing) {
    // Must outlive the loop below, because the date texts in the table are converted only when
    // their rows run. They are month first: 03/15/2023 is day 45000.
    rtl::ScopedDefaultFormatSettings settings(rtl::FormatSettings::Invariant());
    using enum BinaryOp;
    // Literals become Variants of their C++ type, so the LL suffix matters: 1LL shl 40 has room in
    // 64 bits, while a plain 1 is shifted as 32 bits. In -1 shr 28 the 32 one bits lose 28,
    // leaving 1111, which is 15.
    const OpCase cases[] = {
        // Dates move by numbers and their distance is a number.
        {Add, Day(45000), 1, "Date(45001)"},
        {Add, 1, Day(45000), "Date(45001)"},
        {Subtract, Day(45000.5), 0.5, "Date(45000)"},
        {Subtract, Day(45001), Day(45000), "Double(1)"},
        {Multiply, Day(2), 2, "Double(4)"},
        {Less, Day(45000), "03/16/2023", "Boolean(True)"},
        {Equal, Day(45000), "03/15/2023", "Boolean(True)"},
        // Empty takes the shape the other side needs.
        {Add, kEmpty, 1, "Integer(1)"},
        {Add, kEmpty, "a", "UnicodeString('a')"},
        {Add, kEmpty, kEmpty, "Integer(0)"},
        {Equal, kEmpty, "", "Boolean(True)"},
        {Equal, kEmpty, 0, "Boolean(True)"},
        {Equal, kEmpty, false, "Boolean(True)"},
        // Booleans count as -1 and 0 in arithmetic.
        {Add, true, 1, "Integer(0)"},
        {Less, false, true, "Boolean(True)"},
        {Xor, true, "false", "Boolean(True)"},
        {And, true, 1, "Boolean(True)"},
        // Integers widen, and fail only beyond 64 bits.
        {Multiply, 65536, 65536, "Int64(4294967296)"},
        {Add, 1LL, 1, "Int64(2)"},
        {Subtract, std::numeric_limits<long long>::min(), 1, "error: Integer overflow"},
        {IntDivide, std::numeric_limits<long long>::min(), -1, "error: Integer overflow"},
        {Modulo, std::numeric_limits<long long>::min(), -1, "Int64(0)"},
        {Shl, 1LL, 40, "Int64(1099511627776)"},
        {Shl, 1, 31, "Integer(-2147483648)"},
        {Shr, -1, 28, "Integer(15)"},
        {IntDivide, 7.5, 2, "Int64(4)"},
        {IntDivide, "7", 2, "Int64(3)"},
        {Divide, 1, 3LL, "Double(0.33333333333333331)"},
        {Multiply, 1e308, 10, "error: Floating point overflow"},
        {Divide, -1.0, 0, "error: Floating point division by zero"},
        // Null spreads through arithmetic but compares.
        {Multiply, kNull, 0, "Null"},
        {And, kNull, false, "Null"},
        {Greater, 0, kNull, "Boolean(True)"},
        {LessEqual, kNull, kNull, "Boolean(True)"},
        // Not a number is unordered.
        {Equal, kNaN, kNaN, "Boolean(False)"},
        {NotEqual, kNaN, 1, "Boolean(True)"},
        {Less, kNaN, 1, "Boolean(False)"},
        // Text read as a number only where a number is needed.
        {Add, "1", "2", "UnicodeString('12')"},
        {Subtract, "5", "3", "Double(2)"},
        {Less, "abc", 1,
         "error: Could not convert variant of type (UnicodeString) into type (Double)"},
        {Equal, "x", true,
         "error: Could not convert variant of type (UnicodeString) into type (Boolean)"},
        {And, "x", 1, "error: Could not convert variant of type (UnicodeString) into type (Int64)"},
    };
    for (const OpCase& c : cases) {
        // A mismatch does not stop the loop, and the streamed operator number and operands
        // identify the row that failed.
        EXPECT_EQ(Outcome(c), c.expected) << int(c.op) << " " << DebugString(c.a).toStdString()
                                          << " " << DebugString(c.b).toStdString();
    }
}

TEST(OperatorsTest, UnaryOperators) {
    // The Integer case widens, while its 64-bit counterpart on the next line has nothing wider to
    // go to and throws.
    EXPECT_EQ(Negate(std::numeric_limits<int>::min()), Variant(2147483648LL));
    EXPECT_THROW(Negate(std::numeric_limits<long long>::min()), ScriptError);
    EXPECT_EQ(Negate(Variant("2.5")), Variant(-2.5));
    EXPECT_EQ(Negate(Variant()), Variant(0));
    EXPECT_EQ(Negate(Variant::Null()), Variant::Null());
    EXPECT_EQ(Not(Variant("True")), Variant(false));
    // Complementing an integer gives -n - 1, so 5 becomes -6, and Empty, taken as 0, becomes -1.
    EXPECT_EQ(Not(Variant(5)), Variant(-6));
    EXPECT_EQ(Not(Variant()), Variant(-1));
    EXPECT_EQ(Not(Variant::Null()), Variant::Null());
}

}  // namespace
}  // namespace kestrava::script
