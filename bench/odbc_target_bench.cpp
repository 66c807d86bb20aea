// Rows written by the ODBC target (TODBCImporterDM::LoadData) into an SQLite
// file through the SQLite ODBC driver of scripts/services.d/50-odbc (its
// environment must be set): one typed row of the load benchmark per
// iteration, in the job's one transaction.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "dbclients/odbc/odbc_calls.h"
#include "engine/targets/target_modules.h"

namespace kestrava {
namespace {

// A connection string to a new file holding the load benchmark's table.
QString Database(const QTemporaryDir& folder) {
    // An empty string stands for each failure here: no driver in the environment, no usable
    // folder, a connection that did not open or a CREATE TABLE that failed. BM_InsertRow tests for
    // that alone and skips.
    const QString driver = qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_DRIVER");
    if (driver.isEmpty() || !folder.isValid()) {
        return {};
    }
    const QString text = "DRIVER={" + driver + "};Database=" + folder.filePath("t.sqlite");
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    QString error;
    // The && keeps CREATE TABLE from running on a statement that was never opened. The frees below
    // run on both outcomes, which is why the three handles start as null.
    bool ok = OpenODBCStatement(text, {}, {}, {}, env, dbc, stmt, error) &&
              ODBCSucceeded(ODBC().SQLExecDirectW(
                  stmt,
                  ODBCText("CREATE TABLE t (id BIGINT, qty INTEGER, price NUMERIC(12,2), "
                           "order_date DATE, shipped_at TIMESTAMP, customer VARCHAR(100), "
                           "note VARCHAR(200))"),
                  SQL_NTS));
    FreeODBCStatement(stmt);
    FreeODBCHandles(env, dbc);
    return ok ? text : QString();
}

void BM_InsertRow(benchmark::State& state) {
    // Must come before Database, which already calls through ODBC(); each way out of this function
    // pairs it with UnloadODBC.
    LoadODBC();
    QTemporaryDir folder;
    const QString database = Database(folder);
    if (database.isEmpty()) {
        state.SkipWithError("no ODBC test configuration");
        UnloadODBC();
        return;
    }
    std::unique_ptr<TImporterDM> module = TTargetModules::Create(TDataTargetType::dtODBC);
    TWriterConnection c;
    c.ServerName = database;
    c.TransformationType = TTransformationType::ttADD;
    module->SetConnection(c);
    TZUBFieldDefs fields = module->GetFieldsForTable("t");
    // Matched to the fields by position, so the order is that of the columns in CREATE TABLE:
    // texts[2], "1234.5", goes to price.
    const QStringList texts = {"1",
                               "7",
                               "1234.5",
                               "2024-02-29",
                               "2024-02-29",
                               "Zoë Ltd",
                               "a note of some length, as in the file"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i].MappingType = TFieldMapingType::fmtMappedTo;
        fields[i].StrValue = texts[qsizetype(i)];
        fields[i].TimeStampValue = {2024, 2, 29, 7, 5, 9, 123};
    }
    module->SetFieldsList(fields, "t");
    QString error;
    if (!module->StartLoad({}, error)) {
        state.SkipWithError(error.toStdString().c_str());
        UnloadODBC();
        return;
    }
    // The same row goes in each time; the table has no key, so the repeated id 1 is accepted.
    // StartLoad and FinishLoad stay outside the timed loop.
    for (auto _ : state) {
        benchmark::DoNotOptimize(module->LoadData());
    }
    module->FinishLoad(error);
    state.SetItemsProcessed(state.iterations());
    UnloadODBC();
}
BENCHMARK(BM_InsertRow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
