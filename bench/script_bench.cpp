// Evaluation speed of the script interpreter on the work the import engine
// gives it: per row, set a field's expression as the source (a cache hit)
// and run it. The goal for the typical calculated expression is at least one
// million evaluations per second on one core.
#include <benchmark/benchmark.h>

#include <QStringList>

#include "platform/script/adapter.h"
#include "platform/script/program.h"

namespace {

using kestrava::script::Adapter;
using kestrava::script::GetValue;
using kestrava::script::Program;
using kestrava::script::Variant;

const Adapter& BenchAdapter() {
    static Adapter* adapter = [] {
        auto* a = new Adapter;
        a->AddFunction("SysUtils", "Trim", 1, [](std::span<const Variant> args) {
            return Variant(args[0].ToText().trimmed());
        });
        a->AddFunction("ZUB", "UpperCase", 1, [](std::span<const Variant> args) {
            return Variant(args[0].ToText().toUpper());
        });
        a->AddFunction("ZUB", "LowerCase", 1, [](std::span<const Variant> args) {
            return Variant(args[0].ToText().toLower());
        });
        return a;
    }();
    return *adapter;
}

// The engine's callback: GETSFF over the current row.
GetValue RowCallback(const QStringList& row) {
    return [&row](const QString& name, std::span<const Variant> args, Variant& value) {
        if (args.size() == 1 && name.compare(u"GETSFF", Qt::CaseInsensitive) == 0) {
            value = row.value(args[0].ToInt32());
            return true;
        }
        return false;
    };
}

void RunCached(benchmark::State& state, const QString& source) {
    const QStringList row{"Widget", "12.5", "  Some Text  "};
    Program program(BenchAdapter());
    program.SetOnGetValue(RowCallback(row));
    program.SetSource(source);
    program.Run();
    for (auto _ : state) {
        program.SetSource(source);
        benchmark::DoNotOptimize(program.Run());
    }
    state.SetItemsProcessed(state.iterations());
}

// Three calls, two concatenations, one callback value.
void BM_TypicalCalculatedExpression(benchmark::State& state) {
    RunCached(state, "UpperCase(GetSFF(0)) + '-' + LowerCase(Trim('  Some Text  '))");
}
BENCHMARK(BM_TypicalCalculatedExpression);

void BM_Filter(benchmark::State& state) {
    RunCached(state, "GetSFF(1) > 10");
}
BENCHMARK(BM_Filter);

void BM_Program(benchmark::State& state) {
    RunCached(state,
              "var i: integer; s: string;\n"
              "begin\n"
              "  for i := 1 to 3 do s := s + Trim(GetSFF(2));\n"
              "  if s <> '' then Result := UpperCase(s) else Result := Null;\n"
              "end;");
}
BENCHMARK(BM_Program);

// The engine alternates between the expressions of a row's fields.
void BM_ThreeFieldsPerRow(benchmark::State& state) {
    const QStringList row{"Widget", "12.5", "  Some Text  "};
    const QString sources[] = {"UpperCase(GetSFF(0))", "GetSFF(1) * 2", "Trim(GetSFF(2))"};
    Program program(BenchAdapter());
    program.SetOnGetValue(RowCallback(row));
    for (auto _ : state) {
        for (const QString& source : sources) {
            program.SetSource(source);
            benchmark::DoNotOptimize(program.Run());
        }
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ThreeFieldsPerRow);

// For comparison: the same typical expression parsed afresh every time.
void BM_ParseAndRun(benchmark::State& state) {
    const QStringList row{"Widget", "12.5", "  Some Text  "};
    for (auto _ : state) {
        Program program(BenchAdapter());
        program.SetOnGetValue(RowCallback(row));
        program.SetSource("UpperCase(GetSFF(0)) + '-' + LowerCase(Trim('  Some Text  '))");
        benchmark::DoNotOptimize(program.Run());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndRun);

}  // namespace

BENCHMARK_MAIN();
