// Script function library: digest throughput (the CRCs should run near memory
// speed, one table lookup per byte) and the per-row cost of library calls in
// a cached expression.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "core/zubfunctions/checksums.h"
#include "core/zubfunctions/registration.h"
#include "platform/script/program.h"

namespace {

using kestrava::zub::DigestKind;

void BM_Digest(benchmark::State& state) {
    const auto kind = static_cast<DigestKind>(state.range(0));
    const QByteArray data(1 << 20, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(kestrava::zub::DigestOf(kind, data));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Digest)->DenseRange(0, static_cast<int>(DigestKind::kWhirlpool));

void BM_Expression(benchmark::State& state, const char* source) {
    kestrava::script::Adapter adapter;
    kestrava::zub::RegisterZubFunctions(adapter);
    kestrava::script::Program program(adapter);
    program.SetSource(QString::fromUtf8(source));
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.Run());
    }
}
BENCHMARK_CAPTURE(BM_Expression, IncDateS,
                  "IncDateS('31/01/2020 10:00', 'DD/MM/YYYY HH:NN', 'MONTH', 1)");
BENCHMARK_CAPTURE(BM_Expression, MD5, "MD5('some key value 12345', 0)");
BENCHMARK_CAPTURE(BM_Expression, RegularExpression,
                  "RegularExpression('ab-1234-cd', '^[a-z]{2}-\\d{4}-[a-z]{2}$')");

}  // namespace

BENCHMARK_MAIN();
