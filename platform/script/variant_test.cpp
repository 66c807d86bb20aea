/*
 * Tests the Variant conversions with tables that pair an input with the expected outcome as text.
 * Check runs each row through Outcome, which renders a result with DebugString and a ScriptError
 * as its message, so one string comparison covers type, value and failure alike. The fixture sets
 * invariant format settings as the default, which keeps separators and date order independent of
 * the machine.
 */
#include "platform/script/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/rtl/format_settings.h"
#include "platform/script/error.h"

namespace kestrava::script {
namespace {

// What a conversion gives: its result as text, or the error message.
template <typename F>
std::string Outcome(F convert) {
    // Only ScriptError is turned into text. An exception of another type leaves this function and
    // makes the test fail instead of matching a row.
    try {
        return DebugString(Variant(convert())).toStdString();
    } catch (const ScriptError& e) {
        return "error: " + e.message().toStdString();
    }
}

// Variant's implicit constructors let a row hold a plain literal, and the literal's C++ type picks
// the variant type: 42 is an Integer, 3000000000LL an Int64, 1.5 a Double.
struct Case {
    Variant input;
    std::string expected;
};

class VariantTest : public ::testing::Test {
  protected:
    // GoogleTest creates a new fixture object for each test, so this guard is set up afresh every
    // time and lives until that test ends.
    rtl::ScopedDefaultFormatSettings settings_{rtl::FormatSettings::Invariant()};

    // A lambda's plain result becomes a Variant when std::function returns it, so an int shows up
    // as Integer(...) and a double as Double(...). This is how the tables check the return type
    // too.
    void Check(const char* what, const std::function<Variant(const Variant&)>& convert,
               std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            // The input is added to the failure message, since the rows of a table share one
            // source line.
            EXPECT_EQ(Outcome([&] { return convert(c.input); }), c.expected)
                << what << " of " << DebugString(c.input).toStdString();
        }
    }
};

const Variant kNullVariant = Variant::Null();
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// The sum 0.1 + 0.2 is stored as roughly 0.30000000000000004 and becomes 0.3 at 15 significant
// digits. Day 45000 is 15 March 2023, and the fraction .75 is 18 hours. The value 0.5 lies on day
// 0, so only its time appears.
TEST_F(VariantTest, ToText) {
    Check("ToText", [](const Variant& v) { return v.ToText(); },
          {
              {Variant(), "UnicodeString('')"},
              {true, "UnicodeString('True')"},
              {false, "UnicodeString('False')"},
              {-42, "UnicodeString('-42')"},
              {9223372036854775807LL, "UnicodeString('9223372036854775807')"},
              {1.5, "UnicodeString('1.5')"},
              {0.1 + 0.2, "UnicodeString('0.3')"},
              {1e20, "UnicodeString('1E20')"},
              {Variant::FromDate(45000), "UnicodeString('03/15/2023')"},
              {Variant::FromDate(45000.75), "UnicodeString('03/15/2023 18:00:00')"},
              {Variant::FromDate(0.5), "UnicodeString('12:00:00')"},
              {"text", "UnicodeString('text')"},
              {kNullVariant,
               "error: Could not convert variant of type (Null) into type (UnicodeString)"},
          });
}

TEST_F(VariantTest, ToInteger) {
    Check(
        "ToInt32", [](const Variant& v) { return v.ToInt32(); },
        {
            {Variant(), "Integer(0)"},
            {true, "Integer(-1)"},
            {2.5, "Integer(2)"},
            {3.5, "Integer(4)"},
            {-2.5, "Integer(-2)"},
            {2147483647.4, "Integer(2147483647)"},
            {2147483647.5, "error: Range check error"},
            {3000000000LL, "error: Range check error"},
            {kNotANumber, "error: Range check error"},
            {Variant::FromDate(45000.6), "Integer(45001)"},
            {"42", "Integer(42)"},
            {" -42", "Integer(-42)"},
            {"$1F", "Integer(31)"},
            {"2.5", "Integer(2)"},
            {"1E3", "Integer(1000)"},
            {"3000000000", "error: Range check error"},
            {"abc", "error: Could not convert variant of type (UnicodeString) into type (Integer)"},
            {"", "error: Could not convert variant of type (UnicodeString) into type (Integer)"},
            {"True",
             "error: Could not convert variant of type (UnicodeString) into type (Integer)"},
            {kNullVariant, "error: Could not convert variant of type (Null) into type (Integer)"},
        });
    // The largest Int64 as text shows that whole numbers do not pass through a double, which could
    // not hold it. 1e19 lies above 2^63, about 9.22e18, and so gives the range error, not a
    // conversion error.
    Check("ToInt64", [](const Variant& v) { return v.ToInt64(); },
          {
              {"9223372036854775807", "Int64(9223372036854775807)"},
              {-3000000000.5, "Int64(-3000000000)"},
              {1e19, "error: Range check error"},
              {"x", "error: Could not convert variant of type (UnicodeString) into type (Int64)"},
          });
}

TEST_F(VariantTest, ToFloatBooleanDateAndCharacter) {
    Check(
        "ToDouble", [](const Variant& v) { return v.ToDouble(); },
        {
            {Variant(), "Double(0)"},
            {false, "Double(0)"},
            {7, "Double(7)"},
            {" 1.25 ", "Double(1.25)"},
            {"-1.5E2", "Double(-150)"},
            {"1,5", "error: Could not convert variant of type (UnicodeString) into type (Double)"},
            {Variant::FromDate(2.25), "Double(2.25)"},
            {kNullVariant, "error: Could not convert variant of type (Null) into type (Double)"},
        });
    // The text '0.5' is true because it is compared with 0 unrounded; ToInt32 would give 0 for it.
    Check(
        "ToBool", [](const Variant& v) { return v.ToBool(); },
        {
            {Variant(), "Boolean(False)"},
            {0, "Boolean(False)"},
            {-3, "Boolean(True)"},
            {0.0, "Boolean(False)"},
            {"TRUE", "Boolean(True)"},
            {"false", "Boolean(False)"},
            {"0", "Boolean(False)"},
            {"0.5", "Boolean(True)"},
            {"yes", "error: Could not convert variant of type (UnicodeString) into type (Boolean)"},
            {kNullVariant, "error: Could not convert variant of type (Null) into type (Boolean)"},
        });
    // ToDate returns a plain double, so the lambda wraps it with FromDate; otherwise the rows
    // would read Double(...). A time without a date falls on day 0, so 12:00 is 0.5.
    Check("ToDate", [](const Variant& v) { return Variant::FromDate(v.ToDate()); },
          {
              {45000, "Date(45000)"},
              {"03/15/2023 18:00", "Date(45000.75)"},
              {"12:00", "Date(0.5)"},
              {"soon", "error: Could not convert variant of type (UnicodeString) into type (Date)"},
              {kNullVariant, "error: Could not convert variant of type (Null) into type (Date)"},
          });
    Check("ToChar", [](const Variant& v) { return QString(v.ToChar()); },
          {
              {"abc", "UnicodeString('a')"},
              {15, "UnicodeString('1')"},
              {kNullVariant,
               "error: Could not convert variant of type (Null) into type (UnicodeString)"},
          });
    // Kept out of the table because the result is the character U+0000, which isNull tests
    // directly.
    EXPECT_TRUE(Variant("").ToChar().isNull());
}

// Replaces the fixture's settings with a second guard for the rest of this test. The text '1.5'
// must now fail, which shows that the point is not accepted beside the user's separator. ToInt32
// reads '2,5' as 2.5 and rounds it to the even 2.
TEST_F(VariantTest, UserDecimalSeparator) {
    rtl::FormatSettings comma = rtl::FormatSettings::Invariant();
    comma.decimalSeparator = u',';
    rtl::ScopedDefaultFormatSettings scoped(comma);
    Check("ToText", [](const Variant& v) { return v.ToText(); }, {{1.5, "UnicodeString('1,5')"}});
    Check(
        "ToDouble", [](const Variant& v) { return v.ToDouble(); },
        {
            {"1,5", "Double(1.5)"},
            {"1.5", "error: Could not convert variant of type (UnicodeString) into type (Double)"},
        });
    Check("ToInt32", [](const Variant& v) { return v.ToInt32(); }, {{"2,5", "Integer(2)"}});
}

// EXPECT_EQ uses Variant's own ==, which also compares types, so each line checks the type of the
// result as well as its value: Variant(42) would not match Variant(42.0).
TEST_F(VariantTest, ConvertToDeclaredTypes) {
    EXPECT_EQ(Variant(42).ConvertTo(VarType::String), Variant("42"));
    EXPECT_EQ(Variant("42").ConvertTo(VarType::Integer), Variant(42));
    EXPECT_EQ(Variant(42).ConvertTo(VarType::Double), Variant(42.0));
    EXPECT_EQ(Variant(42).ConvertTo(VarType::Int64), Variant(42LL));
    EXPECT_EQ(Variant(1.0).ConvertTo(VarType::Date), Variant::FromDate(1.0));
    EXPECT_EQ(Variant("x").ConvertTo(VarType::String), Variant("x"));
    EXPECT_THROW(Variant(1).ConvertTo(VarType::Null), ScriptError);
    // Identity of values is by type as well: 1 and 1.0 differ.
    EXPECT_FALSE(Variant(1) == Variant(1.0));
    // Both sides store the same double, so only the type tag tells them apart.
    EXPECT_FALSE(Variant(1.0) == Variant::FromDate(1.0));
    EXPECT_TRUE(Variant::Null() == Variant::Null());
}

}  // namespace
}  // namespace kestrava::script
