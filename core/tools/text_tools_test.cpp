/*
 * Checks the text routines, largely with tables of input and expected output run in a loop that
 * names the failing input. Literals with non-ASCII characters are decoded as UTF-8, which the
 * tests on UTF-16 positions depend on. The reserved-word list is state shared outside the tests,
 * so the two tests that change it go through ScopedReplacement; one of them also writes a word
 * file and loads it.
 */
#include "core/tools/text_tools.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/rtl/exception.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

// L({}) is an array without values and L({""}) one with a single empty value; the split tests rely
// on the difference.
StringArray L(std::initializer_list<const char*> items) {
    StringArray out;
    for (const char* s : items) {
        out << QString::fromUtf8(s);
    }
    return out;
}

struct SplitCase {
    const char* text;
    const char* delimiter;
    // A blank quote makes SplitDelimitedLine use SplitString, so this column also chooses the
    // splitter under test.
    const char* quote;
    StringArray values;
};

TEST(SplitTest, PlainAndQuotedLines) {
    // The hard rows have quotes inside a quoted value: "a"b" keeps its inner and last quote
    // because its second quote does not end the text. An unclosed quote makes the rest of the
    // line, commas included, one value.
    const SplitCase cases[] = {
        {"a,b,c", ",", "", L({"a", "b", "c"})},
        {"a,b,", ",", "", L({"a", "b", ""})},
        {"a,,b", ",", "", L({"a", "", "b"})},
        {",", ",", "", L({"", ""})},
        {"", ",", "", L({""})},
        {"abc", "", "", L({})},
        {"a||b", "||", "", L({"a", "b"})},
        // A longer delimiter at the very end adds no empty value.
        {"a||b||", "||", "", L({"a", "b"})},
        {"\"a\",b,\"c,d\"", ",", "\"", L({"a", "b", "c,d"})},
        {"\"a\",b,\"c,d\"", ",", " \" ", L({"a", "b", "c,d"})},
        {"\"a,b\",", ",", "\"", L({"a,b", ""})},
        {"a,b\"c,d", ",", "\"", L({"a", "b\"c", "d"})},
        {"\"a\"b\"", ",", "\"", L({"a\"b\""})},
        {"\"a\"\"b\",c", ",", "\"", L({"a\"\"b", "c"})},
        {"\"unclosed,x", ",", "\"", L({"unclosed,x"})},
        {"'x';'y'", ";", "'", L({"x", "y"})},
        {"a,b", ",", "  ", L({"a", "b"})},
        {"", ",", "\"", L({""})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitDelimitedLine(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiter),
                                     QString::fromUtf8(c.quote)),
                  c.values)
            << c.text << " | " << c.delimiter << " | " << c.quote;
    }
    // Called directly because the table has an empty delimiter only with an empty quote, and that
    // row is answered by SplitString.
    EXPECT_EQ(SplitQuotedString("a,b", "", "\""), L({}));
}

TEST(SplitTest, FixedNumberOfValues) {
    EXPECT_EQ(SplitDelimitedLineN("a,b", ",", "", 5), L({"a", "b", "", "", ""}));
    EXPECT_EQ(SplitDelimitedLineN("a,b", ",", "", 1), L({"a"}));
    EXPECT_EQ(SplitDelimitedLineN("a,b", ",", "", 0), L({}));
    StringArray empty;
    EnsureOneElement(empty, "x");
    EXPECT_EQ(empty, L({"x"}));
    StringArray two = L({"a", "b"});
    EnsureOneElement(two, "x");
    EXPECT_EQ(two, L({"a", "b"}));
}

TEST(SplitTest, PositionsCountUtf16Units) {
    // "😀" is two UTF-16 units; the split must not cut it.
    EXPECT_EQ(SplitString(QString::fromUtf8("é😀,ü"), ","), L({"é😀", "ü"}));
    // In UTF-16 units the emoji fills 3 and 4, so the closing quote is at 5 and the next value
    // starts at 7.
    EXPECT_EQ(SplitQuotedString(QString::fromUtf8("\"ß,😀\",ж"), ",", "\""), L({"ß,😀", "ж"}));
}

TEST(DecodeDelimiterTest, NamesAndLiterals) {
    // The rows pin down details that are easily changed: "tab" in lower case is plain text, a
    // literal tab is not trimmed, and spaces after a name or a character are.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"TAB  ", "\t"}, {"tab", "tab"},    {"", " "},    {"   ", " "}, {"SPACE", " "},
        {"CR+LF", "\r\n"}, {"CR", "\r"},  {"LF", "\n"},  {";", ";"},   {"\t", "\t"},
        {"€", "€"},      {"|~", "|~"},      {"│", "│"},   {"😀 ", "😀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeDelimiter(QString::fromUtf8(c.name)), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(EscapeTest, ScriptEscapingRoundTrips) {
    // Holds every character of the escape table, a backslash followed by a plain n, and two
    // characters that must pass unescaped.
    const QString nasty = QStringLiteral("a\r\nb,c\\n\t") + QChar(u'\0') +
                          QStringLiteral("\a\b\x1b\f\v") + QString::fromUtf8("ü😀");
    const QString escaped = EscapeString(nasty);
    EXPECT_FALSE(escaped.contains(u','));
    EXPECT_FALSE(escaped.contains(u'\r'));
    EXPECT_FALSE(escaped.contains(u'\n'));
    EXPECT_EQ(UnEscapeString(escaped), nasty);
    EXPECT_EQ(EscapeString("\r\n"), "\\n\\l");
    EXPECT_EQ(EscapeString("\\n"), "\\\\n");
    EXPECT_EQ(UnEscapeString("\\\\n"), "\\n");
    EXPECT_EQ(EscapeString(""), "");
}

TEST(EscapeTest, UnEscapeRules) {
    // A lone backslash is not longer than the prefix and stays, but after another character it is
    // dropped. Of three backslashes the first two give one, and the third, ending the text, goes.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"\\x", ""},  {"a\\xb", "ab"}, {"a\\", "a"},     {"\\c", ","}, {"\\'\\\"\\?", "'\"?"},
        {"\\", "\\"}, {"ab", "ab"},    {"\\\\\\", "\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnEscapeString(QString::fromUtf8(c.text)), QString::fromUtf8(c.result)) << c.text;
    }
    // Keeping unmatched sequences, as the expression library does.
    EXPECT_EQ(UnEscapeChars("a\\xb\\", "\\", "n", "\n", false), "a\\xb\\");
    // With a two-unit prefix at 1, the letter is read at 3 and the scan goes on at 4.
    EXPECT_EQ(UnEscapeChars("a##nb", "##", "n", "\n", true), "a\nb");
}

TEST(EscapeTest, MismatchedTablesAreInvalidArguments) {
    try {
        EscapeChars("abc", "ab", "x", "\\");
        FAIL() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), "Invalid arguments");
    }
    EXPECT_THROW(UnEscapeChars("abc", "\\", "ab", "x", true), rtl::Exception);
    // Two empty tables have equal lengths, so this is no error and the text comes back as it was.
    EXPECT_EQ(EscapeChars("abc", "", "", "\\"), "abc");
    // Only characters up to code 255 can be escaped.
    EXPECT_EQ(EscapeChars(QString::fromUtf8("aжb"), QString::fromUtf8("ж"), "z", "\\"),
              QString::fromUtf8("aжb"));
}

TEST(QuoteTest, IdentifierQuotesOfTargets) {
    // For ODBC and OLE DB the server text decides, for the other kinds the kind alone, hence their
    // empty server. SQL Server therefore gets brackets through ODBC but double quotes as
    // dtSqlServer.
    const struct {
        TDataTargetType kind;
        const char* server;
        const char* open;
        const char* close;
    } cases[] = {
        {TDataTargetType::dtODBC, "Driver={Microsoft Access Driver (*.mdb)}", "[", "]"},
        {TDataTargetType::dtODBC, "Provider=Microsoft.Jet.OLEDB.4.0", "[", "]"},
        {TDataTargetType::dtOleDb, "Provider=Microsoft.ACE.OLEDB.12.0", "[", "]"},
        {TDataTargetType::dtODBC, "Driver={SQL Server}", "[", "]"},
        {TDataTargetType::dtODBC, "Driver={SQL Server Native Client 11.0}", "[", "]"},
        {TDataTargetType::dtODBC, "Driver={Oracle in OraClient}", "\"", "\""},
        {TDataTargetType::dtODBC, "Driver={MySQL ODBC 8.0}", "`", "`"},
        // Access is tested before MySQL.
        {TDataTargetType::dtODBC, "mysql-access", "[", "]"},
        {TDataTargetType::dtODBC, "PostgreSQL35W", "\"", "\""},
        {TDataTargetType::dtAccess, "", "[", "]"},
        {TDataTargetType::dtSqlServerCE, "", "[", "]"},
        {TDataTargetType::dtMySql, "", "`", "`"},
        {TDataTargetType::dtSqlServer, "", "\"", "\""},
        {TDataTargetType::dtPostgreSQL, "", "\"", "\""},
    };
    for (const auto& c : cases) {
        TWriterConnection w;
        w.ConnectionType = c.kind;
        w.ServerName = QString::fromUtf8(c.server);
        EXPECT_EQ(GetOpenQuote(w), QString::fromUtf8(c.open)) << c.server;
        EXPECT_EQ(GetCloseQuote(w), QString::fromUtf8(c.close)) << c.server;
    }
}

TEST(QuoteTest, NamesThatNeedQuotes) {
    EXPECT_EQ(AddBrackets("a"), "[a]");
    EXPECT_EQ(AddBrackets("[a]"), "[a]");
    EXPECT_EQ(AddBrackets("[a"), "[a]");
    EXPECT_EQ(AddBrackets(""), "[]");
    EXPECT_EQ(QuoteNameIfNeeded("amount"), "amount");
    EXPECT_EQ(QuoteNameIfNeeded("Amount"), "\"Amount\"");
    EXPECT_EQ(QuoteNameIfNeeded("net amount"), "\"net amount\"");
    EXPECT_EQ(QuoteNameIfNeeded(QString::fromUtf8("straße")), QString::fromUtf8("straße"));
    EXPECT_EQ(QuoteNameIfNeeded(QString::fromUtf8("Ärger")), QString::fromUtf8("\"Ärger\""));

    // Set before the loop because "SELECT" and "Order" are quoted for no other reason than this
    // list, whose letter case and outer spaces must not matter. The other four names are quoted
    // for a character they hold.
    const testing::ScopedReplacement<QStringList> words(&SetReservedWords, {"select", " ORDER "});
    for (const char* name : {"a b", "a$", "s.t", "a-b", "SELECT", "Order"}) {
        EXPECT_EQ(QuoteODBCName(name), u'"' + QString::fromUtf8(name) + u'"') << name;
    }
    EXPECT_EQ(QuoteODBCName("amount"), "amount");
}

TEST(QuoteTest, ReservedWordsComeFromAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sql_reserved_words.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SELECT\r\nfrom\r\n\r\n");
    // Closed before loading so that the buffered text is in the file when it is read.
    f.close();
    // Starting from an empty list shows that the words found below come from the file.
    const testing::ScopedReplacement<QStringList> words(&SetReservedWords, {});
    LoadReservedWords(path);
    EXPECT_TRUE(IsReservedWord("select"));
    EXPECT_TRUE(IsReservedWord("FROM"));
    EXPECT_FALSE(IsReservedWord(""));
    // A missing file must empty the list, not leave the words loaded before.
    LoadReservedWords(dir.filePath("missing.txt"));
    EXPECT_FALSE(IsReservedWord("SELECT"));
}

TEST(UniqueFieldNameTest, AppendsTheNextNumber) {
    // The third map gets no name here, and "Late" sits at index 3, outside a count of 3 but inside
    // a count of 9.
    TFieldMaps fields(4);
    fields[0].FieldName = "Name";
    fields[1].FieldName = "[Amount]";
    fields[3].FieldName = "Late";
    EXPECT_EQ(GetUniqueFieldName(fields, 3, "[Amount]"), "[Amount_4]");
    EXPECT_EQ(GetUniqueFieldName(fields, 3, "Name"), "Name_4");
    EXPECT_EQ(GetUniqueFieldName(fields, 3, "name"), "name");
    EXPECT_EQ(GetUniqueFieldName(fields, 3, "Late"), "Late");  // beyond the first three
    EXPECT_EQ(GetUniqueFieldName(fields, 9, "Late"), "Late_10");
    EXPECT_EQ(GetUniqueFieldName(fields, 0, "Name"), "Name");
    EXPECT_EQ(GetUniqueFieldName(fields, 3, ""), "");
}

TEST(TextBetweenTest, FirstCloseThenFirstOpenWithoutCase) {
    EXPECT_EQ(GetXMLTagValue("<a><Id>7</ID></a>", "id"), "7");
    EXPECT_EQ(GetXMLTagValue("<id>1</id><id>2</id>", "id"), "1");
    EXPECT_EQ(GetXMLTagValue("<x><id>in</id></x>", "x"), "<id>in</id>");
    // The first closing tag ends the value and the first opening tag begins it, so the inner
    // opening tag stays in the result.
    EXPECT_EQ(GetXMLTagValue("<x><x>a</x></x>", "x"), "<x>a");
    EXPECT_EQ(GetXMLTagValue("no tags", "id"), "");
    EXPECT_EQ(GetXMLTagValue("<id>open only", "id"), "open only");
    EXPECT_EQ(TextBetween("[", "]", QString::fromUtf8("x[é😀]y")), QString::fromUtf8("é😀"));
}

TEST(CharFilterTest, KeepAndDelete) {
    EXPECT_EQ(KeepChars("a1b2c3", "0123456789"), "123");
    EXPECT_EQ(KeepChars(QString::fromUtf8("ä😀b"), QString::fromUtf8("😀")), QString::fromUtf8("😀"));
    EXPECT_EQ(DeleteLeadingChars("000120", "0"), "120");
    // Both zeros at the end go, then the 5 stops the run, so the point is kept though it is in the
    // set.
    EXPECT_EQ(DeleteTrailingChars("120.500", "0."), "120.5");
    EXPECT_EQ(DeleteLeadingChars("xxx", "x"), "");
    EXPECT_EQ(DeleteTrailingChars("abc", ""), "abc");
}

}  // namespace
}  // namespace kestrava
