// Stored routines on the real backends: their parameters from the catalogue,
// the call statement of each dialect, and a call per row with bound values
// that leaves its rows in a table.
#include <gtest/gtest.h>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"

namespace kestrava::db {
namespace {

using testing::Backend;

// A procedure kst_put(a integer, b text in and out where the backend has
// that, n out) and, where there are functions, kst_put_fn(a, b); both
// insert (a, b) into kst_calls.
struct Routines {
    Backend backend;
    // Run in order on every run, so each list clears or replaces what an earlier run left behind.
    // On Firebird the procedure goes first, because the table cannot be dropped while a procedure
    // depends on it.
    QStringList ddl;
    // Firebird folds unquoted names to upper case, hence KST_PUT there; the test looks the
    // procedure up by this exact spelling.
    QString procedure;  // the procedure's name as stored
    QString function;   // empty: no function
    // In on Firebird, whose procedures keep inputs and returned values in separate lists.
    ParameterMode bMode;
    // The call of kst_put with ":a" and ":b"; "%1." stands for the schema prefix.
    QString call;
    // The test replaces ":b" with NULL before comparing, since it passes a literal there.
    QString functionCall;
    QString intType;  // the type name of parameter a
};

// The calls differ mainly in the output n: PostgreSQL wants a placeholder argument (NULL), MariaDB
// a user variable to write to, and Firebird leaves outputs out of the argument list.
std::vector<Routines> routines() {
    return {
        {Backend::PostgreSql,
         {"drop table if exists kst_calls", "create table kst_calls (a integer, b varchar(20))",
          "create or replace procedure kst_put(a integer, inout b varchar, out n integer) "
          "language plpgsql as $$ begin insert into kst_calls values (a, b); n := 1; end $$",
          "create or replace function kst_put_fn(a integer, b varchar) returns integer "
          "language sql as $$ insert into kst_calls values (a, b) returning 1 $$"},
         "kst_put",
         "kst_put_fn",
         ParameterMode::InOut,
         R"(CALL %1"kst_put"(:a, :b, NULL))",
         R"(SELECT %1"kst_put_fn"(:a, :b))",
         "INTEGER"},
        {Backend::MariaDb,
         {"create or replace table kst_calls (a int, b varchar(20))",
          "drop procedure if exists kst_put",
          "create procedure kst_put(in a int, inout b varchar(20), out n int) "
          "begin insert into kst_calls values (a, b); set n = 1; end",
          "drop function if exists kst_put_fn",
          "create function kst_put_fn(a int, b varchar(20)) returns int "
          "begin insert into kst_calls values (a, b); return 1; end"},
         "kst_put",
         "kst_put_fn",
         ParameterMode::InOut,
         "CALL %1`kst_put`(:a, :b, @kestrava_out3)",
         "SELECT %1`kst_put_fn`(:a, :b)",
         "INT"},
        {Backend::Firebird,
         {"execute block as begin if (exists(select 1 from rdb$procedures where "
          "rdb$procedure_name = 'KST_PUT')) then execute statement 'drop procedure kst_put'; end",
          "recreate table kst_calls (a integer, b varchar(20))",
          "create procedure kst_put (a integer, b varchar(20)) returns (n integer) as "
          "begin insert into kst_calls values (:a, :b); n = 1; end"},
         "KST_PUT",
         {},
         ParameterMode::In,
         R"(EXECUTE PROCEDURE "KST_PUT"(:a, :b))",
         {},
         "INTEGER"},
    };
}

class ProcedureTest : public ::testing::TestWithParam<Routines> {};

// The steps build on each other: the DDL creates the routines, the signature read from the
// catalogue feeds the call text, and the calls fill the table that is read back at the end.
TEST_P(ProcedureTest, ParametersCallTextAndCalls) {
    const Routines& r = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, r.backend);
    auto session = Session::open(settings);
    for (const QString& sql : r.ddl)
        session->execute(sql);

    const ProcedureSignature p = session->procedure({}, r.procedure);
    EXPECT_EQ(p.name, r.procedure);
    EXPECT_FALSE(p.function);
    // Firebird's returned n counts as a parameter too, so the total is three everywhere. This is
    // an ASSERT because the loop below indexes the list.
    ASSERT_EQ(p.parameters.size(), 3u);
    const struct {
        const char* name;
        ParameterMode mode;
        QString type;
    } expected[] = {{"a", ParameterMode::In, r.intType},
                    {"b", r.bMode, "VARCHAR"},
                    {"n", ParameterMode::Out, r.intType}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ParameterInfo& a = p.parameters[size_t(i)];
        // Lower-cased because Firebird stores the names as A, B and N.
        EXPECT_EQ(a.name.toLower(), expected[i].name);
        // Positions start at 1 and run on through the outputs, so n is 3 even where it is declared
        // in a separate list.
        EXPECT_EQ(a.position, i + 1);
        EXPECT_EQ(a.mode, expected[i].mode);
        // PostgreSQL writes the long form of the type.
        const QString type = r.backend == Backend::PostgreSql && i == 1
                                 ? QStringLiteral("CHARACTER VARYING")
                                 : expected[i].type;
        EXPECT_EQ(a.typeName, type);
    }
    // The length is reported apart from the type name: varchar(20) gives VARCHAR and 20.
    // PostgreSQL keeps no length for routine parameters.
    if (r.backend == Backend::MariaDb) {
        EXPECT_EQ(p.parameters[1].length, 20);
    }

    // Taken from the schema the lookup reported, so the expected text does not depend on where the
    // test database puts its objects. The function's call below uses the same prefix.
    const QString prefix =
        p.schema.isEmpty() ? QString() : session->quoteIdentifier(p.schema) + QLatin1Char('.');
    // Only two arguments for three parameters: procedureCall itself supplies whatever the dialect
    // needs for the output n.
    const QString call = session->procedureCall(p, {":a", ":b"});
    // Copied first, because replace() changes the string in place and r is const.
    EXPECT_EQ(call, QString(r.call).replace("%1", prefix));
    auto st = session->prepare(call);
    // One prepared statement runs twice with new values, giving (1, Zoë 1) and (2, Zoë 2); the ë
    // also checks that non-ASCII text survives the round trip.
    for (int row = 1; row <= 2; ++row) {
        st->bind(QStringLiteral("a"), Value::integer(row));
        st->bind(QStringLiteral("b"), Value::text(QStringLiteral("Zoë %1").arg(row)));
        st->execute();
    }
    if (!r.function.isEmpty()) {
        const ProcedureSignature f = session->procedure({}, r.function);
        EXPECT_TRUE(f.function);
        ASSERT_EQ(f.parameters.size(), 2u);
        EXPECT_EQ(f.parameters[1].mode, ParameterMode::In);
        // Arguments go into the call as SQL text, so a literal can stand beside a placeholder;
        // only a is left to bind.
        const QString fcall = session->procedureCall(f, {":a", "NULL"});
        EXPECT_EQ(fcall, QString(r.functionCall).replace("%1", prefix).replace(":b", "NULL"));
        auto fst = session->prepare(fcall);
        fst->bind(QStringLiteral("a"), Value::integer(3));
        fst->execute();
    }
    // The session stays usable after the calls.
    auto select = session->prepare(QStringLiteral("select a, b from kst_calls order by a"));
    auto c = select->open();
    QStringList rows;
    // A null is written as <null> so that it cannot pass for an empty string.
    while (c->next())
        rows << c->text(0) + QLatin1Char('|') +
                    (c->isNull(1) ? QStringLiteral("<null>") : c->text(1));
    // The third row comes from the function call, so backends without a function end with two.
    EXPECT_EQ(rows.join(QLatin1Char('\n')),
              r.function.isEmpty() ? "1|Zoë 1\n2|Zoë 2" : "1|Zoë 1\n2|Zoë 2\n3|<null>");

    // The lookup must throw an Error naming the routine rather than return an empty signature.
    try {
        session->procedure({}, QStringLiteral("kst_no_such_routine"));
        ADD_FAILURE() << "described a missing routine";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("kst_no_such_routine")))
            << e.message().toStdString();
    }
}

// The backend name becomes the test's suffix, and gtest needs suffixes to be unique, so routines()
// can hold one entry per backend.
INSTANTIATE_TEST_SUITE_P(Backends, ProcedureTest, ::testing::ValuesIn(routines()),
                         [](const auto& info) { return testing::backendName(info.param.backend); });

// SQLite has no entry in routines(); here the lookup must fail with a message about the backend,
// whatever name is asked for.
TEST(SqliteProcedures, AreRefused) {
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::SQLite);
    auto session = Session::open(settings);
    try {
        session->procedure({}, QStringLiteral("anything"));
        ADD_FAILURE() << "SQLite described a procedure";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "SQLite databases have no stored procedures");
    }
}

}  // namespace
}  // namespace kestrava::db
