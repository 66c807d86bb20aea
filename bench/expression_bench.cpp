// The per-row cost of a job's filter and calculated fields as the import
// driver pays it: the expressions rewritten to source-field calls, run
// through the job's expression context (with every function set registered
// as at start-up) over a row like the load benchmark's file, one after the
// other for every row.
#include <benchmark/benchmark.h>

#include <QStringList>

#include "engine/driver/engine_startup.h"
#include "engine/expressions/expression_context.h"
#include "engine/expressions/source_names.h"

namespace {

using kestrava::TExpressionContext;
using kestrava::TFieldMaps;

TFieldMaps Row() {
    const char* const names[] = {"ID",         "QTY",      "PRICE", "RATE", "ORDER_DATE",
                                 "SHIPPED_AT", "CUSTOMER", "CITY",  "NOTE", "CODE"};
    const char* const values[] = {"1",
                                  "140778",
                                  "602202.17",
                                  "-8.3786",
                                  "2002-10-02",
                                  "2013-06-26 16:13:06",
                                  "Smith, John 795",
                                  "São Paulo",
                                  " emoji 🚚 on the way, ok ",
                                  "HDVUBB"};
    TFieldMaps row;
    for (int i = 0; i < 10; ++i) {
        row.push_back({QString::fromUtf8(names[i]), QString::fromUtf8(values[i])});
    }
    return row;
}

QString Rewritten(const TFieldMaps& row, const char* expression) {
    QStringList names;
    for (const auto& f : row) {
        names << f.FieldName;
    }
    return kestrava::RewriteSourceNames(QString::fromUtf8(expression), names);
}

// As the driver compiles a job's expressions once, at its start.
kestrava::script::CompiledSource Compiled(TExpressionContext& context, const TFieldMaps& row,
                                          const char* expression) {
    return context.Program().Compile(Rewritten(row, expression));
}

struct Job {
    Job() {
        kestrava::InitializeImportEngine();
        for (int i = 0; i < TExpressionContext::SystemParameterNames().size(); ++i) {
            params << QString();
        }
        context.SetSourceFields(&row);
        context.SetParameters(&params);
    }
    TFieldMaps row = Row();
    QStringList params;
    TExpressionContext context;
    QString value;  // a calculated field's result, as the driver keeps it
};

// The load benchmark's mapping job: one filter and two calculated fields.
void BM_FilterAndTwoCalculations(benchmark::State& state) {
    Job job;
    const auto filter = Compiled(job.context, job.row, "Length(CODE) = 6");
    const auto city = Compiled(job.context, job.row, "UpperCase(CITY)");
    const auto note = Compiled(job.context, job.row, "Trim(NOTE) + ' ' + CODE");
    for (auto _ : state) {
        benchmark::DoNotOptimize(job.context.EvaluateFilter(filter));
        job.context.Evaluate(city, job.value);
        job.context.Evaluate(note, job.value);
        benchmark::DoNotOptimize(job.value.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterAndTwoCalculations);

// One expression at a time, to see where a row's cost goes.
void BM_Expression(benchmark::State& state, const char* expression) {
    Job job;
    const auto source = Compiled(job.context, job.row, expression);
    for (auto _ : state) {
        job.context.Evaluate(source, job.value);
        benchmark::DoNotOptimize(job.value.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Expression, SourceField, "CODE");
BENCHMARK_CAPTURE(BM_Expression, Filter, "Length(CODE) = 6");
BENCHMARK_CAPTURE(BM_Expression, UpperCase, "UpperCase(CITY)");
BENCHMARK_CAPTURE(BM_Expression, Concatenation, "Trim(NOTE) + ' ' + CODE");
BENCHMARK_CAPTURE(BM_Expression, Arithmetic, "QTY * 2 + 1");
BENCHMARK_CAPTURE(BM_Expression, RegularExpression, "RegularExpression(CODE, '^[A-Z]{6}$')");

// A filter as the driver runs it, for its truth.
void BM_Filter(benchmark::State& state, const char* expression) {
    Job job;
    const auto source = Compiled(job.context, job.row, expression);
    for (auto _ : state) {
        benchmark::DoNotOptimize(job.context.EvaluateFilter(source));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Filter, Length, "Length(CODE) = 6");
BENCHMARK_CAPTURE(BM_Filter, Texts, "(CITY = 'Oslo') or (CODE <> 'HDVUBB')");

// A job that stores a new variable in every row, its name taken from the
// row: the cost of the whole job of range(0) rows, from an empty store.
void BM_NewVariableEveryRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Job job;
        const auto source = job.context.Program().Compile(
            QStringLiteral("GetSFF(0) + SetVariable(GetSFF(1), 'x')"));
        state.ResumeTiming();
        for (int i = 0; i < rows; ++i) {
            job.row[1].Value = QString::number(i);
            job.context.Evaluate(source, job.value);
        }
        benchmark::DoNotOptimize(job.context.Variables().GetValueOf(QStringLiteral("0")));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_NewVariableEveryRow)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
