// Speed of the database layer on the test servers: a cursor over a million
// rows closed after ten (the goal: well under a second), bulk loads, and
// prepared inserts of a typed row; and, without a server, the writing of a
// row's parameter texts.
#include <benchmark/benchmark.h>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"

namespace kestrava::db {
namespace {

using testing::Backend;

// Gives null once the state is marked as skipped, whether the settings are missing or the open
// fails. A caller must therefore return at once on null, before it touches the session or enters
// its timing loop.
std::unique_ptr<Session> openOrSkip(benchmark::State& state, Backend b) {
    const auto settings = testing::sharedSettingsFor(b);
    if (!settings) {
        state.SkipWithError("test server variables not set");
        return nullptr;
    }
    try {
        return Session::open(*settings);
    } catch (const Error& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// The table is kept on the servers between runs: filling it is the slow part.
void BM_FirstTenOfAMillion(benchmark::State& state, Backend b) {
    auto session = openOrSkip(state, b);
    if (!session)
        return;
    try {
        // On MariaDB the catalogue spans every database of the server.
        TableQuery own;
        if (b == Backend::MariaDb)
            own.schema = testing::sharedSettingsFor(b)->database;
        bool present = false;
        // The comparison ignores case because Firebird folds an unquoted name to upper case, so
        // the table created below as kst_million is listed there as KST_MILLION.
        for (const auto& t : session->tables(own))
            present =
                present || t.name.compare(QLatin1String("kst_million"), Qt::CaseInsensitive) == 0;
        // A table that exists but does not hold exactly 1000000 rows, say after a fill that broke
        // off, counts as absent and is built again. The statement and its cursor end with this
        // block, so neither is still open when the table is dropped.
        if (present) {
            auto count = session->prepare(QStringLiteral("select count(*) from kst_million"));
            auto c = count->open();
            present = c->next() && c->text(0) == QLatin1String("1000000");
        }
        // Firebird's recreate drops an existing table and creates the new one in a single
        // statement; the other servers need the two steps below.
        if (!present && b == Backend::Firebird) {
            session->execute(QStringLiteral(
                "recreate table kst_million (id integer not null primary key, pad varchar(100))"));
        } else if (!present) {
            session->execute(QStringLiteral("drop table if exists kst_million"));
            session->execute(QStringLiteral(
                "create table kst_million (id integer not null primary key, pad varchar(100))"));
        }
        if (!present) {
            switch (b) {
                case Backend::SQLite:
                    // The recursion adds i + 1 only while i is below 1000000, so the last number
                    // is 1000000 itself. The 50 zero bytes become 100 hex digits, which fills pad
                    // to its full width.
                    session->execute(QStringLiteral(
                        "insert into kst_million with recursive n(i) as (select 1 union all "
                        "select i + 1 from n where i < 1000000) select i, "
                        "substr(hex(zeroblob(50)), 1, 100) from n"));
                    break;
                case Backend::PostgreSql:
                    session->execute(
                        QStringLiteral("insert into kst_million select g, repeat('x', 100) from "
                                       "generate_series(1, 1000000) g"));
                    break;
                case Backend::MariaDb:
                    // seq_1_to_1000000 is a virtual table of MariaDB's Sequence engine; its name
                    // sets the range, both ends included.
                    session->execute(
                        QStringLiteral("insert into kst_million select seq, repeat('x', 100) from "
                                       "seq_1_to_1000000"));
                    break;
                case Backend::Firebird:
                    // The loop runs inside the server as one statement, which saves a million
                    // round trips. Padding the empty text to 100 gives the same row width as on
                    // the other servers.
                    session->execute(QStringLiteral(
                        "execute block as declare i integer = 1; begin while (i <= 1000000) do "
                        "begin insert into kst_million values (:i, rpad('', 100, 'x')); "
                        "i = i + 1; end end"));
                    break;
            }
        }
        // Prepared once outside the loop, so an iteration measures opening, ten fetches and
        // closing, but not the preparation.
        auto select = session->prepare(QStringLiteral("select id, pad from kst_million"));
        for (auto _ : state) {
            auto c = select->open();
            // The count is tested before next(), so the eleventh row is never asked for.
            for (int i = 0; i < 10 && c->next(); ++i)
                benchmark::DoNotOptimize(c->text(1));
            // Closing belongs to the measured time: what it costs to abandon the other 999990 rows
            // is the point of this benchmark.
            c->close();
        }
    } catch (const Error& e) {
        state.SkipWithError(e.what());
    }
}

// The table is made anew once, before the timing, and each iteration then loads the ids 1 to rows
// again. The id column has no key here, so the repeated ids cannot collide.
void BM_BulkLoad(benchmark::State& state, Backend b) {
    auto session = openOrSkip(state, b);
    if (!session)
        return;
    const int rows = int(state.range(0));
    try {
        session->execute(
            b == Backend::Firebird
                ? QStringLiteral("recreate table kst_bench (id integer, name varchar(40))")
                : QStringLiteral("drop table if exists kst_bench"));
        if (b != Backend::Firebird)
            session->execute(
                QStringLiteral("create table kst_bench (id integer, name varchar(40))"));
        // The loader takes the table as a name and not inside an SQL text, so Firebird's gets the
        // upper-case form under which the unquoted name was stored.
        const QString table =
            b == Backend::Firebird ? QStringLiteral("KST_BENCH") : QStringLiteral("kst_bench");
        for (auto _ : state) {
            auto loader = session->loader({}, table);
            loader->begin();
            // Columns are numbered from 0 but rows from 1, so the first value goes to column 0 of
            // row 1.
            for (int r = 1; r <= rows; ++r) {
                loader->put(0, r, Value::integer(r));
                loader->put(1, r, Value::text(QStringLiteral("name %1").arg(r)));
            }
            loader->finish();
        }
        state.SetItemsProcessed(state.iterations() * rows);
    } catch (const Error& e) {
        state.SkipWithError(e.what());
    }
}

// A row of the load benchmark's columns as the database-layer target binds
// it: whole numbers, exact decimals, a date, a time stamp and texts.
std::vector<Value> typicalRow(qint64 id) {
    // The order must match the columns of kst_bind, since BM_PreparedInsert binds by position: the
    // third value, 785348.88, lands in price numeric(12,2) and the fourth, 52.6907, in rate
    // numeric(10,4).
    return {Value::integer(id),
            Value::integer(-125626),
            Value::decimal(QStringLiteral("785348.88")),
            Value::decimal(QStringLiteral("52.6907")),
            Value::date(QDate(2016, 7, 20)),
            Value::dateTime(QDate(2008, 3, 20), QTime(13, 45, 32)),
            Value::text(QStringLiteral("Øster, Åse 267")),
            Value::text(QStringLiteral("Oslo")),
            Value::text(QStringLiteral("emoji 🚚 on the way, ok")),
            Value::text(QStringLiteral("DZLXET"))};
}

void BM_RowText(benchmark::State& state) {
    const auto row = typicalRow(1);
    QByteArray out;
    for (auto _ : state) {
        // The buffer is emptied first because each value is appended to it; otherwise the text
        // would grow with every iteration.
        out.resize(0);
        for (const Value& v : row)
            v.appendTo(out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts values, not rows: ten for each iteration.
    state.SetItemsProcessed(state.iterations() * qint64(row.size()));
}
BENCHMARK(BM_RowText);

// One prepared insert per row, inside one transaction that is rolled back.
void BM_PreparedInsert(benchmark::State& state, Backend b) {
    auto session = openOrSkip(state, b);
    if (!session)
        return;
    // MariaDB's timestamp is converted through the session's time zone, while its datetime keeps
    // the value as given.
    const QString stamp =
        b == Backend::MariaDb ? QStringLiteral("datetime") : QStringLiteral("timestamp");
    const QString columns =
        QStringLiteral(
            "(id bigint, qty integer, price numeric(12,2), rate numeric(10,4), "
            "order_date date, shipped_at %1, customer varchar(100), city varchar(50), "
            "note varchar(200), code varchar(10))")
            .arg(stamp);
    try {
        if (b == Backend::Firebird) {
            session->execute(QStringLiteral("recreate table kst_bind ") + columns);
        } else {
            session->execute(QStringLiteral("drop table if exists kst_bind"));
            session->execute(QStringLiteral("create table kst_bind ") + columns);
        }
        auto insert = session->prepare(QStringLiteral(
            "insert into kst_bind values (:c0, :c1, :c2, :c3, :c4, :c5, :c6, :c7, :c8, :c9)"));
        std::vector<Value> row = typicalRow(0);
        qint64 id = 0;
        // One transaction spans all iterations, so no insert pays for a commit of its own.
        session->begin();
        for (auto _ : state) {
            // The id is raised before use, so the inserted ids start at 1 and the 0 from
            // typicalRow(0) is never sent. The other nine values stay the same but are bound again
            // each time, as part of the measured cost.
            row[0] = Value::integer(++id);
            for (size_t i = 0; i < row.size(); ++i)
                insert->bind(int(i), row[i]);
            insert->execute();
        }
        session->rollback();
        state.SetItemsProcessed(state.iterations());
    } catch (const Error& e) {
        state.SkipWithError(e.what());
    }
}

// The argument serves both as the benchmark's name and as the enumerator after Backend::, so it
// must be spelled exactly like one. The last registration has no semicolon; the line that uses the
// macro supplies it.
#define KESTRAVA_DB_BENCH(backend)                                      \
    BENCHMARK_CAPTURE(BM_FirstTenOfAMillion, backend, Backend::backend) \
        ->Unit(benchmark::kMillisecond);                                \
    BENCHMARK_CAPTURE(BM_BulkLoad, backend, Backend::backend)           \
        ->Arg(10000)                                                    \
        ->Unit(benchmark::kMillisecond);                                \
    BENCHMARK_CAPTURE(BM_PreparedInsert, backend, Backend::backend)->Unit(benchmark::kMicrosecond)

KESTRAVA_DB_BENCH(SQLite);
KESTRAVA_DB_BENCH(PostgreSql);
KESTRAVA_DB_BENCH(MariaDb);
KESTRAVA_DB_BENCH(Firebird);

}  // namespace
}  // namespace kestrava::db

BENCHMARK_MAIN();
