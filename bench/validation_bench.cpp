// The per-value work of a loaded row: each mapped field's check and, for a
// date field, the reading of its text under its mask. Values are written
// into the field row after row, as the job driver does, so a check that
// allocates per value shows here.
#include <benchmark/benchmark.h>

#include <QString>
#include <vector>

#include "core/tools/date_mask.h"
#include "core/tools/text_buffer.h"
#include "engine/validation/field_validation.h"

namespace {

using namespace kestrava;

TZUBFieldDef Field(const char* dataType, TZubFieldType type) {
    TZUBFieldDef f;
    f.FieldName = QStringLiteral("F");
    f.DataType = QString::fromLatin1(dataType);
    f.ValFieldType = type;
    f.MappingType = TFieldMapingType::fmtMappedTo;
    return f;
}

void Check(benchmark::State& state, TZUBFieldDef f, const std::vector<QString>& values) {
    std::int64_t recNo = 0;
    TFieldValidation v(nullptr, recNo);
    const TValidateField check = v.Choose(f);
    std::size_t i = 0;
    for (auto _ : state) {
        CopyText(f.StrValue, values[i++ % values.size()]);
        benchmark::DoNotOptimize(check(f));
    }
}

void BM_Decimal(benchmark::State& state) {
    TZUBFieldDef f = Field("NUMERIC", TZubFieldType::dftFloat);
    f.Precision = 30;
    f.Scale = 10;
    Check(state, f, {"12.50", "785348.88", "-0.0015", "123456789012345.67", "7"});
}
BENCHMARK(BM_Decimal);

void BM_Integer(benchmark::State& state) {
    Check(state, Field("INTEGER", TZubFieldType::dftInteger), {"1", "-42", "10643", "2147483647"});
}
BENCHMARK(BM_Integer);

void BM_Text(benchmark::State& state) {
    TZUBFieldDef f = Field("VARCHAR", TZubFieldType::dftString);
    f.Length = 20;
    Check(state, f, {"Ann", "Bo, Jr", "Zo\u00eb \U0001F600", "a name of twenty one"});
}
BENCHMARK(BM_Text);

void BM_DateByMask(benchmark::State& state) {
    const DateMaskLocale locale =
        DateMaskLocale::FromSettings(rtl::FormatSettings::Invariant(), 2026);
    TZUBFieldDef f = Field("TIMESTAMP", TZubFieldType::dftTimeStamp);
    f.Format = QStringLiteral("YYYY-MM-DD HH:NN:SS.FFF");
    const std::vector<QString> values = {"2024-01-31", "2015-12-31 10:20:30.125",
                                         "1997-08-25 00:00:00"};
    QString text;
    std::size_t i = 0;
    for (auto _ : state) {
        CopyText(text, values[i++ % values.size()]);
        StrToFieldTimeStamp(text, f, locale);
        benchmark::DoNotOptimize(f.TimeStampValue);
    }
}
BENCHMARK(BM_DateByMask);

}  // namespace

BENCHMARK_MAIN();
