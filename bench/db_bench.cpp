// Speed of the database layer on the test servers: a cursor over a million
// rows closed after ten (the goal: well under a second), and bulk loads.
#include <benchmark/benchmark.h>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"

namespace kestrava::db {
namespace {

using testing::Backend;

std::unique_ptr<Session> openOrSkip(benchmark::State& state, Backend b) {
    const auto settings = testing::settingsFor(b);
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

// Needs the kst_million table that platform_db_tests leaves behind.
void BM_FirstTenOfAMillion(benchmark::State& state, Backend b) {
    auto session = openOrSkip(state, b);
    if (!session)
        return;
    try {
        // The SQLite and Firebird test databases live only as long as the program.
        if (b == Backend::SQLite) {
            session->execute(
                QStringLiteral("create table if not exists kst_million (id integer primary key, "
                               "pad varchar(100))"));
            session->execute(QStringLiteral(
                "insert or ignore into kst_million with recursive n(i) as (select 1 union all "
                "select i + 1 from n where i < 1000000) select i, substr(hex(zeroblob(50)), 1, "
                "100) from n"));
        } else if (b == Backend::Firebird) {
            session->execute(QStringLiteral(
                "recreate table kst_million (id integer not null primary key, pad varchar(100))"));
            session->execute(QStringLiteral(
                "execute block as declare i integer = 1; begin while (i <= 1000000) do begin "
                "insert into kst_million values (:i, rpad('', 100, 'x')); i = i + 1; end end"));
        }
        auto select = session->prepare(QStringLiteral("select id, pad from kst_million"));
        for (auto _ : state) {
            auto c = select->open();
            for (int i = 0; i < 10 && c->next(); ++i)
                benchmark::DoNotOptimize(c->text(1));
            c->close();
        }
    } catch (const Error& e) {
        state.SkipWithError(e.what());
    }
}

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
        const QString table =
            b == Backend::Firebird ? QStringLiteral("KST_BENCH") : QStringLiteral("kst_bench");
        for (auto _ : state) {
            auto loader = session->loader({}, table);
            loader->begin();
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

#define KESTRAVA_DB_BENCH(backend)                                      \
    BENCHMARK_CAPTURE(BM_FirstTenOfAMillion, backend, Backend::backend) \
        ->Unit(benchmark::kMillisecond);                                \
    BENCHMARK_CAPTURE(BM_BulkLoad, backend, Backend::backend)           \
        ->Arg(10000)                                                    \
        ->Unit(benchmark::kMillisecond)

KESTRAVA_DB_BENCH(SQLite);
KESTRAVA_DB_BENCH(PostgreSql);
KESTRAVA_DB_BENCH(MariaDb);
KESTRAVA_DB_BENCH(Firebird);

}  // namespace
}  // namespace kestrava::db

BENCHMARK_MAIN();
