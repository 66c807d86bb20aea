/*
 * Checks the value types that cross the COM boundary: length-prefixed strings, GUID text and
 * variants. The variant cases run through one table, each row giving one input with the result
 * code expected from each of the four conversions. Strings made by hand are freed by hand, while
 * those inside a Variant go with it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/com_types.h"
#include "platform/com/variant.h"

namespace kestrava::com {
namespace {

TEST(BstrTest, LengthPrefixedTextSurvivesEmbeddedZerosAndNull) {
    // The length counts UTF-16 units: a, the zero, b and ä take one each and the emoji takes a
    // surrogate pair, so 6. The explicit length carries the text past its embedded zero.
    const QString text = QString::fromUtf16(u"a\0b\u00e4\U0001F600", 6);
    Bstr s(text);
    ASSERT_NE(s.Get(), nullptr);
    EXPECT_EQ(SysStringLen(s.Get()), 6u);
    std::uint32_t bytes = 0;
    // The four bytes before the text hold its size in bytes, not units: 6 units of 2 bytes give
    // 12.
    std::memcpy(&bytes, reinterpret_cast<const char*>(s.Get()) - sizeof(bytes), sizeof(bytes));
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(s.Get()[6], u'\0');
    EXPECT_EQ(s.ToQString(), text);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(QStringFromBstr(nullptr).isEmpty());
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);

    BSTR zeros = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 3u);
    // Index 3 is the terminator, which lies beyond the counted length of 3.
    EXPECT_EQ(zeros[0] | zeros[1] | zeros[2] | zeros[3], 0);
    SysFreeString(zeros);
}

TEST(GuidTest, TextRoundTripsAndBadTextIsRefused) {
    constexpr GUID g = MakeGuid("{3f4c7a10-2B6E-4D81-9C53-7A1E0F2B6D90}");
    EXPECT_EQ(GuidToString(g), QStringLiteral("{3F4C7A10-2B6E-4D81-9C53-7A1E0F2B6D90}"));
    EXPECT_EQ(GuidFromString(GuidToString(g)), g);
    EXPECT_EQ(GuidFromString(QStringLiteral("3F4C7A10-2B6E-4D81-9C53-7A1E0F2B6D90")), g);
    // In order: empty text, a last group one digit short, a missing closing brace, and a Z among
    // the hex digits.
    for (const char* bad :
         {"", "{3F4C7A10-2B6E-4D81-9C53-7A1E0F2B6D9}", "{3F4C7A10-2B6E-4D81-9C53-7A1E0F2B6D90",
          "{3F4C7A10-2B6E-4D81-9C53-7A1E0F2B6DZ0}"})
        EXPECT_FALSE(GuidFromString(QString::fromLatin1(bad))) << bad;
}

TEST(VariantTest, ArgumentsConvertBetweenNumbersAndBooleansButNotStrings) {
    struct Case {
        VARIANT in;
        HRESULT int32, uint32, boolean, string;
        std::int32_t asInt;
        VARIANT_BOOL asBool;
    };
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer can hold.
    VARIANT big = MakeVariantUInt32(0x80000000u);
    VARIANT negative = MakeVariantInt32(-2);
    VARIANT one = MakeVariantBool(true);
    VARIANT empty{};
    VARIANT bad{};
    bad.vt = static_cast<VARTYPE>(99);
    const Case cases[] = {
        {negative, S_OK, DISP_E_TYPEMISMATCH, S_OK, DISP_E_TYPEMISMATCH, -2, VARIANT_TRUE},
        {big, DISP_E_TYPEMISMATCH, S_OK, S_OK, DISP_E_TYPEMISMATCH, 0, VARIANT_TRUE},
        {one, S_OK, DISP_E_TYPEMISMATCH, S_OK, DISP_E_TYPEMISMATCH, -1, VARIANT_TRUE},
        {empty, S_OK, S_OK, S_OK, S_OK, 0, VARIANT_FALSE},
        {bad, DISP_E_BADVARTYPE, DISP_E_BADVARTYPE, DISP_E_BADVARTYPE, DISP_E_BADVARTYPE, 0, 0},
    };
    for (const Case& c : cases) {
        std::int32_t i = 0;
        std::uint32_t u = 0;
        VARIANT_BOOL b = 0;
        BSTR s = nullptr;
        EXPECT_EQ(VariantToInt32(c.in, &i), c.int32) << c.in.vt;
        EXPECT_EQ(VariantToUInt32(c.in, &u), c.uint32) << c.in.vt;
        EXPECT_EQ(VariantToBool(c.in, &b), c.boolean) << c.in.vt;
        EXPECT_EQ(VariantToBstr(c.in, &s), c.string) << c.in.vt;
        if (c.int32 == S_OK) {
            EXPECT_EQ(i, c.asInt);
        }
        if (c.boolean == S_OK) {
            EXPECT_EQ(b, c.asBool);
        }
        SysFreeString(s);
    }

    Variant text(MakeVariantBstr(QStringLiteral("abc")));
    std::int32_t i = 0;
    EXPECT_EQ(VariantToInt32(*text, &i), DISP_E_TYPEMISMATCH);
    Variant copy;
    ASSERT_EQ(VariantCopy(copy.Get(), *text), S_OK);
    // Each Variant frees its own string, so a shared pointer would be freed twice.
    EXPECT_NE(copy->bstrVal, text->bstrVal);
    EXPECT_EQ(QStringFromBstr(copy->bstrVal), QStringLiteral("abc"));
}

}  // namespace
}  // namespace kestrava::com
