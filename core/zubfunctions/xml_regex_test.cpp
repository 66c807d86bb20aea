/*
 * Exercises the XML text coding, the attribute and element helpers and the regular expression test
 * on fixed inputs. The coding tests encode a value and decode it again, then add one-way cases
 * where a decoder meets text its encoder would not produce. The expression tests run a table of
 * texts and patterns, followed by one pattern that does not compile.
 */
#include "core/zubfunctions/xml_regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"

namespace kestrava::zub {
namespace {

TEST(ZubXml, StringCodingRoundTrips) {
    // "&lt;" is encoded as "&amp;lt;" and has to come back as it was, so the coding may not treat
    // existing entities as already escaped.
    for (const QString s : {"", "plain", "a<b>&c'd\"e", "&lt;", "&&amp;;", "&#65;"}) {
        EXPECT_EQ(DecodeXMLString(EncodeXMLString(s)), s) << s.toStdString();
    }
    EXPECT_EQ(EncodeXMLString("a<b>&'\""), "a&lt;b&gt;&amp;&apos;&quot;");
    // An escaped entity text comes back as the entity text.
    EXPECT_EQ(DecodeXMLString("&amp;lt;"), "&lt;");
    // Numeric references and HTML names are not among the five entities, so they pass through
    // unchanged.
    EXPECT_EQ(DecodeXMLString("&#65;&nbsp;"), "&#65;&nbsp;");
}

TEST(ZubXml, Attributes) {
    EXPECT_EQ(EncodeXMLAttribute("v<1", "id"), "id=\"v<1\"");
    EXPECT_EQ(EncodeXMLAttribute("", "id"), "");
    EXPECT_EQ(DecodeXMLAttribute(EncodeXMLAttribute("x y", "id"), "id"), "x y");
    // Another letter case leaves the name part.
    EXPECT_EQ(DecodeXMLAttribute("id=\"x\"", "ID"), "id=\"x");
    EXPECT_EQ(DecodeXMLAttribute("", "id"), "");
}

TEST(ZubXml, Elements) {
    EXPECT_EQ(DecodeXMLElement("<name a=\"1\">content</name>", "name"), "content");
    EXPECT_EQ(DecodeXMLElement("<name/>", "name"), "");
    EXPECT_EQ(DecodeXMLElement("content", "name"), "content");
    EXPECT_EQ(DecodeXMLElement("content</name>", "name"), "content");
    // The opening tag is cut at the first ">" whatever its name, but the closing tag goes only
    // when its name matches.
    EXPECT_EQ(DecodeXMLElement("<other>x</other>", "name"), "x</other>");
    for (const QString s : {"", "x", "a&amp;b", "<inner/>"}) {
        EXPECT_EQ(DecodeXMLElement(EncodeXMLElement(s, "n"), "n"), s) << s.toStdString();
    }
    EXPECT_EQ(EncodeXMLElement("v", "n"), "<n>v</n>");
}

TEST(ZubRegex, Matching) {
    struct Row {
        const char* text;
        const char* pattern;
        bool matches;
    };
    const Row rows[] = {
        {"abc123", "\\d+", true},
        {"abc", "\\d*", false},  // only the empty match exists
        {"abc", "x?", false},
        {"abc", "b?", true},        // empty at 0, non-empty later
        {"ABC", "abc", false},      // case-sensitive
        {"a\nb", "a.b", false},     // a dot stops at line breaks
        {"x\nabc", "^abc", false},  // anchors only at the whole text
        {"abc\nx", "abc$", false},
        {"", "", false},
        {"2024-01-31", "^\\d{4}-\\d{2}-\\d{2}$", true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(RegularExpression(r.text, r.pattern), r.matches) << r.text << " ~ " << r.pattern;
    }
}

TEST(ZubRegex, InvalidExpressionNamesTheOffset) {
    try {
        // The pattern is three characters long and its group is still open at the end, hence
        // offset 3.
        RegularExpression("abc", "a(b");
        FAIL() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_THAT(e.message().toStdString(),
                    ::testing::StartsWith("Error in regular expression at offset 3: "));
    }
}

}  // namespace
}  // namespace kestrava::zub
