// The XML source on a file of records with ten children each (entities,
// character references and non-ASCII text; 300 MB for 1,000,000 records),
// against lxml's iterparse with element clearing on the same file in the
// same run, ours and lxml in turn, several times (x_lxml: lxml's median time
// over ours). Both hand over every record's ten texts; ours runs the whole
// record step. Sizes run smallest first; the peak resident size after each
// shows whether memory grows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "bench/peer_process.h"
#include "reader/data_reader.h"

namespace {

using kestrava::TDataReader;
using kestrava::TFieldMaps;
using kestrava::TReaderConnection;
using kestrava::TTrValues;
namespace bench = kestrava::bench;

const char* const kWriter = R"(
import sys
n = int(sys.argv[2])
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE orders [<!ENTITY co "Kestrava &amp; S\u00f6hne GmbH">]>\n<orders>\n')
    for i in range(n):
        f.write(f'<order id="{i}"><id>{i}</id><customer>Customer {i % 977} &amp; Partner'
                f'</customer><street>Stra\u00dfe {i % 31}, Z\u00fcrich</street>'
                f'<amount>{i * 0.25:.2f}</amount><date>2024-03-05T14:07:09</date>'
                f'<note>said &quot;hi&quot; &lt;{i}&gt; &#8364;</note><company>&co;</company>'
                f'<city>\u0141\u00f3d\u017a \u2013 Krak\u00f3w</city><flag>{i % 2}</flag>'
                f'<text>The quick brown fox jumps over the lazy dog {i}</text></order>\n')
    f.write('</orders>\n')
)";

const char* const kLxml = R"(
import sys
from lxml import etree
n = 0
for _, el in etree.iterparse(sys.argv[1], tag="order"):
    n += sum(len(c.text or "") for c in el)
    el.clear()
    while el.getprevious() is not None:
        del el.getparent()[0]
print(n)
)";

QString File(int records) {
    return bench::GeneratedFile(kWriter, QStringLiteral("xml"), records);
}

TReaderConnection Source(const QString& path) {
    TReaderConnection c;
    c.ConnectionType = kestrava::TDataSourceType::dsXML;
    c.SourceFile = path;
    c.XMLTableTag = QStringLiteral("orders");
    c.XMLRecordTag = QStringLiteral("order");
    c.XMLIgnoreTags = true;
    c.ReadAllData = true;
    c.ReadAllTables = true;
    return c;
}

// The first pass alone, as the field-count estimate runs it.
void BM_XmlTagPass(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const QString path = File(records);
    TDataReader reader;
    reader.SetConnection(Source(path));
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.EstimateNumberOfDelimiters());
    }
    state.SetItemsProcessed(state.iterations() * records);
}

void BM_XmlSource(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const QString path = File(records);
    TDataReader reader;
    reader.SetConnection(Source(path));
    reader.SetSourceFields(std::make_shared<TFieldMaps>());
    qint64 chars = 0;
    reader.onSetData = [&](const TTrValues& row) {
        for (const auto& v : row) {
            chars += v.StrValue.size();
        }
    };
    bench::Interleaved(state, [&] { return bench::RunHere([&] { reader.ReadData(); }); },
                       {{"lxml", [&] {
                             return bench::RunPeer(
                                 bench::kPython,
                                 {QStringLiteral("-c"), QString::fromUtf8(kLxml), path});
                         }}});
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK(BM_XmlSource)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_XmlTagPass)->Arg(100000)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_XmlSource)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_XmlTagPass)->Arg(1000000)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
