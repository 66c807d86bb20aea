// Reading a result through TODBCReader in block mode (500 rows per fetch)
// against row mode, on an SQLite file reached through the private ODBC
// configuration of scripts/services.d/50-odbc (its environment must be set).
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
    for (auto _ : state) {
        TODBCReader reader;
        reader.SetConnection(connection);
        reader.SetStatement("SELECT * FROM t");
        if (!reader.Prepare()) {
            state.SkipWithError("prepare failed");
            return;
        }
        TTrValues row(reader.FieldDescs().size());
        int rows = 0;
        while (reader.ReadRecord(row)) {
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadResult)->ArgName("block")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
