/*
 * Checks that a connection leads to the right dialect, that a dialect code leads to the right
 * provider and quoting, and that SELECT text survives being parsed and written again. The text
 * tests share one path: Parse turns SQL into a TQuery, GenerateSql writes it for a provider and a
 * set of layout options, and the result is compared as text or parsed again and compared as a
 * query. CompactOptions gives many of them a flat one-line baseline on which they switch single
 * options. Most cases sit in tables, so a new one is usually one more row.
 */
#include <gtest/gtest.h>

#include "widgets/querybuilder/query_generator.h"
#include "widgets/querybuilder/query_parser.h"
#include "widgets/querybuilder/syntax_providers.h"

namespace kestrava::shell {
namespace {

using K = TSyntaxProviderKind;
using Status = TQueryParseResult::TStatus;

// The kind alone settles the rows with an empty string, except dsODBC: that kind goes through the
// connection string and gets 4 because no provider is found in it.
TEST(QueryBuilderProviders, MetadataProviderAndDialectFromTheConnection) {
    using D = TDataSourceType;
    using M = TMetadataProviderKind;
    struct Case {
        D kind;
        const char* oleDb;
        M metadata;
        int dialect;
        bool quoteAll;
    };
    // The rows with a string exercise both passes over it. In the Excel row the Jet provider first
    // gives 75, then the word Excel in the extended properties turns that into 0 and also sets
    // quoteAll. The ACE row matches no provider name and stays at 4 until Access=1 makes it 75,
    // and the FoxPro row goes from 4 to 0 in the same way.
    const Case cases[] = {
        {D::dsOracle, "", M::mpOracle, 53, false},
        {D::dsMySql, "", M::mpPlatformDb, 23, false},
        {D::dsPostgreSQL, "", M::mpPlatformDb, 30, false},
        {D::dsInterbase, "", M::mpPlatformDb, 90, false},
        {D::dsSqLite, "", M::mpPlatformDb, 40, false},
        {D::dsSqlServerCE, "", M::mpPlatformDb, 40, false},
        {D::dsBDE, "", M::mpBDE, 4, false},
        {D::dsSqlServer, "Provider=SQLOLEDB.1;Data Source=db1;Initial Catalog=sales", M::mpOLEDB,
         12, false},
        {D::dsSqlServer, "Provider=SQLNCLI10;Data Source=db1", M::mpOLEDB, 12, false},
        {D::dsAccess, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/shop.mdb", M::mpOLEDB, 75,
         false},
        {D::dsExcel,
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/book.xls;Extended Properties=\"Excel "
         "8.0;HDR=Yes\"",
         M::mpOLEDB, 0, true},
        {D::dsOleDb, "Provider=OraOLEDB.Oracle;Data Source=orcl", M::mpOLEDB, 53, false},
        {D::dsOleDb, "Provider=MySQLProv;Location=db", M::mpOLEDB, 23, false},
        {D::dsOleDb,
         "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.accdb;Persist Security "
         "Info=False;Access=1",
         M::mpOLEDB, 75, false},
        {D::dsDbf, "Provider=VFPOLEDB.1;Data Source=/data;Extended Properties=FoxPro", M::mpOLEDB,
         0, false},
        {D::dsODBC, "Provider=MSDASQL.1;DSN=inventory", M::mpOLEDB, 4, false},
        {D::dsODBC, "", M::mpOLEDB, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oleDb);
        const TQueryBuilderProviderChoice choice =
            QueryBuilderProviderFor(c.kind, QString::fromUtf8(c.oleDb));
        EXPECT_EQ(choice.Metadata, c.metadata);
        EXPECT_EQ(choice.Dialect, c.dialect);
        EXPECT_EQ(choice.QuoteAllIdentifiers, c.quoteAll);
    }
}

// Ties the order of the version enums to the order of the version name lists, because the enum
// value is used as the list index. Code 62 gives index 2, which must read Informix 10; moving an
// entry on one side only makes a row fail.
TEST(QueryBuilderProviders, DialectCodesNameAProviderAndItsVersion) {
    struct Case {
        int code;
        K kind;
        QString version;  // the version box item, empty for kinds without one
    };
    // 2, -5 and 999 have no case of their own and fall back to Universal, as 4 does. The Access
    // codes do not follow number order: 70 and 72 are Jet 3, while 71 and 73 to 75 are Jet 4.
    const Case cases[] = {
        {0, K::spAnsi92, {}},
        {1, K::spAnsi89, {}},
        {3, K::spAnsi2003, {}},
        {4, K::spUniversal, {}},
        {2, K::spUniversal, {}},
        {-5, K::spUniversal, {}},
        {999, K::spUniversal, {}},
        {10, K::spMSSQL, "SQL Server 7"},
        {11, K::spMSSQL, "SQL Server 2000"},
        {12, K::spMSSQL, "SQL Server 2005"},
        {20, K::spMySQL, "3.0.0"},
        {21, K::spMySQL, "4.0.0"},
        {22, K::spMySQL, "4.1.0"},
        {23, K::spMySQL, "5.0.0"},
        {30, K::spPostgreSQL, {}},
        {40, K::spSQLite, {}},
        {50, K::spOracle, "Oracle 7"},
        {53, K::spOracle, "Oracle 10"},
        {60, K::spInformix, "Informix 8"},
        {62, K::spInformix, "Informix 10"},
        {70, K::spAccess, "MS Jet 3"},
        {72, K::spAccess, "MS Jet 3"},
        {71, K::spAccess, "MS Jet 4"},
        {73, K::spAccess, "MS Jet 4"},
        {74, K::spAccess, "MS Jet 4"},
        {75, K::spAccess, "MS Jet 4"},
        {90, K::spInterbase, {}},
        {100, K::spSybase, "ASA"},
        {101, K::spSybase, "ASE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TSyntaxProvider p = SyntaxProviderOfDialect(c.code);
        EXPECT_EQ(p.Kind, c.kind);
        // Stays empty for the kinds the switch does not name, which is what the rows with {}
        // expect.
        QString version;
        switch (p.Kind) {
            case K::spMSSQL:
                version = MSSQLVersionNames().at(int(p.MSVersion));
                break;
            case K::spMySQL:
                version = p.MySQLVersion;
                break;
            case K::spOracle:
                version = OracleVersionNames().at(int(p.OracleVersion));
                break;
            case K::spInformix:
                version = InformixVersionNames().at(int(p.InformixVersion));
                break;
            case K::spAccess:
                version = AccessVersionNames().at(int(p.AccessVersion));
                break;
            case K::spSybase:
                version = SybaseVersionNames().at(int(p.SybaseVersion));
                break;
            default:
                break;
        }
        EXPECT_EQ(version, c.version);
    }
    // 15 is the first index past the end and -1 the last before the start, so both edges of the
    // range check are covered. Index 8 pins the place of Firebird in the enum.
    EXPECT_EQ(SyntaxProviderNames().size(), 15);
    EXPECT_EQ(SyntaxProviderName(K::spDB2), "DB2");
    EXPECT_EQ(SyntaxProviderKindAt(15), K::spUniversal);
    EXPECT_EQ(SyntaxProviderKindAt(-1), K::spUniversal);
    EXPECT_EQ(SyntaxProviderKindAt(8), K::spFirebird);
}

TEST(QueryBuilderProviders, QuotesIdentifiersByTheDialectsRules) {
    struct Case {
        K kind;
        const char* name;
        bool all;
        const char* quoted;
    };
    // Sheet1$ fits the plain pattern, so only the all flag puts brackets on it. Orders stays bare
    // because reserved words are compared whole, while select and order are quoted despite their
    // lower case. 1st is quoted for its leading digit. A closing quote inside a name is doubled,
    // so a]b becomes [a]]b].
    const Case cases[] = {
        {K::spMSSQL, "Orders", false, "Orders"},
        {K::spMSSQL, "Order Details", false, "[Order Details]"},
        {K::spAccess, "Sheet1$", true, "[Sheet1$]"},
        {K::spAccess, "a]b", true, "[a]]b]"},
        {K::spMySQL, "select", false, "`select`"},
        {K::spPostgreSQL, "order", false, "\"order\""},
        {K::spPostgreSQL, "say \"hi\"", false, "\"say \"\"hi\"\"\""},
        {K::spOracle, "1st", false, "\"1st\""},
        {K::spSQLite, "customer_id", false, "customer_id"},
    };
    for (const Case& c : cases) {
        TSyntaxProvider p;
        p.Kind = c.kind;
        EXPECT_EQ(p.QuoteIdentifier(QString::fromUtf8(c.name), c.all), QString::fromUtf8(c.quoted))
            << c.name;
    }
    // Code 22 starts at 4.1.0. The padded text is trimmed before it is stored, and the refused
    // "five" must leave 5.1.30 standing rather than clear it or bring back 4.1.0.
    TSyntaxProvider my = SyntaxProviderOfDialect(22);
    EXPECT_TRUE(my.SetMySQLVersion(" 5.1.30 "));
    EXPECT_EQ(my.MySQLVersion, "5.1.30");
    EXPECT_FALSE(my.SetMySQLVersion("five"));
    EXPECT_EQ(my.MySQLVersion, "5.1.30");
}

// Parses text that is expected to be valid and reports the SQL with the parser's message when it
// is not. It uses EXPECT because the ASSERT macros return without a value and cannot stand in a
// function that returns a TQuery. After a failure the calling test goes on with whatever query the
// result holds.
TQuery Parse(const QString& sql) {
    const TQueryParseResult r = ParseSelectQuery(sql);
    EXPECT_EQ(r.Status, Status::Parsed) << sql.toStdString() << ": " << r.ErrorText.toStdString();
    return r.Query;
}

// Gives all three statement layouts the same flat form and turns word wrap off, so a whole
// statement comes out on one line.
TSQLGeneratorOptions CompactOptions() {
    TSQLGeneratorOptions o;
    // The thirteen values are positional, so a field added to or moved within TStatementLayout
    // changes what they mean here and in the round-trip test below.
    TStatementLayout flat{false, false, 0, 0, false, false, false, 0, 0, false, 0, 0, false};
    o.MainQuery = o.Subqueries = o.DerivedQueries = flat;
    o.RightMargin = 0;
    return o;
}

// The input keywords are lower case and the text has no line breaks, so the capitals and the
// layout in the expected text come from the generator alone. By default it breaks after AND and
// OR, and a further criterion inside a bracket starts two columns to the right of that bracket.
TEST(QueryBuilderText, TwoTableJoinUnderTheDefaultLayout) {
    const TQuery q = Parse(
        "select c.name, o.total as Amount from customers c inner join orders o "
        "on o.customer_id = c.id where o.total > 10 and (c.city = 'Lyon' or c.city = 'Nice') "
        "order by o.total desc");
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(40), TSQLGeneratorOptions{}),
              "SELECT\n"
              "  c.name,\n"
              "  o.total AS Amount\n"
              "FROM\n"
              "  customers c\n"
              "  INNER JOIN orders o ON o.customer_id = c.id\n"
              "WHERE\n"
              "  o.total > 10 AND\n"
              "  (c.city = 'Lyon' OR\n"
              "    c.city = 'Nice')\n"
              "ORDER BY\n"
              "  o.total DESC");
    // Same query object, other options: only the white space may differ from the text above.
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(40), CompactOptions()),
              "SELECT c.name, o.total AS Amount FROM customers c INNER JOIN orders o ON "
              "o.customer_id = c.id "
              "WHERE o.total > 10 AND (c.city = 'Lyon' OR c.city = 'Nice') ORDER BY o.total DESC");
}

TEST(QueryBuilderText, EachLayoutGovernsItsOwnStatements) {
    const TQuery q = Parse(
        "SELECT d.n, (SELECT max(x) FROM t2 WHERE t2.k = d.k) AS m FROM "
        "(SELECT k, count(*) AS n FROM t1 GROUP BY k) d");
    // Subqueries governs the SELECT in the column list and DerivedQueries the one in FROM. The
    // main query stays flat, so a line break in the wrong place shows that a layout reached the
    // wrong statement. The indent of 6 applies from the second line of the derived table on, since
    // its SELECT directly follows the bracket.
    TSQLGeneratorOptions o = CompactOptions();
    o.Subqueries.MainPartNewLine = true;
    o.Subqueries.PartIndent = 4;
    o.DerivedQueries.MainPartNewLine = true;
    o.DerivedQueries.GlobalIndent = 6;
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(30), o).toStdString(),
              "SELECT d.n, (SELECT max(x)\n"
              "FROM t2\n"
              "WHERE t2.k = d.k) AS m FROM (SELECT k, count(*) AS n\n"
              "      FROM t1\n"
              "      GROUP BY k) d");
    o.MainQuery.GlobalIndent = 3;
    o.MainQuery.MainPartNewLine = true;
    // With 2 the text breaks after each top-level AND but keeps the bracketed OR on one line. The
    // nested layouts changed above are still in o and have no effect here, because this query has
    // no nested SELECT.
    o.MainQuery.WhereNewLine = 2;
    const TQuery w = Parse("SELECT a FROM t WHERE a = 1 AND (b = 2 OR c = 3) AND d = 4");
    EXPECT_EQ(GenerateSql(w, SyntaxProviderOfDialect(30), o).toStdString(),
              "   SELECT a\n"
              "   FROM t\n"
              "   WHERE a = 1 AND\n"
              "   (b = 2 OR c = 3) AND\n"
              "   d = 4");
}

// The generated text reads back into the same query under every layout.
TEST(QueryBuilderText, GeneratedTextParsesBackIntoTheSameQuery) {
    // Brackets, back quotes and double quotes all appear, since ParseSelectQuery takes no dialect
    // and must read every style. Other rows cover a doubled quote in a literal, two levels of
    // derived tables, a union with ordering by position, row limits, CASE, and a closing
    // semicolon.
    const char* const statements[] = {
        "select * from t",
        "SELECT DISTINCT a.x, b.y yy, a.x + b.y AS \"Sum\" FROM a LEFT JOIN b ON a.id = b.id AND "
        "b.kind = 'it''s' "
        "RIGHT OUTER JOIN c ON c.id = a.id CROSS JOIN d WHERE a.x BETWEEN 1 AND 5 OR NOT (a.y IS "
        "NULL AND b.y < 3)",
        "SELECT [Order Details].qty, `weird col` FROM [Order Details], `tbl` x WHERE [Order "
        "Details].qty IN (1, 2, 3)",
        "SELECT city, count(*) AS n FROM customers GROUP BY city, region HAVING count(*) > 1 AND "
        "max(age) < 90",
        "SELECT a FROM t1 UNION ALL SELECT b FROM t2 UNION SELECT c FROM t3 ORDER BY 1 DESC, 2",
        "SELECT s.k FROM (SELECT k FROM (SELECT k FROM base) inner1) s WHERE s.k IN (SELECT k FROM "
        "other WHERE z = 1)",
        "SELECT TOP 5 name FROM people ORDER BY name",
        "SELECT name FROM people LIMIT 7",
        "SELECT x FROM sch.tbl AS t WHERE t.x = CASE WHEN t.y > 0 THEN 1 ELSE 0 END",
        "SELECT count(DISTINCT x), substr(name, 1, 3) FROM t WHERE name LIKE 'a%' AND EXISTS "
        "(SELECT 1 FROM u WHERE u.n = t.name);",
    };
    // Index 0 keeps the default options, 1 is flat, and 2 mixes line breaks, indents and a narrow
    // margin of 30.
    std::vector<TSQLGeneratorOptions> options(3);
    options[1] = CompactOptions();
    options[2].MainQuery = {true, false, 5, 2, false, true, false, 2, 3, true, 1, 4, true};
    options[2].Subqueries = {true, true, 1, 1, true, true, true, 3, 1, true, 3, 1, true};
    options[2].DerivedQueries = options[2].Subqueries;
    options[2].RightMargin = 30;
    // Whatever brackets these two switches add or drop, the text must still parse to an equal
    // query, so the parser may not keep redundant ones as a difference.
    options[2].ParenthesizeANDGroups = false;
    options[2].ParenthesizeSingleCriterion = true;
    // Together these codes reach all three quote pairs and all four row-limit styles: 12 and 75
    // write TOP, 23, 30 and 40 write LIMIT, 90 writes FIRST, and 4 and 53 write FETCH FIRST.
    const int dialects[] = {4, 12, 23, 30, 40, 53, 75, 90};
    for (const char* statement : statements) {
        const TQuery q = Parse(QString::fromUtf8(statement));
        for (int dialect : dialects) {
            for (size_t k = 0; k < options.size(); ++k) {
                const QString text = GenerateSql(q, SyntaxProviderOfDialect(dialect), options[k]);
                // Parse reports a failure at its own line, so the trace is what shows which
                // generated text was being read.
                SCOPED_TRACE(text.toStdString());
                const TQuery back = Parse(text);
                // Queries are compared, not texts, because layout and quoting differ between the
                // runs. Ten statements, eight dialects and three option sets make 240 round trips.
                EXPECT_TRUE(back == q) << statement << " dialect " << dialect << " options " << k;
            }
        }
    }
}

TEST(QueryBuilderText, RowLimitIsWrittenTheDialectsWay) {
    const TQuery q = Parse("SELECT FIRST 3 a FROM t");
    // An ASSERT, because every text below depends on the limit having been read from FIRST 3.
    ASSERT_EQ(q.RowLimit, 3);
    const TSQLGeneratorOptions o = CompactOptions();
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(12), o), "SELECT TOP 3 a FROM t");
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(75), o), "SELECT TOP 3 a FROM t");
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(30), o), "SELECT a FROM t LIMIT 3");
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(23), o), "SELECT a FROM t LIMIT 3");
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(90), o), "SELECT FIRST 3 a FROM t");
    // Code 3 is ANSI SQL/2003, which RowLimitStyle does not list, so it gets the default form.
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(3), o),
              "SELECT a FROM t FETCH FIRST 3 ROWS ONLY");
}

// Sheet1$ would pass as a plain name, so its quotes come from QuoteAllIdentifiers alone. Dialect 0
// quotes with double quotes, yet [My Sheet$] keeps the brackets it was entered with, and the names
// inside column expressions such as a.x stay as written.
TEST(QueryBuilderText, ExcelConnectionsQuoteEveryName) {
    TSQLGeneratorOptions o = CompactOptions();
    o.QuoteAllIdentifiers = true;
    const TQuery q = Parse("SELECT a.x FROM Sheet1$ a INNER JOIN [My Sheet$] b ON a.x = b.x");
    EXPECT_EQ(GenerateSql(q, SyntaxProviderOfDialect(0), o),
              "SELECT a.x FROM \"Sheet1$\" \"a\" INNER JOIN [My Sheet$] \"b\" ON a.x = b.x");
}

TEST(QueryBuilderText, WordWrapKeepsLinesInsideTheMarginAndQuotesWhole) {
    const TQuery q = Parse(
        "SELECT alpha_column, beta_column, gamma_column, delta_column, 'a long text literal "
        "that stays whole' AS t, epsilon FROM some_table WHERE alpha_column = 1");
    TSQLGeneratorOptions o = CompactOptions();
    o.RightMargin = 40;
    const QString text = GenerateSql(q, SyntaxProviderOfDialect(4), o);
    for (const QString& line : text.split(u'\n')) {
        // Lines holding a quote are exempt from the margin. The literal takes 38 characters with
        // its quotes, and 44 once " AS t," follows it, so keeping it whole can push a line past
        // 40.
        if (!line.contains(u'\'')) {
            EXPECT_LE(line.size(), 40) << line.toStdString();
        }
    }
    EXPECT_TRUE(text.contains("'a long text literal that stays whole'"));
    // A wrap may fall only where white space is allowed, or the text would no longer give the same
    // query.
    EXPECT_TRUE(Parse(text) == q);
    // A margin of 0 means no wrapping at all, not a margin of zero columns.
    o.RightMargin = 0;
    EXPECT_FALSE(GenerateSql(q, SyntaxProviderOfDialect(4), o).contains(u'\n'));
}

TEST(QueryBuilderText, OtherStatementsAndFaultsAreReported) {
    EXPECT_EQ(ParseSelectQuery("  ").Status, Status::Empty);
    EXPECT_EQ(ParseSelectQuery("update t set a = 1").Status, Status::NotSelect);
    // The comment has to be skipped before the first word is judged, or its text would decide the
    // status.
    EXPECT_EQ(ParseSelectQuery("-- note\nDELETE FROM t").Status, Status::NotSelect);
    struct Case {
        const char* sql;
        int position;
    };
    // Positions are zero-based offsets of the token at fault, or the length of the text when
    // something is missing at its end. "SELECT a FROM" is 13 long and fails at 13. In "t x y" the
    // x is taken as the alias, so the fault is y at 18. An unclosed literal is reported at its
    // opening quote, at 7, and a derived table without an alias just after its bracket, at 31.
    const Case faults[] = {
        {"SELECT a FROM", 13},
        {"SELECT a, FROM t", 10},
        {"SELECT a FROM t WHERE", 21},
        {"SELECT a FROM t WHERE x = 1 AND", 31},
        {"SELECT a FROM t x y", 18},
        {"SELECT a FROM t JOIN u", 22},
        {"SELECT a FROM (SELECT b FROM c)", 31},
        {"SELECT 'open FROM t", 7},
        {"SELECT a FROM t ORDER BY", 24},
    };
    for (const Case& f : faults) {
        const TQueryParseResult r = ParseSelectQuery(QString::fromUtf8(f.sql));
        EXPECT_EQ(r.Status, Status::Error) << f.sql;
        EXPECT_EQ(r.ErrorPosition, f.position) << f.sql << ": " << r.ErrorText.toStdString();
        EXPECT_FALSE(r.ErrorText.isEmpty());
    }
}

}  // namespace
}  // namespace kestrava::shell
