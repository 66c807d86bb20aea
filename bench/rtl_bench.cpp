// Number and date texts are written for every value of every mapped row.
#include <benchmark/benchmark.h>

#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"

namespace {

using namespace kestrava::rtl;

// The order matters: BM_FormatFloat takes only the first six, so a value inserted near the front
// changes what it measures.
const double kValues[] = {0.1, 1.0 / 3, 12345.678, 1.5e-6, 1e20, 42, 2.675, 123456789012345.6};

void BM_FloatToStr(benchmark::State& state) {
    const FormatSettings fs;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToStr(kValues[i++ % std::size(kValues)], fs));
    }
}
BENCHMARK(BM_FloatToStr);

void BM_FormatFloat(benchmark::State& state) {
    const FormatSettings fs;
    const QString picture = QStringLiteral("#,##0.00");
    std::size_t i = 0;
    for (auto _ : state) {
        // Indexes 0 to 5 only, 0.1 to 42; 2.675 and 123456789012345.6 are left to BM_FloatToStr.
        benchmark::DoNotOptimize(FormatFloat(picture, kValues[i++ % 6], fs));
    }
}
BENCHMARK(BM_FormatFloat);

void BM_StrToFloat(benchmark::State& state) {
    const FormatSettings fs;
    // Sign, decimal point and negative exponent in one text, worth -12.345678.
    const QString text = QStringLiteral("-12345.678e-3");
    for (auto _ : state) {
        benchmark::DoNotOptimize(StrToFloat(text, fs));
    }
}
BENCHMARK(BM_StrToFloat);

void BM_FormatDateTime(benchmark::State& state) {
    const FormatSettings fs;
    const QString format = QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz");
    // Encoded once, outside the loop, so only the formatting is timed.
    const TDateTime value = EncodeDateTime({2015, 12, 25}, {23, 5, 7, 9});
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatDateTime(format, value, fs));
    }
}
BENCHMARK(BM_FormatDateTime);

}  // namespace

BENCHMARK_MAIN();
