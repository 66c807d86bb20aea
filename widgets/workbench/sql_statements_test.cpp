/*
 * Pins down the text functions of the SQL workbench with tables of input and expected output, so a
 * new rule is usually covered by adding a row rather than a test. The functions take strings and
 * return values without shared state, which lets the tests run in any order and without a
 * database. Each loop streams its input, offset or expected text into the failure message, because
 * the line number alone would not tell which row failed.
 */
#include "widgets/workbench/sql_statements.h"

#include <gtest/gtest.h>

namespace kestrava::shell {
namespace {

using Kind = TDataSourceType;

struct TemplateCase {
    Kind kind;
    const char* table;
    int records;
    bool loadAll;
    const char* expected;
};

// The Oracle rows keep the rowid column even with 0 records or loadAll, while for SQL Server
// either of these drops the bound: 1000 with loadAll true gives a plain "select * from dbo.T".
// ODBC and OLE DB rows ask for 5 records and still get an unbounded select, as no limiting syntax
// is assumed for them.
TEST(SqlStatementsTest, SelectTemplatePerKind) {
    const TemplateCase cases[] = {
        {Kind::dsSqlServer, "dbo.T", 1000, false, "select top 1000 dbo.T.* from dbo.T"},
        {Kind::dsSqlServer, "dbo.T", 1000, true, "select * from dbo.T"},
        {Kind::dsSqlServer, "dbo.T", 0, false, "select * from dbo.T"},
        {Kind::dsOracle, "SCOTT.EMP", 1000, false, "select rowid,SCOTT.EMP.* from SCOTT.EMP"},
        {Kind::dsOracle, "SCOTT.EMP", 0, true, "select rowid,SCOTT.EMP.* from SCOTT.EMP"},
        {Kind::dsMySql, "`t`", 50, false, "select * from `t` limit 0,50"},
        {Kind::dsSqLite, "\"a b\"", 10, false, "select * from \"a b\" limit 0,10"},
        {Kind::dsPostgreSQL, "public.\"Mixed\"", 1000, false,
         "select * from public.\"Mixed\" limit 1000"},
        {Kind::dsInterbase, "T", 5, false, "select first 5 T.* from T"},
        {Kind::dsODBC, "T", 5, false, "select * from T"},
        {Kind::dsOleDb, "T", 5, false, "select * from T"},
    };
    for (const TemplateCase& c : cases)
        EXPECT_EQ(SelectTemplate(c.kind, QString::fromUtf8(c.table), c.records, c.loadAll),
                  QString::fromUtf8(c.expected))
            << c.expected;
}

// What decides is whether a quote comes before the first "--". In "select '--x' from t -- note" it
// does, so even the real trailing comment stays; in "select 1 -- it's a note" the quote comes
// later and the line is cut. The blank before the dashes survives the cut, hence the expected
// "select 1 ".
TEST(SqlStatementsTest, LineCommentStripping) {
    const std::pair<const char*, const char*> cases[] = {
        {"select 1 -- a note", "select 1 "},
        {"   -- only a comment", ""},
        {"--", ""},
        {"select 1", "select 1"},
        {"select '--x' from t -- note", "select '--x' from t -- note"},
        {"select 1 -- it's a note", "select 1 "},
        {"select 'a' from t", "select 'a' from t"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(StripLineComment(QString::fromUtf8(line)), QString::fromUtf8(expected)) << line;
}

// Only the first word counts, after blanks and line breaks and in any case: "insert into t select
// * from u" contains a select but is still executed, not opened. Empty text opens nothing.
TEST(SqlStatementsTest, ResultStatementsAreSelectWithAndHandler) {
    const std::pair<const char*, bool> cases[] = {
        {"select 1", true},
        {"  SELECT * from t", true},
        {"with x as (select 1) select * from x", true},
        {"\n\t  WiTh r as (select 1) select * from r", true},
        {"handler t read first", true},
        {"update t set a = 1", false},
        {"insert into t select * from u", false},
        {"", false},
    };
    for (const auto& [sql, opens] : cases)
        EXPECT_EQ(OpensResult(QString::fromUtf8(sql)), opens) << sql;
}

// `expected` holds what is left after trimming and dropping empty pieces, so it can be shorter
// than the delimiters suggest: "a;b;;c;" has four of them but yields three statements.
struct SplitCase {
    const char* script;
    const char* delimiter;
    QStringList expected;
};

// The caret's statement: the one it is in, the next after a delimiter, the
// last after them all.
TEST(SqlStatementsTest, TheCaretsStatement) {
    // Offsets in this script: "from a" ends at 15, GO covers 16 and 17, its line break is 18 and
    // the second select starts at 19. A caret at 16, right before GO, therefore still belongs to
    // the first statement, and 18 already belongs to the second.
    const QString script = QStringLiteral("select 1\nfrom a\nGO\nselect 2\n\n");
    const struct {
        qsizetype offset;
        const char* expected;
    } cases[] = {
        {0, "select 1\nfrom a"},  {12, "select 1\nfrom a"}, {16, "select 1\nfrom a"},
        {18, "select 2"},          {20, "select 2"},          {script.size(), "select 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatementAt(script, QStringLiteral("GO"), c.offset), QString::fromUtf8(c.expected))
            << c.offset;
    // Blank text holds no statement, so there is no last one to fall back on and the result is
    // empty.
    EXPECT_EQ(StatementAt(QStringLiteral("\n  \n"), QStringLiteral("GO"), 2), QString());
    // With an inline delimiter the caret at 2 stands just past the semicolon, so the statement
    // after it is taken.
    EXPECT_EQ(StatementAt(QStringLiteral("a;b"), QStringLiteral(";"), 2), QStringLiteral("b"));
}

// The rows come in pairs of risk: a delimiter that must split and a lookalike that must not. The
// slash in "1/2" is not alone on its line, "$1" is a parameter and must not open a dollar quote
// that would swallow the next semicolon, and a literal may run over several lines with a GO line
// inside it.
TEST(SqlStatementsTest, ScriptSplitsAtTheDelimiterOutsideQuotesAndComments) {
    const SplitCase cases[] = {
        {"A\nGO\nB", "GO", {"A", "B"}},
        {"A\n  go  \nB\nGO\n", "GO", {"A", "B"}},
        {"A\nGO\nGO\nB", "GO", {"A", "B"}},
        {"select 'GO' from t\nGO\nselect 1 as go", "GO", {"select 'GO' from t", "select 1 as go"}},
        {"A GO B", "GO", {"A GO B"}},
        {"/*\nGO\n*/ A\nGO\nB", "GO", {"/*\nGO\n*/ A", "B"}},
        {"begin x := 1/2; end;\n/\nB", "/", {"begin x := 1/2; end;", "B"}},
        {"a;b;;c;", ";", {"a", "b", "c"}},
        {"insert into t values ('x;y');select \"a;b\" from `c;d`",
         ";",
         {"insert into t values ('x;y')", "select \"a;b\" from `c;d`"}},
        {"select 1 -- first; still\n;select 2", ";", {"select 1 -- first; still", "select 2"}},
        {"select 'it''s; fine';x", ";", {"select 'it''s; fine'", "x"}},
        {"create function f() returns int as $$ begin return 1; end; $$ language plpgsql;select 1",
         ";",
         {"create function f() returns int as $$ begin return 1; end; $$ language plpgsql",
          "select 1"}},
        {"select $1; select 2", ";", {"select $1", "select 2"}},
        {"select [a;b] from t; x", ";", {"select [a;b] from t", "x"}},
        {"a\nGO\nb", "", {"a\nGO\nb"}},
        {"select 'open\nGO\nstill open'", "GO", {"select 'open\nGO\nstill open'"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitScript(QString::fromUtf8(c.script), QString::fromUtf8(c.delimiter)),
                  c.expected)
            << c.script;
}

// An empty expected table means the statement must be refused. A subquery in the where clause is
// accepted, since the rows still come from one table, whereas a column alias is refused because
// the result's field name would no longer be the table's column name.
TEST(SqlStatementsTest, OnlyPlainSelectsOfOneTableAreWrittenBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"select * from T", "T"},
        {"select top 1000 dbo.T.* from dbo.T", "dbo.T"},
        {"select first 5 T.* from T", "T"},
        {"SELECT id, \"Name\", `x y` FROM public.\"Mixed Case\" where id > 3 order by 1",
         "public.\"Mixed Case\""},
        {"select * from \"a b\" limit 0,1000", "\"a b\""},
        {"select * from t where a in (select a from u)", "t"},
        {"select rowid,SCOTT.EMP.* from SCOTT.EMP", "SCOTT.EMP"},
        {"select count(*) as rec_count from t", ""},
        {"select a as b from t", ""},
        {"select a b from t", ""},
        {"select distinct a from t", ""},
        {"select * from t, u", ""},
        {"select * from t x", ""},
        {"select * from t join u on t.a = u.a", ""},
        {"select a from t group by a", ""},
        {"select * from t union select * from u", ""},
        {"select 1", ""},
        {"with x as (select * from t) select * from x", ""},
        {"select * from t; delete from t", ""},
    };
    for (const auto& [sql, table] : cases) {
        const TPlainSelect p = AnalysePlainSelect(QString::fromUtf8(sql));
        EXPECT_EQ(p.Table, QString::fromUtf8(table)) << sql;
        // Exactly one of Table and Reason may be filled, so a caller can test either one.
        EXPECT_EQ(p.Reason.isEmpty(), !p.Table.isEmpty()) << sql;
    }
}

}  // namespace
}  // namespace kestrava::shell
