// The XML source on a file of records with ten children each (entities,
// character references and non-ASCII text; 365 MB for 1,000,000 records),
// against lxml's iterparse with element clearing on the same file in the
// same run, ours and lxml in turn, several times (x_lxml: lxml's median time
// over ours). Both hand over every record's ten texts; ours runs the whole
// record step. Sizes run smallest first; the peak resident size after each
// shows whether memory grows.
//
// Two floors run in turn with them: sax_floor, libxml2's SAX2 parse of the
// file as the source runs it (same options, entities expanded) with handlers
// that only count, and tag_pass, the light scan that finds the tags alone,
// as the field-count estimate runs it.
#include <benchmark/benchmark.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <QCoreApplication>
#include <QFile>
#include <memory>
#include <stdexcept>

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

// What the floor's handlers count.
struct FloorCounts {
    qint64 elements = 0;
    qint64 textBytes = 0;
};

FloorCounts& CountsOf(void* ctx) {
    return *static_cast<FloorCounts*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void FloorStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
                int, int, const xmlChar**) {
    ++CountsOf(ctx).elements;
}

void FloorEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

void FloorText(void* ctx, const xmlChar*, int length) { CountsOf(ctx).textBytes += length; }

int FloorRead(void* file, char* buffer, int length) {
    return int(static_cast<QFile*>(file)->read(buffer, length));
}

// libxml2's pull parser over the file read in its own pieces, its internal
// entities declared and expanded, nothing else kept.
bench::PeerRun SaxFloor(const QString& path) {
    return bench::RunHere([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("floor: cannot open the file");
        }
        xmlSAXHandler sax{};
        xmlSAXVersion(&sax, 2);
        sax.startElementNs = FloorStart;
        sax.endElementNs = FloorEnd;
        sax.characters = FloorText;
        sax.ignorableWhitespace = FloorText;
        FloorCounts counts;
        xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, nullptr, FloorRead, nullptr, &file,
                                                      XML_CHAR_ENCODING_NONE);
        ctxt->_private = &counts;
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOENT);
        const bool ok = xmlParseDocument(ctxt) == 0 && ctxt->wellFormed != 0;
        if (ctxt->myDoc) {
            xmlFreeDoc(ctxt->myDoc);
        }
        xmlFreeParserCtxt(ctxt);
        if (!ok || counts.elements == 0) {
            throw std::runtime_error("floor: the file did not parse");
        }
        benchmark::DoNotOptimize(counts.textBytes);
    });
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
    TDataReader estimate;
    estimate.SetConnection(Source(path));
    bench::Interleaved(state, [&] { return bench::RunHere([&] { reader.ReadData(); }); },
                       {{"sax_floor", [&] { return SaxFloor(path); }},
                        {"tag_pass",
                         [&] {
                             return bench::RunHere([&] {
                                 benchmark::DoNotOptimize(estimate.EstimateNumberOfDelimiters());
                             });
                         }},
                        {"lxml", [&] {
                             return bench::RunPeer(
                                 bench::kPython,
                                 {QStringLiteral("-c"), QString::fromUtf8(kLxml), path});
                         }}});
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK(BM_XmlSource)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_XmlSource)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
