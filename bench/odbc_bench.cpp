// Reading a result through TODBCReader. BM_ReadResult: block mode (500 rows
// per fetch) against row mode on an SQLite file reached through the private
// ODBC configuration of scripts/services.d/50-odbc (its environment must be
// set). BM_ReadSource: any data source, to set beside odbc_fetch_floor on the
// same select, named by the environment:
//     KESTRAVA_ODBC_BENCH_SOURCE     data source name or DRIVER= text
//     KESTRAVA_ODBC_BENCH_STATEMENT  the select
//     KESTRAVA_ODBC_BENCH_USER, KESTRAVA_ODBC_BENCH_PASSWORD  (optional)
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "dbclients/odbc/odbc_calls.h"
#include "reader/sources/database/odbc_reader.h"

namespace kestrava {
namespace {

constexpr int kRows = 20000;

QString Database() {
    static QTemporaryDir folder;
    static const QString connectionString = [] {
        const QString driver = qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DRIVER");
        if (driver.isEmpty() || !folder.isValid()) {
            return QString();
        }
        const QString text = "DRIVER={" + driver + "};Database=" + folder.filePath("b.sqlite");
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        QString error;
        bool ok = OpenODBCStatement(text, {}, {}, {}, env, dbc, stmt, error);
        for (const QString& sql :
             {QString("CREATE TABLE t (id INTEGER, name VARCHAR(40), amount DOUBLE, "
                      "stamp TIMESTAMP)"),
              QString("INSERT INTO t WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                      "FROM s WHERE n < %1) SELECT n, 'name ' || n, n * 1.5, "
                      "'2024-02-29 07:05:09.123' FROM s")
                  .arg(kRows)}) {
            ok = ok && ODBCSucceeded(ODBC().SQLExecDirectW(stmt, ODBCText(sql), SQL_NTS));
            ODBC().SQLFreeStmt(stmt, SQL_CLOSE);
        }
        FreeODBCStatement(stmt);
        FreeODBCHandles(env, dbc);
        return ok ? text : QString();
    }();
    return connectionString;
}

// Reads the whole result of `statement` once per iteration; the rows read.
std::int64_t ReadAll(benchmark::State& state, const TReaderConnection& connection,
                     const QString& statement) {
    std::int64_t rows = 0;
    for (auto _ : state) {
        TODBCReader reader;
        reader.SetConnection(connection);
        reader.SetStatement(statement);
        if (!reader.Prepare()) {
            state.SkipWithError("prepare failed");
            return rows;
        }
        TTrValues row(reader.FieldDescs().size());
        while (reader.ReadRecord(row)) {
            ++rows;
        }
        benchmark::DoNotOptimize(row.data());
    }
    return rows;
}

void BM_ReadResult(benchmark::State& state) {
    const QString database = Database();
    if (database.isEmpty()) {
        state.SkipWithError("no ODBC test configuration");
        return;
    }
    TReaderConnection connection;
    connection.ConnectionType = TDataSourceType::dsODBC;
    connection.Server = database;
    connection.DisableBulkFetch = state.range(0) == 0;
    state.SetItemsProcessed(ReadAll(state, connection, "SELECT * FROM t"));
}
BENCHMARK(BM_ReadResult)->ArgName("block")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReadSource(benchmark::State& state) {
    const QString source = qEnvironmentVariable("KESTRAVA_ODBC_BENCH_SOURCE");
    const QString statement = qEnvironmentVariable("KESTRAVA_ODBC_BENCH_STATEMENT");
    if (source.isEmpty() || statement.isEmpty()) {
        state.SkipWithError("KESTRAVA_ODBC_BENCH_SOURCE and _STATEMENT name no select");
        return;
    }
    TReaderConnection connection;
    connection.ConnectionType = TDataSourceType::dsODBC;
    connection.Server = source;
    connection.UserName = qEnvironmentVariable("KESTRAVA_ODBC_BENCH_USER");
    connection.Password = qEnvironmentVariable("KESTRAVA_ODBC_BENCH_PASSWORD");
    state.SetItemsProcessed(ReadAll(state, connection, statement));
}
BENCHMARK(BM_ReadSource)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
