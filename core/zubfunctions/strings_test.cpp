/*
 * Checks the text routines against two kinds of expectation: results written out by hand for edge
 * cases, and, for upper and lower case, results worked out one unit or code point at a time with
 * Qt's own QChar mappings. The case tests build long texts, pass them through the overloads that
 * copy, take over or edit a text, and demand the same answer as that slow reference. EachUnit is
 * the reference where no surrogates occur; EachCodePoint joins surrogate pairs before mapping. The
 * tests share no state, so their order does not matter.
 */
#include "core/zubfunctions/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace kestrava::zub {
namespace {

struct Case {
    const char* what;
    // Held as a callable so that the routine runs in the checking loop, next to the name reported
    // on failure, and not while the table is built.
    std::function<QString()> call;
    QString expected;
};

TEST(ZubStrings, EdgeRules) {
    const QString six = "abcdef";
    // The lambdas that use `six` hold a reference to it, so the table must not outlive it.
    // Neighbouring rows pin rules that differ: index 0 makes SubString start at the first
    // character with its count whole ("abc", not "ab"), while DeleteAt with index 0 removes
    // nothing. QChar() is the character with code 0, which the padding routines take as an empty
    // fill.
    const Case cases[] = {
        {"SubString from 0 keeps the count", [&] { return SubString(six, 0, 3); }, "abc"},
        {"SubString past the end", [&] { return SubString(six, 7, 2); }, ""},
        {"SubString running past the end", [&] { return SubString(six, 5, 10); }, "ef"},
        {"SubString negative count", [&] { return SubString(six, 2, -1); }, ""},
        {"SubString negative index", [&] { return SubString(six, -5, 2); }, "ab"},
        {"LeftString whole", [&] { return LeftString(six, 6); }, six},
        {"LeftString negative", [&] { return LeftString(six, -1); }, ""},
        {"RightString longer", [&] { return RightString(six, 99); }, six},
        {"RightString two", [&] { return RightString(six, 2); }, "ef"},
        {"LeftDelete zero", [&] { return LeftDelete(six, 0); }, six},
        {"LeftDelete all", [&] { return LeftDelete(six, 6); }, ""},
        {"LeftDelete two", [&] { return LeftDelete(six, 2); }, "cdef"},
        {"RightDelete two of three", [] { return RightDelete("abc", 2); }, "a"},
        {"RightDelete negative", [] { return RightDelete("abc", -4); }, "abc"},
        {"RightDelete past length", [] { return RightDelete("abc", 4); }, ""},
        {"Delete middle", [&] { return DeleteAt(six, 2, 3); }, "aef"},
        {"Delete past the end", [&] { return DeleteAt(six, 5, 10); }, "abcd"},
        {"Delete index 0", [&] { return DeleteAt(six, 0, 2); }, six},
        {"Delete index past end", [&] { return DeleteAt(six, 7, 2); }, six},
        {"Delete zero count", [&] { return DeleteAt(six, 2, 0); }, six},
        {"Replace without overlap", [] { return Replace("aaa", "aa", "b"); }, "ba"},
        {"Replace never rescans", [] { return Replace("ab", "a", "aa"); }, "aab"},
        {"Replace with case", [] { return Replace("aAa", "A", "x"); }, "axa"},
        {"Replace empty pattern", [] { return Replace("abc", "", "x"); }, "abc"},
        {"AddCharLeft pads", [] { return AddCharLeft('0', "42", 5); }, "00042"},
        {"AddCharLeft never cuts", [] { return AddCharLeft('0', "123456", 3); }, "123456"},
        {"AddCharRight pads", [] { return AddCharRight('.', "ab", 4); }, "ab.."},
        {"AddCharLeft empty fill", [] { return AddCharLeft(QChar(), "ab", 4); }, "ab"},
        {"MakeString", [] { return MakeString('x', 3); }, "xxx"},
        {"MakeString negative", [] { return MakeString('x', -3); }, ""},
        {"DeleteSpaces", [] { return DeleteSpaces("  a   b"); }, " a b"},
        {"DeleteSpaces keeps tabs", [] { return DeleteSpaces("a\t\tb  "); }, "a\t\tb "},
        {"DeleteCharacters", [] { return DeleteCharacters("a-b_c-D", "-_d"); }, "abcD"},
        {"ProperCase inverted words", [] { return ProperCase("hELLO wORLD"); }, "Hello World"},
        {"ProperCase only spaces split", [] { return ProperCase("o'neil jean-luc\tx  y"); },
         "O'neil Jean-luc\tx  Y"},
        {"ProperCase accented", [] { return ProperCase(u"émile ÉCOLE"_qs); }, u"Émile École"_qs},
        {"UpperCase non-Latin", [] { return UpperCase(u"straße ñ ж"_qs); }, u"STRAßE Ñ Ж"_qs},
        {"LowerCase", [] { return LowerCase(u"ÀB"_qs); }, u"àb"_qs},
        {"UpperCase pairs and a lone surrogate",
         [] { return UpperCase(u"a\U00010428b"_qs + QChar(0xD801) + u"µz"_qs); },
         u"A\U00010400B"_qs + QChar(0xD801) + u"ΜZ"_qs},
        {"LowerCase mixed text", [] { return LowerCase(u"São paulo 1-2 \U00010428"_qs); },
         u"são paulo 1-2 \U00010428"_qs},
        {"UpperCase already upper", [] { return UpperCase("ABC-09_Z"); }, "ABC-09_Z"},
        {"UpperCase already upper beyond ASCII", [] { return UpperCase(u"ÅSE ØL Ж"_qs); },
         u"ÅSE ØL Ж"_qs},
        {"LowerCase after a letter beyond ASCII", [] { return LowerCase(u"ÉCOLE Ab"_qs); },
         u"école ab"_qs},
        {"EnsureNoPrefix other case", [] { return EnsureNoPrefix("ABCdef", "abc"); }, "def"},
        {"EnsureNoPrefix absent", [] { return EnsureNoPrefix("xabc", "abc"); }, "xabc"},
        {"EnsureNoPrefix shorter text", [] { return EnsureNoPrefix("ab", "abc"); }, "ab"},
        {"EnsureSuffix present other case", [] { return EnsureSuffix("DATA.CSV", ".csv"); },
         "DATA.CSV"},
        {"EnsureSuffix appended as given", [] { return EnsureSuffix("DATA", ".csv"); }, "DATA.csv"},
        {"EnsurePrefix", [] { return EnsurePrefix("path", "/"); }, "/path"},
        {"EnsureNoSuffix", [] { return EnsureNoSuffix("report.TXT", ".txt"); }, "report"},
    };
    for (const auto& c : cases) {
        // QString compares a null text equal to an empty one, so the rows expecting "" accept
        // either. EXPECT lets the remaining rows run after a failure.
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
}

// `text` with each unit mapped on its own, as Qt maps it.
QString EachUnit(QString text, QChar (QChar::*map)() const) {
    // Iterating by reference writes into the parameter, which is this function's own copy; the
    // non-const access detaches it, so the caller's text stays as it was.
    for (QChar& c : text) {
        c = (c.*map)();
    }
    return text;
}

// ASCII is mapped four units at a time: every unit, in every place of such a
// block, beside units beyond ASCII, in each form of the mapping.
TEST(ZubStrings, CaseOfEveryAsciiUnitInEveryPlace) {
    // Leads of 0, 1 and 3 units, so the ASCII run starts at the beginning of the text, right after
    // a unit beyond ASCII, or after such units followed by an ASCII letter.
    for (const QString& lead : {QString(), u"\u00e9"_qs, u"\u00e9\u00e9x"_qs}) {
        // Four successive shifts give each ASCII unit all four remainders of its index modulo 4.
        // With a lead of 1 and a shift of 2, code 0 lands at index 3 and 'a' (97) at index 100,
        // the first place of a block counted from the start.
        for (int shift = 0; shift < 4; ++shift) {
            QString text = lead + QString(shift, u'q');
            for (char16_t c = 0; c < 0x80; ++c) {
                text += QChar(c);
            }
            // Ends the run with a letter beyond ASCII that only lower case changes and an ASCII
            // letter that only upper case changes, so a mapping that stops early at either shows
            // up.
            text += u"\u00c0z"_qs;
            const QString upper = EachUnit(text, &QChar::toUpper);
            const QString lower = EachUnit(text, &QChar::toLower);
            EXPECT_EQ(UpperCase(text), upper);
            EXPECT_EQ(LowerCase(text), lower);
            QString own = text;
            // The assignment above only shares the buffer of `text`; detaching gives `own` a sole
            // buffer, the condition for mapping a given-up text in place.
            own.detach();
            EXPECT_EQ(UpperCase(std::move(own)), upper);
            using Edit = std::size_t (*)(char16_t*, std::size_t, std::size_t);
            // The pair's first type is Edit, which picks the in-place overload out of the
            // functions sharing each name.
            for (const auto& [edit, expected] :
                 {std::pair<Edit, QString>{UpperCase, upper}, {LowerCase, lower}}) {
                // "Ab" lies before the start position 2 and has one letter of each case, so either
                // mapping would visibly change it if it touched units before `from`.
                std::u16string units = u"Ab" + text.toStdU16String();
                // The result is compared with the whole size, not with the number of units mapped:
                // 132 for the shortest text, of which 130 lie after the prefix.
                EXPECT_EQ(edit(units.data(), 2, units.size()), units.size());
                EXPECT_EQ(units, u"Ab" + expected.toStdU16String());
            }
        }
    }
}

// Every unit of the Latin, Greek and Cyrillic blocks, and the first after
// them, as Qt maps it alone, between ASCII letters and beside a unit past them.
TEST(ZubStrings, CaseOfEveryUnitUpToCyrillic) {
    // U+4E00 has no case and lies far beyond the tested range, so the text holds a unit that must
    // come through unchanged.
    QString text = u"a\u4e00"_qs;
    for (char16_t c = 0x80; c <= 0x0530; ++c) {
        text += QChar(c);
        // A lower-case ASCII letter after each unit makes the text alternate between ASCII and
        // other units, and shows in upper case whether the neighbour was still mapped.
        text += u'b';
    }
    const QString upper = EachUnit(text, &QChar::toUpper);
    const QString lower = EachUnit(text, &QChar::toLower);
    EXPECT_EQ(UpperCase(text), upper);
    EXPECT_EQ(LowerCase(text), lower);
    std::u16string units = text.toStdU16String();
    UpperCase(units.data(), 0, units.size());
    EXPECT_EQ(QString::fromStdU16String(units), upper);
}

// `text` with each code point mapped on its own by Qt: a pair of surrogates
// as the code point it makes, a lone surrogate as itself, and a mapping that
// would change the number of units not at all.
QString EachCodePoint(const QString& text, char32_t (*map)(char32_t)) {
    // Units are read from `text` and written to `out`, so a pair is always judged by its original
    // units.
    QString out = text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The bound is tested before the next unit is read, so a high surrogate at the end of the
        // text counts as a lone one and is kept.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t mapped = map(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            // Only a result that again needs two units is written back; otherwise the pair stays,
            // as the length must not change.
            if (QChar::requiresSurrogates(mapped)) {
                out[i] = QChar(QChar::highSurrogate(mapped));
                out[i + 1] = QChar(QChar::lowSurrogate(mapped));
            }
            // Steps over the low surrogate, which was handled with its high one.
            ++i;
        } else if (!QChar::isSurrogate(c)) {
            const char32_t mapped = map(c);
            if (!QChar::requiresSurrogates(mapped)) {
                out[i] = QChar(static_cast<char16_t>(mapped));
            }
        }
    }
    return out;
}

// Where two texts of the same length first differ, or -1.
qsizetype FirstDifference(const QString& a, const QString& b) {
    // Texts of different length count as differing at 0, which is enough to fail a comparison with
    // -1. It also keeps std::mismatch below from reading past the end of a shorter `b`.
    if (a.size() != b.size()) {
        return 0;
    }
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    return at.first == a.end() ? -1 : at.first - a.begin();
}

// Every code point of every plane, in each form of the mapping: alone
// between ASCII letters, and one after the other, where surrogates meet in
// every way; in place also in a text of its own, shorter than the texts
// mapped four ASCII units at a time.
TEST(ZubStrings, CaseOfEveryCodePoint) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // The neighbours are one lower-case and one upper-case letter, so each direction has a
        // neighbour to change and one to leave. A surrogate code is put in as a single unit, since
        // it is no character that could be converted from UCS-4.
        const QString text = u"x"_qs +
                             (QChar::isSurrogate(c) ? QString(QChar(static_cast<char16_t>(c)))
                                                    : QString::fromUcs4(&c, 1)) +
                             u"Y"_qs;
        std::u16string upper = text.toStdU16String();
        std::u16string lower = upper;
        UpperCase(upper.data(), 0, upper.size());
        LowerCase(lower.data(), 0, lower.size());
        // ASSERT ends the test at the first wrong code point, printed in hexadecimal, instead of
        // reporting up to 1,114,112 failures.
        ASSERT_EQ(QString::fromStdU16String(upper), EachCodePoint(text, &QChar::toUpper))
            << std::hex << static_cast<std::uint32_t>(c);
        ASSERT_EQ(QString::fromStdU16String(lower), EachCodePoint(text, &QChar::toLower))
            << std::hex << static_cast<std::uint32_t>(c);
    }
    QString alone = u"a"_qs;
    QString packed;
    // Starting after ASCII leaves `packed` without a single ASCII unit. There the lone surrogates
    // follow each other: 0xDBFF meets 0xDC00 and the two form the pair for U+10FC00, while in
    // `alone` the 'b' between them keeps them apart.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        const QString units = QChar::isSurrogate(c) ? QString(QChar(static_cast<char16_t>(c)))
                                                    : QString::fromUcs4(&c, 1);
        alone += units;
        alone += u'b';
        packed += units;
    }
    for (const QString& text : {alone, packed}) {
        using Edit = std::size_t (*)(char16_t*, std::size_t, std::size_t);
        // The pointer types of the fields select the overloads, so the same function name can be
        // given three times in the rows below.
        struct Form {
            const char* what;
            char32_t (*map)(char32_t);
            QString (*copy)(const QString&);
            QString (*own)(QString&&);
            Edit edit;
        };
        for (const Form& form :
             {Form{"upper", &QChar::toUpper, &UpperCase, &UpperCase, &UpperCase},
              Form{"lower", &QChar::toLower, &LowerCase, &LowerCase, &LowerCase}}) {
            const QString expected = EachCodePoint(text, form.map);
            // Compares by position, so a failure prints one index and not two texts of more than a
            // million units.
            EXPECT_EQ(FirstDifference(form.copy(text), expected), -1) << form.what;
            QString own = text;
            own.detach();
            EXPECT_EQ(FirstDifference(form.own(std::move(own)), expected), -1) << form.what;
            // Taken afresh from `text`, as `own` has been given up by now.
            std::u16string units = text.toStdU16String();
            EXPECT_EQ(form.edit(units.data(), 0, units.size()), units.size());
            EXPECT_EQ(FirstDifference(QString::fromStdU16String(units), expected), -1) << form.what;
        }
    }
}

// A text given up is mapped in its own buffer only when nothing else shares it.
TEST(ZubStrings, CaseOfATextGivenUp) {
    QString shared = "abc";
    // Shares the buffer of `shared`, so mapping in place here would also change `shared`, which
    // the check after the call would reveal.
    QString copy = shared;
    EXPECT_EQ(UpperCase(std::move(copy)), "ABC");
    EXPECT_EQ(shared, "abc");
    QString own = u"Été"_qs;
    own.detach();
    // Must be read after detach(), which moves the text to a new buffer, and before the move. The
    // pointer is only compared later, to show that the result still lives in the same buffer.
    const QChar* const buffer = own.constData();
    const QString upper = UpperCase(std::move(own));
    EXPECT_EQ(upper, u"ÉTÉ"_qs);
    EXPECT_EQ(upper.constData(), buffer);
    // A temporary binds to the overload for given-up texts; here nothing needs mapping.
    EXPECT_EQ(LowerCase(QString("done")), "done");
}

// The inputs catch a sign taken after narrowing: -0.5 would become 0 as an integer, and 1e-300
// would become 0 even as a float.
TEST(ZubStrings, SignOfFloats) {
    EXPECT_EQ(Sign(-0.5), -1);
    EXPECT_EQ(Sign(0.0), 0);
    EXPECT_EQ(Sign(1e-300), 1);
}

}  // namespace
}  // namespace kestrava::zub
