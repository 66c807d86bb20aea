// Evaluation speed of the script interpreter on the work the import engine
// gives it, with the function sets a job really calls (System, SysUtils, Math
// and the script function library, registered as at start-up): per row, run
// a field's expression, compiled once, its text written into the buffer the
// driver keeps for it. The goals: the
// typical calculated expression at 4 million evaluations per second on one
// core, RegularExpression with a constant pattern at 1 million.
#include <benchmark/benchmark.h>

#include <QStringList>

#include "core/zubfunctions/registration.h"
#include "platform/script/adapter.h"
#include "platform/script/program.h"
#include "platform/script/stdlib/standard_sets.h"

namespace {

using kestrava::script::Adapter;
using kestrava::script::Binding;
using kestrava::script::BindValue;
using kestrava::script::CompiledSource;
using kestrava::script::Program;
using kestrava::script::Routine;
using kestrava::script::TextReader;
using kestrava::script::Variant;

const Adapter& JobAdapter() {
    static Adapter* adapter = [] {
        auto* a = new Adapter;
        kestrava::script::RegisterSystemFunctions(*a);
        kestrava::script::RegisterSysUtilsFunctions(*a);
        kestrava::script::RegisterMathFunctions(*a);
        kestrava::zub::RegisterZubFunctions(*a);
        return a;
    }();
    return *adapter;
}

// GETSFF over the current row, bound to each call while a source is parsed,
// as the engine binds its functions: a literal field number to a reader of
// the row's text.
BindValue RowBinder(const QStringList& row) {
    return [&row](const QString& name, int arg_count,
                  std::span<const Variant> constants) -> Binding {
        if (arg_count != 1 || name.compare(u"GETSFF", Qt::CaseInsensitive) != 0) {
            return {};
        }
        if (constants.size() == 1 && constants[0].Type() == kestrava::script::VarType::Integer) {
            return TextReader([&row, i = constants[0].AsInt32()]() -> const QString& {
                static const QString kNone;
                return i >= 0 && i < row.size() ? row[i] : kNone;
            });
        }
        return Routine([&row](std::span<const Variant> args) {
            return Variant(row.value(args[0].ToInt32()));
        });
    };
}

const QStringList kRow{"Widget", "12.5", "  Some Text  ", "AB-1234-cd"};

void RunCached(benchmark::State& state, const QString& source) {
    Program program(JobAdapter());
    program.SetOnBindValue(RowBinder(kRow));
    const CompiledSource compiled = program.Compile(source);
    QString value;
    for (auto _ : state) {
        program.RunText(compiled, value);
        benchmark::DoNotOptimize(value.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Three calls, two concatenations, one callback value.
void BM_TypicalCalculatedExpression(benchmark::State& state) {
    RunCached(state, "UpperCase(GetSFF(0)) + '-' + LowerCase(Trim(GetSFF(2)))");
}
BENCHMARK(BM_TypicalCalculatedExpression);

// As the driver runs a job's filter: its value read as a Boolean.
void BM_Filter(benchmark::State& state) {
    Program program(JobAdapter());
    program.SetOnBindValue(RowBinder(kRow));
    const CompiledSource filter = program.Compile("GetSFF(1) > 10");
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.Run(filter).ToBool());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Filter);

void BM_RegularExpression(benchmark::State& state) {
    RunCached(state, "RegularExpression(GetSFF(3), '^[A-Z]{2}-\\d{4}-[a-z]{2}$')");
}
BENCHMARK(BM_RegularExpression);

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
    Program program(JobAdapter());
    program.SetOnBindValue(RowBinder(kRow));
    const CompiledSource fields[] = {program.Compile("UpperCase(GetSFF(0))"),
                                     program.Compile("GetSFF(1) * 2"),
                                     program.Compile("Trim(GetSFF(2))")};
    QString values[3];
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            program.RunText(fields[i], values[i]);
        }
        benchmark::DoNotOptimize(values[2].data());
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ThreeFieldsPerRow);

// For comparison: the same typical expression parsed afresh every time.
void BM_ParseAndRun(benchmark::State& state) {
    for (auto _ : state) {
        Program program(JobAdapter());
        program.SetOnBindValue(RowBinder(kRow));
        program.SetSource("UpperCase(GetSFF(0)) + '-' + LowerCase(Trim(GetSFF(2)))");
        benchmark::DoNotOptimize(program.Run());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndRun);

}  // namespace

BENCHMARK_MAIN();
