/*
 * Compares the text readers with a trusted reference: ParseXmlDouble with std::from_chars and
 * Utf8TextInto with QString::fromUtf8. Fixed edge cases come first, then thousands of random
 * inputs from a fixed seed, so that a failing run repeats. Refused texts and the integer reader
 * are checked against literal values instead.
 */
#include "platform/workbook/xlsx/xlsx_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <QString>

namespace kestrava::workbook {
namespace {

// The value the full conversion gives, bit for bit (the sign of zero too).
void ExpectSameAsFullConversion(const std::string& text) {
    SCOPED_TRACE(text);
    double expected = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    // A failed ASSERT leaves just this helper, so the loops that call it go on to their next text.
    ASSERT_EQ(r.ec, std::errc());
    const auto got = ParseXmlDouble(text);
    ASSERT_TRUE(got.has_value());
    // Compared as bytes because == holds between 0.0 and -0.0, which would hide a lost sign in
    // "-0".
    EXPECT_EQ(std::memcmp(&*got, &expected, sizeof expected), 0) << *got << " vs " << expected;
}

TEST(XlsxTextTest, DecimalsReadAsTheFullConversionReadsThem) {
    for (const char* text :
         {"0", "-0", "0.0", "-0.25", "45292.35486111111", "9007199254740992", "9007199254740993",
          "900719925474099.3", "0.1", "0.3", "123456789012345678", "1.0000000000000000000001",
          "0.0000000000000000000001", "0.00000000000000000000001", "17976931348623157",
          "000012.5000", "4.35", "2.675", "1e5", "-1.5E-3"}) {
        ExpectSameAsFullConversion(text);
    }
    std::mt19937_64 random(77);
    for (int k = 0; k < 20000; ++k) {
        // The range reaches past 2^53 (9007199254740992), above which a double can't hold every
        // integer, so the rounding is tested too.
        const std::uint64_t digits = random() % 100000000000000000ull;
        std::string text = std::to_string(digits);
        // The number of digits behind the point: for "1234", 1 gives "123.4", 0 gives "1234." and
        // 4, the full length, leaves the integer without a point.
        const size_t point = random() % (text.size() + 1);
        if (point < text.size()) {
            text.insert(text.size() - point, ".");
            if (text[0] == '.') {
                text.insert(0, "0");
            }
        }
        if (random() % 2) {
            text.insert(0, "-");
        }
        ExpectSameAsFullConversion(text);
    }
}

TEST(XlsxTextTest, NumbersOtherThanPlainDecimals) {
    EXPECT_EQ(ParseXmlDouble(" 1.5 "), 1.5);
    EXPECT_EQ(ParseXmlDouble("+2"), 2.0);
    EXPECT_EQ(ParseXmlDouble("5."), 5.0);
    // "1E400" is well formed but larger than a double can hold, and is refused rather than read as
    // infinity.
    for (const char* bad : {"", "-", ".", "1.2.3", "1,5", "INF", "NaN", "1E400", "0x10", "--1"}) {
        EXPECT_FALSE(ParseXmlDouble(bad)) << bad;
    }
    EXPECT_EQ(ParseXmlInteger("42"), 42);
    EXPECT_EQ(ParseXmlInteger(" +7 "), 7);
    EXPECT_EQ(ParseXmlInteger("-3"), -3);
    EXPECT_EQ(ParseXmlInteger("9223372036854775807"), 9223372036854775807LL);
    // 9223372036854775808 is one more than a long long holds.
    for (const char* bad : {"", "1.0", "9223372036854775808", "12a", "--1"}) {
        EXPECT_FALSE(ParseXmlInteger(bad)) << bad;
    }
}

TEST(XlsxTextTest, Utf8IntoAReusedBufferAsQtDecodesIt) {
    // Literals are split where the next letter is a hex digit: without the break, "\x9f" followed
    // by "e" would read as one longer escape.
    std::vector<std::string> texts = {
        "", "plain", "Stra\xc3\x9f" "e 1, Z\xc3\xbcrich", "\xe2\x82\xac 5", "\xf0\x9f\x98\x80!",
        "\xef\xbb\xbf" "after a mark", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
        "cut \xe2\x82", "\x80 alone", "\xff", std::string("nul\0inside", 11)};
    std::mt19937 random(77);
    for (int k = 0; k < 3000; ++k) {
        std::string bytes(random() % 12, ' ');
        for (char& c : bytes) {
            // Mostly the lead and continuation bytes where the cases lie.
            c = char(random() % 3 ? 0x80 + random() % 0x80 : random() % 0x100);
        }
        texts.push_back(bytes);
    }
    QString reused = QStringLiteral("a buffer held from before, longer than the texts");
    for (const std::string& text : texts) {
        const QString expected = QString::fromUtf8(text.data(), qsizetype(text.size()));
        Utf8TextInto(text, reused);
        EXPECT_EQ(reused, expected) << text;
        const QString shared = reused;
        const QString before = reused;
        // The added "x" also moves a byte order mark away from the start of the text.
        const std::string longer = "x" + text;
        Utf8TextInto(longer, reused);
        EXPECT_EQ(shared, before) << "a shared buffer was written";
        EXPECT_EQ(reused, QString::fromUtf8(longer.data(), qsizetype(longer.size()))) << text;
    }
}

}  // namespace
}  // namespace kestrava::workbook
