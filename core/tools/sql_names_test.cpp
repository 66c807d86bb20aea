/*
 * Checks splitting, quoting and case folding on short names with known results. Each split is
 * flattened to one line of text, so a single comparison covers the number of parts, their texts
 * and their quoted flags.
 */
#include "core/tools/sql_names.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

// Marks each part q: or u: for quoted or unquoted and joins them with bars: "a".b becomes q:a|u:b.
std::string Parts(const QString& name, const QString& separator = ".") {
    QStringList out;
    for (const SqlNamePart& p : SplitSqlName(name, separator)) {
        out << (p.quoted ? "q:" : "u:") + p.text;
    }
    return out.join(u'|').toStdString();
}

TEST(SqlNames, PartsKeepWhetherTheyWereQuoted) {
    const struct {
        QString name;
        std::string parts;
    } cases[] = {
        {"t1", "u:t1"},
        {" public . T1 ", "u:public|u:T1"},
        {"\"My \"\"Big\"\" Table\"", "q:My \"Big\" Table"},
        {"`db`.`a.b`", "q:db|q:a.b"},
        {"[dbo].[Order Details]", "q:dbo|q:Order Details"},
        // A quote that does not close the part is part of the text.
        {"\"t\";DROP TABLE v;--", "u:\"t\";DROP TABLE v;--"},
        {"\"open", "u:\"open"},
        {"a.", "u:a|u:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parts(c.name), c.parts) << c.name.toStdString();
    }
}

// The umlauts must come through both folds unchanged, while the letters around them change case.
TEST(SqlNames, QuotingDoublesTheQuoteAndFoldingTouchesAsciiOnly) {
    EXPECT_EQ(QuoteSqlIdentifier("a\"b", "\""), "\"a\"\"b\"");
    EXPECT_EQ(QuoteSqlIdentifier("a]b", "["), "[a]]b]");
    EXPECT_EQ(FoldLowerAscii("MixedÄ"), "mixedÄ");
    EXPECT_EQ(FoldUpperAscii("mixedä"), "MIXEDä");
}

}  // namespace
}  // namespace kestrava
