/*
 * Checks the pure text helpers behind the database backends, with no server or session involved.
 * The marker cases run through one parameterised body that hands SQL to parseMarkers and compares
 * the rewritten text, the names and the slot list. The remaining two tests cover scaled integers
 * printed as decimals, and declared column types split into name and sizes and then mapped to a
 * field class.
 */
#include <gtest/gtest.h>

#include "platform/db/backend.h"

namespace kestrava::db::detail {
namespace {

struct MarkerCase {
    const char* sql;
    Placeholder style;
    // True when a backslash inside a quoted string escapes the next character: in 'a\' :no' the
    // second quote then does not end the string, so :no stays text.
    bool backslashes;
    const char* text;
    // Distinct names in order of first appearance, in the spelling met first; names differing only
    // in case are one, so :id and :ID give just "id".
    QStringList names;
    // For each ? in the text, the index of its name in names. Expected empty for the numbered
    // styles, where $1 or ?1 already says which parameter is meant.
    std::vector<int> slotNames;
};

class MarkersTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkersTest, RewritesOnlyRealMarkers) {
    const MarkerCase& k = GetParam();
    const ParsedSql p = parseMarkers(QString::fromUtf8(k.sql), k.style, k.backslashes);
    EXPECT_EQ(p.text, QString::fromUtf8(k.text));
    EXPECT_EQ(p.names, k.names);
    EXPECT_EQ(p.slotNames, k.slotNames);
}

// Colons in quotes, comments and dollar-quoted bodies must survive untouched, as must a :: cast
// and the slice a[1:2]. Skipped ones use up no number: after :a and :b in dollar quotes, :c still
// becomes $1. An unterminated string runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkersTest,
    ::testing::Values(MarkerCase{"insert into t values (:F1, :f2)",
                                 Placeholder::Question,
                                 false,
                                 "insert into t values (?, ?)",
                                 {"F1", "f2"},
                                 {0, 1}},
                      // One name twice: one parameter, bound into both places.
                      MarkerCase{"where a = :id or b = :ID",
                                 Placeholder::Question,
                                 false,
                                 "where a = ? or b = ?",
                                 {"id"},
                                 {0, 0}},
                      MarkerCase{"where a = :id or b = :id",
                                 Placeholder::DollarNumber,
                                 false,
                                 "where a = $1 or b = $1",
                                 {"id"},
                                 {}},
                      MarkerCase{"select ':x', \":y\", `:z` from t -- :c\n/* :d */ where a = :e",
                                 Placeholder::QuestionNumber,
                                 false,
                                 "select ':x', \":y\", `:z` from t -- :c\n/* :d */ where a = ?1",
                                 {"e"},
                                 {}},
                      MarkerCase{"select 'it''s :no', :yes",
                                 Placeholder::Question,
                                 false,
                                 "select 'it''s :no', ?",
                                 {"yes"},
                                 {0}},
                      MarkerCase{"select 'a\\' :no', :yes",
                                 Placeholder::Question,
                                 true,
                                 "select 'a\\' :no', ?",
                                 {"yes"},
                                 {0}},
                      MarkerCase{"select x::text, a[1:2], '10:30' from t",
                                 Placeholder::DollarNumber,
                                 false,
                                 "select x::text, a[1:2], '10:30' from t",
                                 {},
                                 {}},
                      MarkerCase{"do $fn$ begin :a; end $fn$; select $$:b$$, :c",
                                 Placeholder::DollarNumber,
                                 false,
                                 "do $fn$ begin :a; end $fn$; select $$:b$$, $1",
                                 {"c"},
                                 {}},
                      MarkerCase{"select 'unterminated :x",
                                 Placeholder::Question,
                                 false,
                                 "select 'unterminated :x",
                                 {},
                                 {}}));

// The scale counts digits after the point, and zeros fill up to it: -1 at scale 6 gives -0.000001,
// sign kept. The smallest qint64 is included because its magnitude does not fit in a qint64, so
// plain negation would overflow.
TEST(ScaledIntegerText, KeepsEveryDigit) {
    const std::pair<std::pair<qint64, int>, const char*> cases[] = {
        {{1234567, 3}, "1234.567"},
        {{-1, 6}, "-0.000001"},
        {{5, 0}, "5"},
        {{0, 2}, "0.00"},
        {{std::numeric_limits<qint64>::min(), 4}, "-922337203685477.5808"},
        {{std::numeric_limits<qint64>::max(), 18}, "9.223372036854775807"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(scaledIntegerText(in.first, in.second), QLatin1String(out)) << out;
}

TEST(DeclaredType, SplitsNameAndSizes) {
    QString name;
    int a = -1, b = -1;
    splitDeclaredType(QStringLiteral("numeric( 20 , 6 )"), &name, &a, &b);
    EXPECT_EQ(name, QStringLiteral("NUMERIC"));
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 6);
    // Reuses a, still 20 from the call before, so the 0 expected below proves that a missing size
    // is written as zero and not left alone.
    splitDeclaredType(QStringLiteral("unsigned big int"), &name, &a, &b);
    EXPECT_EQ(name, QStringLiteral("UNSIGNED BIG INT"));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(fieldClassFromTypeName(QStringLiteral("VARCHAR(10)"), true), FieldClass::WideString);
    // Without a length varchar counts as unbounded text and becomes a memo, while a length keeps
    // it a string; the flag picks the wide variant.
    EXPECT_EQ(fieldClassFromTypeName(QStringLiteral("varchar"), false), FieldClass::Memo);
    EXPECT_EQ(fieldClassFromTypeName(QStringLiteral("CHAR(3)"), false), FieldClass::String);
    EXPECT_EQ(fieldClassFromTypeName(QStringLiteral("DATETIME"), false), FieldClass::DateTime);
    EXPECT_EQ(fieldClassFromTypeName(QString(), false), FieldClass::Blob);
}

}  // namespace
}  // namespace kestrava::db::detail
