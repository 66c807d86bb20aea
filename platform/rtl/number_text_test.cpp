/*
 * Runs the number routines over tables of inputs and the exact text or value each should give, so
 * a rule is changed by editing a row. The writers are tested first, then the readers, then Round.
 * The tables pass a default-built FormatSettings explicitly, which keeps them apart from the
 * process settings, and separate tests pass the settings of Comma() to show that separators follow
 * the argument. For the raising readers the message is compared as well as the exception type.
 */
#include "platform/rtl/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exception.h"

namespace kestrava::rtl {
namespace {

// Both separators differ from those the tables expect, and each takes the other's usual place, so
// a routine that hard-codes one or mixes up the two gives a visibly wrong text.
FormatSettings Comma() {
    FormatSettings fs;
    fs.decimalSeparator = u',';
    fs.thousandSeparator = u'.';
    return fs;
}

struct FloatCase {
    double value;
    const char* text;
};

// The choice between fixed and exponent notation follows the rounded digits: 9.999999999999999e14
// is below 1E15, but at 15 digits it rounds up and prints as "1E15". Rounding also hides binary
// noise: 0.1 + 0.2 is 0.30000000000000004, which becomes "0.3" once the trailing zeros go.
// Negative zero loses its sign here.
TEST(FloatToStrTest, GeneralFormatWithFifteenDigits) {
    const FloatCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1, "-1"},
        {281557, "281557"},
        {-1000, "-1000"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {1e14, "100000000000000"},
        {999999999999999, "999999999999999"},
        {123456789012345.6, "123456789012346"},
        {9.999999999999999e14, "1E15"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.5e-6, "1.5E-6"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {9.99999e-6, "9.99999E-6"},
        {0.000123456, "0.000123456"},
        {1.23456789e-10, "1.23456789E-10"},
        {-1.5e300, "-1.5E300"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {5e-324, "4.94065645841247E-324"},
        {12345.678, "12345.678"},
        {2.675, "2.675"},
        // Halves of the sixteenth digit round away from zero.
        {1234567890123445, "1.23456789012345E15"},
        {1234567890123455, "1.23456789012346E15"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::nan(""), "Nan"},
    };
    const FormatSettings fs;
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStr(c.value, fs), QString::fromLatin1(c.text)) << c.text;
    }
}

// The exponent part is the same under other settings; just the separator in the mantissa changes.
TEST(FloatToStrTest, UsesTheDecimalSeparatorOfTheSettings) {
    EXPECT_EQ(FloatToStr(7.25, Comma()), "7,25");
    EXPECT_EQ(FloatToStr(1.5e-6, Comma()), "1,5E-6");
}

struct FormatCase {
    const char* format;
    double value;
    const char* text;
};

// Rounding looks at the exact double: 0.25 is a true half and gives "0.3", while 0.35 lies just
// below and gives "0.3" too. The section is picked from the value before rounding, so 0.1 prints
// "0" and not "zero". A negative section supplies its own sign, hence "(5)". Digits beyond the
// picture's places go in at the first place: 1234 in 0 "x" 0 gives "123 x 4". The percent sign is
// plain text and scales nothing.
TEST(FormatFloatTest, Pictures) {
    const FormatCase cases[] = {
        {"0.00", 2.675, "2.67"},  // the double is just below 2.675
        {"0.00", 1.005, "1.00"},
        {"0.00", -0.001, "-0.00"},
        {"0.00", 12.5, "12.50"},
        {"0", 2.5, "3"},
        {"0", 3.5, "4"},
        {"0", -2.5, "-3"},
        {"0", 0.5, "1"},
        {"0.0", 0.05, "0.1"},
        {"0.0", 0.25, "0.3"},
        {"0.0", 0.35, "0.3"},
        {"0.0", 9.96, "10.0"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0", 999.5, "1,000"},
        {"#,##0", 0, "0"},
        {"#,###", 1234, "1,234"},
        {"0,000", 12, "0,012"},
        {"$#,##0.00", 1234.5, "$1,234.50"},
        {"$#,##0.00", -5, "-$5.00"},
        {"00000", 42, "00042"},
        {"000.00", -1.5, "-001.50"},
        {"#", 0, ""},
        {"#", 1234.5, "1235"},
        {"#.##", 0, ""},
        {"#.##", 2, "2"},
        {"#.##", 0.005, ".01"},
        {"0.###", 1.5, "1.5"},
        {"0.##", 12.3456, "12.35"},
        {"0.00##", 1.1, "1.10"},
        {".00", 1.5, "1.50"},
        {"(000) 000-0000", 5551234567, "(555) 123-4567"},
        {"0 \"x\" 0", 1234, "123 x 4"},
        {"\"abc\"0", 5, "abc5"},
        {"'x'0.0", 5, "x5.0"},
        {"0.0%", 0.25, "0.3%"},
        {"0.00E+00", 12345.678, "1.23E+04"},
        {"0.00E-00", 12345.678, "1.23E04"},
        {"0.00E+00", 0.00012345, "1.23E-04"},
        {"0.00e-0", 0.00012345, "1.23e-4"},
        {"##0.0E+0", 12345.678, "123.5E+2"},
        {"0E+0", 12345, "1E+4"},
        {"0.0E+0", 0, "0.0E+0"},
        // "E+" without zeros is plain text.
        {"0.0E+", 12345, "12345.0E+"},
        {"0;(0);\"zero\"", 5, "5"},
        {"0;(0);\"zero\"", -5, "(5)"},
        {"0;(0);\"zero\"", 0, "zero"},
        {"0;(0);\"zero\"", 0.1, "0"},
        {"0;-0;0", -0.3, "-0"},
        // Empty sections fall back to the first one.
        {"0.0;;\"zero\"", -5, "-5.0"},
        {"0.0;-0.0;", 0, "0.0"},
        {"", 1.5, "1.5"},
        {"0.0", 1e16, "10000000000000000.0"},
        {"0.0", 1e17, "1E17"},
        {"#,##0", 1e20, "1E20"},
    };
    const FormatSettings fs;
    for (const auto& c : cases) {
        // The failure note shows the value as well, because many rows share one picture.
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.format), c.value, fs),
                  QString::fromLatin1(c.text))
            << c.format << " " << c.value;
    }
}

// The picture keeps "." and "," as its own symbols whatever the settings are; they are replaced in
// the output.
TEST(FormatFloatTest, SeparatorsComeFromTheSettings) {
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, Comma()), "1.234.567,50");
}

// For rows with ok false, value is a filler that is not compared.
struct ReadFloatCase {
    const char* text;
    bool ok;
    double value;
};

// The two ends of the range differ: 1e-400 is too small for a double and reads as 0, while 1e400
// is too large and is refused. Words for values that are not finite are refused too, although
// FloatToStr writes such words.
TEST(StrToFloatTest, AcceptsOnlyPlainDecimalNumbers) {
    const ReadFloatCase cases[] = {
        {"1.5", true, 1.5},
        {" 1.5", true, 1.5},
        {"1.5 ", true, 1.5},
        {"\t-2.25\t", true, -2.25},
        {".5", true, 0.5},
        {"+.5", true, 0.5},
        {"5.", true, 5},
        {"1e3", true, 1000},
        {"1E-3", true, 0.001},
        {"-1.5e+2", true, -150},
        {"1e-400", true, 0},
        {"1e400", false, 0},
        {"1,5", false, 0},
        {"1,000.5", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
        {"$10", false, 0},
        {".", false, 0},
        {"1.2.3", false, 0},
        {"1 000", false, 0},
        {"Inf", false, 0},
        {"NaN", false, 0},
        // Whole numbers, short and past the digits a double holds exactly.
        {"140778", true, 140778},
        {"-007", true, -7},
        {"999999999999999", true, 999999999999999.0},
        {"12345678901234567890", true, 12345678901234567890.0},
    };
    const FormatSettings fs;
    for (const auto& c : cases) {
        // No row expects -99, so a reader that reports success without storing a result fails the
        // comparison below.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(c.text), v, fs), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Under these settings "." is the thousand separator, and the reader refuses it instead of
// skipping it.
TEST(StrToFloatTest, LocaleSeparatorAndMessage) {
    EXPECT_EQ(StrToFloat("1,5", Comma()), 1.5);
    // A try block lets the message be checked along with the type. FAIL is reached when the call
    // returns normally.
    try {
        StrToFloat("1.5", Comma());
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "'1.5' is not a valid floating point value");
    }
}

struct ReadIntCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

// A sign may stand before the hexadecimal prefix, so "-$10" is -16. "$FFFFFFFF" fills all 32 bits
// and gives -1, while "$100000000" needs a 33rd bit and is refused. The lowest value has a
// magnitude one above the highest, so a range check must take the sign into account. Unlike the
// floating point reader, this one refuses a trailing blank.
TEST(StrToIntTest, StrictDecimalAndDollarHex) {
    const ReadIntCase cases[] = {
        {"12", true, 12},
        {" 12", true, 12},
        {"\t5", true, 5},
        {"-12", true, -12},
        {"+12", true, 12},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0x1F", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"$7FFFFFFF", true, 2147483647},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"12 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"x1F", false, 0},
        {"&17", false, 0},
        {"%101", false, 0},
        {"１２", false, 0},  // full-width digits are not digits here
    };
    for (const auto& c : cases) {
        std::int32_t v = -99;
        // UTF-8 is needed for the full-width row; read as Latin-1, its bytes would become other
        // characters and the case would test nothing about digits.
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// 4294967296 is 2^32, which would become 0 if the result passed through 32 bits.
// 9223372036854775808 is 2^63, one more than the type holds.
TEST(StrToIntTest, SixtyFourBitRangeAndMessage) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    std::int64_t v = 0;
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
    try {
        StrToInt("7.25");
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), "'7.25' is not a valid integer value");
    }
}

// 4503599627370497 is 2^52 + 1, where doubles have no fraction bits left: adding 0.5 and cutting
// off would end at ...498. At 1e15 a half can still be stored, so that row is a real tie and goes
// to the even neighbour. The last row is -2^63, the lowest value allowed.
TEST(RoundTest, HalvesGoToTheEvenNeighbour) {
    const struct {
        double value;
        std::int64_t rounded;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {2.4999999, 2},
        {2.5000001, 3},
        {-2.5000001, -3},
        {1e15 + 0.5, 1000000000000000},
        {4503599627370497.0, 4503599627370497},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Round(c.value), c.rounded) << c.value;
    }
}

// The 64-bit limit is about 9.22e18, so 9.3e18 lies just outside it in either direction.
TEST(RoundTest, ValuesWithoutAnIntegerRaise) {
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), 9.3e18, -9.3e18}) {
        EXPECT_THROW(Round(v), InvalidOpError) << v;
    }
}

}  // namespace
}  // namespace kestrava::rtl
