#include "reader/sources/text/text_splitters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

#include "reader/textio/utf8_text.h"
#include "testing/qt_printers.h"

namespace kestrava::text {
namespace {

using ::testing::ElementsAreArray;
using namespace std::string_view_literals;

// The row as texts, a null value shown as "<null>"; checks the row invariant
// (null exactly when empty) on the way.
QStringList Values(const TTrValues& row) {
    QStringList out;
    for (const TTrValue& v : row) {
        EXPECT_EQ(v.ValueIsNull, v.StrValue.isEmpty()) << v.StrValue.toStdString();
        out << (v.ValueIsNull ? QStringLiteral("<null>") : v.StrValue);
    }
    return out;
}

// A row that holds values from an earlier line, so that every case shows the
// splitter overwrites all of them.
TTrValues Row(int n) {
    TTrValues row(static_cast<size_t>(n));
    for (TTrValue& v : row) {
        v.StrValue = QStringLiteral("old");
    }
    return row;
}

// Q in the cases stands for the double quote.
QString Q(const char* text) {
    return QString::fromUtf8(text).replace(u'Q', u'"');
}

const QString N = QStringLiteral("<null>");

struct Case {
    const char* line;
    int fields;
    QStringList values;
    TLineFit fit;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.line << " / " << c.fields;
}

class CharQuotedTest : public ::testing::TestWithParam<Case> {};

TEST_P(CharQuotedTest, Splits) {
    const Case& c = GetParam();
    QString line = Q(c.line);
    TTrValues row = Row(c.fields);
    bool unterminated = false;
    const TLineFit fit = SplitCharQuoted(line, row, u'"', u',', nullptr, unterminated);
    QStringList want;
    for (const QString& v : c.values) {
        want << (v == N ? v : Q(v.toUtf8().constData()));
    }
    EXPECT_EQ(Values(row), want);
    EXPECT_EQ(fit, c.fit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharQuotedTest,
    ::testing::Values(
        Case{"a,b", 3, {"a", "b", N}, TLineFit::Short},
        Case{"a,b,c,d", 3, {"a", "b", "c"}, TLineFit::Long},
        Case{"a,,b", 3, {"a", N, "b"}, TLineFit::Exact}, Case{"a,", 2, {"a", N}, TLineFit::Exact},
        Case{"a,", 3, {"a", N, N}, TLineFit::Short}, Case{"a,,", 2, {"a", N}, TLineFit::Long},
        Case{"", 3, {N, N, N}, TLineFit::Exact}, Case{"QaQQbQ,c", 2, {"aQb", "c"}, TLineFit::Exact},
        Case{"Qa,bQ,c", 2, {"a,b", "c"}, TLineFit::Exact}, Case{"QQ", 1, {N}, TLineFit::Exact},
        Case{"QQ,x", 2, {N, "x"}, TLineFit::Exact},
        // A blank before the quote keeps both; a tab after a delimiter goes.
        Case{"a, QbQ", 2, {"a", " QbQ"}, TLineFit::Exact},
        Case{"a,\tb", 2, {"a", "b"}, TLineFit::Exact},
        Case{"a,\t\r\n", 2, {"a", N}, TLineFit::Exact},
        // A quote inside an unquoted value is an ordinary character.
        Case{"abQc,d", 2, {"abQc", "d"}, TLineFit::Exact},
        // After the closing quote: another character starts a new value, a
        // last one is dropped.
        Case{"QaQb,c", 3, {"a", "b", "c"}, TLineFit::Exact},
        Case{"QaQb", 3, {"a", N, N}, TLineFit::Short},
        // Open at the end without more lines (a doubled quote at the very
        // end or a lone opening quote leaves it open too): the rest of the
        // line, pairs reduced.
        Case{"x,Qab,cQQd", 2, {"x", "ab,cQd"}, TLineFit::Exact},
        Case{"x,QabQQ", 2, {"x", "abQ"}, TLineFit::Exact},
        Case{"x,Q", 2, {"x", N}, TLineFit::Exact}, Case{"a,b", 0, {}, TLineFit::Exact}));

TEST(CharQuotedTest, OpenValueTakesNextLines) {
    // Hands out lines until it has none left.
    struct Lines : TLineContinuation {
        QStringList lines;
        bool Append(QString& text) override {
            if (lines.isEmpty()) {
                return false;
            }
            text += QStringLiteral("\r\n") + lines.takeFirst();
            return true;
        }
    };
    Lines more;
    more.lines = {Q("still open"), Q("closedQ,next,extra")};
    QString line = Q("a,Qfirst, line");
    TTrValues row = Row(3);
    bool unterminated = false;
    EXPECT_EQ(SplitCharQuoted(line, row, u'"', u',', &more, unterminated), TLineFit::Long);
    EXPECT_EQ(Values(row), (QStringList{"a", "first, line\r\nstill open\r\nclosed", "next"}));
    EXPECT_FALSE(unterminated);
    EXPECT_EQ(line, Q("a,Qfirst, line\r\nstill open\r\nclosedQ,next,extra"));

    // A line that ends in a doubled quote, or in the opening quote, leaves
    // the value open: only a quote that is not one of a pair closes it.
    more.lines = {Q("and leftQ,x"), Q("starts with a breakQ,y")};
    line = Q("1,QHe said QQstopQQ");
    row = Row(3);
    SplitCharQuoted(line, row, u'"', u',', &more, unterminated);
    EXPECT_EQ(Values(row), (QStringList{"1", Q("He said QstopQ\r\nand left"), "x"}));
    line = Q("2,Q");
    SplitCharQuoted(line, row, u'"', u',', &more, unterminated);
    EXPECT_EQ(Values(row), (QStringList{"2", "\r\nstarts with a break", "y"}));
    EXPECT_FALSE(unterminated);

    more.lines = {QStringLiteral("tail")};
    line = Q("Qopen");
    row = Row(1);
    SplitCharQuoted(line, row, u'"', u',', &more, unterminated);
    EXPECT_EQ(Values(row), (QStringList{"open\r\ntail"}));
    EXPECT_TRUE(unterminated);
}

TEST(CharQuotedTest, LongValuesSplitWhereverTheirEndFalls) {
    // The search for a delimiter or quote goes several units at a time:
    // value ends fall on every position of such a step and past it.
    for (int length = 1; length <= 40; ++length) {
        const QString plain(length, u'p');
        const QString quoted = QString(length, u'q') + Q("QQ,") + QString(length, u'r');
        QString line =
            plain + u',' + Q("Q") + quoted + Q("Q") + u',' + plain + Q(",Q") + plain + Q("Q");
        TTrValues row = Row(4);
        bool unterminated = false;
        EXPECT_EQ(SplitCharQuoted(line, row, u'"', u',', nullptr, unterminated), TLineFit::Exact);
        const QString unquoted = QString(quoted).replace(Q("QQ"), Q("Q"));
        EXPECT_EQ(Values(row), (QStringList{plain, unquoted, plain, plain})) << length;
        EXPECT_FALSE(unterminated);

        TTrValues delimited = Row(3);
        EXPECT_EQ(SplitCharDelimited(plain + u';' + plain + u';' + plain, delimited, u';'),
                  TLineFit::Exact);
        EXPECT_EQ(Values(delimited), (QStringList{plain, plain, plain})) << length;
    }
}

TEST(OtherSplittersTest, CharDelimitedIgnoresQuotes) {
    TTrValues row = Row(3);
    EXPECT_EQ(SplitCharDelimited(Q("Qa;bQ;;c;d"), row, u';'), TLineFit::Long);
    EXPECT_EQ(Values(row), (QStringList{Q("Qa"), Q("bQ"), N}));
    EXPECT_EQ(SplitCharDelimited(QStringLiteral(" a "), row, u';'), TLineFit::Short);
    EXPECT_EQ(Values(row), (QStringList{" a ", N, N}));
    EXPECT_EQ(SplitCharDelimited(QString(), row, u';'), TLineFit::Exact);
    EXPECT_EQ(Values(row), (QStringList{N, N, N}));
}

TEST(OtherSplittersTest, DelimitedByText) {
    const struct {
        const char* line;
        const char* delimiter;
        QStringList values;
        TLineFit fit;
    } cases[] = {
        {"a||||b", "||", {"a", N, "b"}, TLineFit::Exact},
        {"a|||b", "||", {"a", "|b", N}, TLineFit::Short},
        {"a||b||", "||", {"a", "b", N}, TLineFit::Exact},
        {"a||b||c||d", "||", {"a", "b", "c"}, TLineFit::Long},
        // Without a delimiter the whole line is one value.
        {"a,b", "", {"a,b", N, N}, TLineFit::Short},
    };
    for (const auto& c : cases) {
        TTrValues row = Row(3);
        EXPECT_EQ(SplitDelimited(QString::fromUtf8(c.line), row, QString::fromUtf8(c.delimiter)),
                  c.fit)
            << c.line;
        EXPECT_EQ(Values(row), c.values) << c.line;
    }
}

TEST(OtherSplittersTest, QuotedByText) {
    const struct {
        const char* line;
        const char* quote;
        const char* delimiter;
        QStringList values;
    } cases[] = {
        {"QQx,yQQ,z", "QQ", ",", {"x,y", "z", N}},
        {"QQaQbQQ", "QQ", ",", {"aQb", N, N}},
        // Application lines: double quote and tab, no doubling rule.
        {"Qx\tyQ\tz", "Q", "\t", {"x\ty", "z", N}},
        {"a\tQbQQ", "Q", "\t", {"a", "bQ", N}},
        {"a\tQbc", "Q", "\t", {"a", "bc", N}},
        {"a\t\tc", "Q", "\t", {"a", N, "c"}},
        {"Qa\tb", "Q", "\t", {"a\tb", N, N}},
        {"a<>b<>c<>d", "'", "<>", {"a", "b", "c"}},
        {"", "'", "<>", {N, N, N}},
    };
    for (const auto& c : cases) {
        TTrValues row = Row(3);
        SplitQuoted(Q(c.line), row, Q(c.quote), QString::fromUtf8(c.delimiter));
        QStringList want;
        for (const QString& v : c.values) {
            want << (v == N ? v : Q(v.toUtf8().constData()));
        }
        EXPECT_EQ(Values(row), want) << c.line;
    }
}

// The byte splitter gives the row and fit of the splitter of the line the
// reader decodes, or leaves the line to it. Each case runs behind first
// values that put its bytes at every offset of a wide step, with the line's
// end at the end of memory and with bytes after it, into rows that hold
// longer values from an earlier line.
TEST(Utf8SplitTest, GivesTheRowOfTheDecodedLineOrLeavesIt) {
    struct ByteCase {
        std::string_view line;
        int fields;
        bool takenQuoted;  // whether SplitUtf8 takes it with the quote
        bool takenPlain;   // and without
    };
    const ByteCase cases[] = {
        {"a,b", 3, true, true},
        {"", 2, true, true},
        {",", 2, true, true},
        {"a,,", 2, true, true},
        {"1,Qx,yQ,z", 3, true, true},
        {"QaQQbQ,c", 2, true, true},
        {"QQ,QQQQ,Q\xc3\xa9QQ\xe2\x82\xacQ", 3, true, true},
        {"QaQ", 1, true, true},
        {"QaQx", 2, true, true},
        {"QaQx,y", 3, true, true},
        // After a closing quote a character of two bytes: its units decide.
        {"QaQ\xc3\xa9", 2, false, true},
        {"QaQ\xc3\xa9,b", 2, false, true},
        // Open quotes continue on the next line, which only the line path has.
        {"x,Qopen", 2, false, true},
        {"x,QabQQ", 2, false, true},
        {"x,Q", 2, false, true},
        // Characters of two to four bytes at the edges of values.
        {"S\xc3\xa3o,\xc3\xa9,\xe2\x82\xac\xf0\x9f\x9a\x9a", 4, true, true},
        {"Q\xc3\xa9Q,Q\xf0\x9f\x98\x80Q,\xc3\xa9x\xc3\xa9", 3, true, true},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e,Q\xce\xb1,"
         "\xce\xb2Q",
         2, true, true},
        // Malformed, cut, a byte-order mark, a surrogate, a non-character,
        // an overlong form: the decoder of the line decides.
        {"a,b\x80"
         "c",
         2, false, false},
        {"cut \xe2\x82,x", 2, false, false},
        {"x,cut \xf0\x9f\x98", 2, false, false},
        {"\xef\xbb\xbf"
         "bom,x",
         2, false, false},
        {"x,\xed\xa0\x80", 2, false, false},
        {"x,\xef\xbf\xbe", 2, false, false},
        {"\xc0\xaf,x", 2, false, false},
        {"Qa\xff"
         "bQ,x",
         2, false, false},
        {"QaQQ\xfe"
         "Q,x",
         2, false, false},
        // Beyond the last field the rest is decoded as well.
        {"a,b,\x80", 2, false, false},
        {"a,b,\xc3\xa9", 2, true, true},
        {"a,,\xe2\x82", 2, false, false},
        {"\xc3\xa9", 0, true, true},
        {"\x80", 0, false, false},
        // Control characters after a delimiter, line breaks and NUL inside.
        {"a,\t\x01QbQ,\tc", 3, true, true},
        {"a\rb,c\nd,Qe\r\nfQ", 3, true, true},
        {"a\0b,c"sv, 2, true, true},
        // Values beyond a wide step and beyond the room a value starts with.
        {"xxxxxxxxxxxxxxxx,"
         "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"
         "\xc3\xa9,QzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzQQzQ",
         3, true, true},
        {"123456789012345,QabcdefghijklmnQ", 2, true, true},
    };
    QStringDecoder converter(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                         QStringConverter::Flag::ConvertInitialBom);
    const QByteArray after = "Q,\xc3\xa9xQ,,\x80QQ\r\n,Q\xf0\x9f\x98\x80,,,Q,x,";
    for (const ByteCase& c : cases) {
        for (const bool quoted : {true, false}) {
            for (const int first : {0, 1, 5, 14, 15, 16, 17, 31, 47, 48}) {
                for (const bool tail : {false, true}) {
                    QByteArray bytes(c.line.data(), static_cast<qsizetype>(c.line.size()));
                    bytes.replace('Q', '"');
                    int fields = c.fields;
                    if (first > 0 && fields > 0) {
                        bytes.prepend(QByteArray(first, 'p') + ',');
                        ++fields;
                    }
                    SCOPED_TRACE(bytes.toStdString() + (quoted ? " quoted" : " plain") +
                                 (tail ? " with bytes after it" : ""));
                    std::vector<char> memory(bytes.begin(), bytes.end());
                    if (tail) {
                        memory.insert(memory.end(), after.begin(), after.end());
                    }
                    QString line;
                    const bool invalid = DecodeUtf8Line(line, bytes, converter);
                    TTrValues want = Row(fields);
                    bool unterminated = false;
                    const TLineFit wantFit =
                        quoted ? SplitCharQuoted(line, want, u'"', u',', nullptr, unterminated)
                               : SplitCharDelimited(line, want, u',');
                    TTrValues row(static_cast<size_t>(fields));
                    for (TTrValue& v : row) {
                        v.StrValue = QStringLiteral("an older value of more than sixteen units");
                    }
                    TLineFit fit = TLineFit::Short;
                    const bool taken = SplitUtf8(QByteArrayView(memory.data(), bytes.size()),
                                                 static_cast<qsizetype>(memory.size()), row, quoted,
                                                 '"', ',', fit);
                    EXPECT_EQ(taken, quoted ? c.takenQuoted : c.takenPlain);
                    if (taken) {
                        EXPECT_FALSE(invalid);
                        EXPECT_EQ(Values(row), Values(want));
                        EXPECT_EQ(fit, wantFit);
                    }
                }
            }
        }
    }
}

TEST(OtherSplittersTest, FixedPositionsInCodeUnits) {
    TFieldMaps fields(4);
    const int pos[][2] = {{1, 3}, {4, 10}, {8, 9}, {2, 2}};
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i].StartPos = pos[i][0];
        fields[i].EndPos = pos[i][1];
    }
    TTrValues row = Row(4);
    SplitFixed(QStringLiteral("abcde"), row, fields);
    EXPECT_EQ(Values(row), (QStringList{"abc", "de", N, "b"}));
    SplitFixed(QStringLiteral("a c     x "), row, fields);
    EXPECT_EQ(Values(row), (QStringList{"a c", "     x ", " x", " "}));
    // Non-ASCII text counts one unit per BMP character, two for a pair.
    SplitFixed(QString::fromUtf8("Zoë日本😀x"), row, fields);
    EXPECT_EQ(Values(row),
              (QStringList{QString::fromUtf8("Zoë"), QString::fromUtf8("日本😀x"), "x", "o"}));
}

}  // namespace
}  // namespace kestrava::text
