// The text source on a CSV of one million rows and ten columns written by
// Python's csv module, against Python's csv module reading the same file in
// the same run, ours and Python in turn, several times (x_python: Python's
// median time, start-up included, over ours). Both hand over every row; the
// text source runs the whole record step. The peak resident size is reported
// after each size of file, smallest first, so a figure that grows with the
// file shows.
//
// The splitter peer is the limit of the technique: a bare quote-aware
// splitter over the same bytes, read in blocks of 1 MiB, that only counts
// the values and records it finds outside quotes, in wide steps
// (x_splitter).
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/peer_process.h"
#include "reader/data_reader.h"

namespace {

using kestrava::TDataReader;
using kestrava::TFieldMaps;
using kestrava::TReaderConnection;
using kestrava::TTrValues;
namespace bench = kestrava::bench;

constexpr int kColumns = 10;

// Ten columns: numbers, plain and quoted texts (with commas, doubled quotes,
// one line break in every 1000th row), non-ASCII letters, dates, empties.
const char* const kWriter = R"(
import csv, sys
rows = int(sys.argv[2])
with open(sys.argv[1], "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    for i in range(rows):
        w.writerow([i, f"Customer {i % 977}", f"Stra\u00dfe {i % 31}, Haus {i % 7}",
                    f"{i * 0.25:.2f}", "2024-03-05 14:07:09", "" if i % 5 else "x",
                    f'said "hi" {i}' if i % 3 == 0 else "plain",
                    "line\nbreak" if i % 1000 == 0 else "Z\u00fcrich", i % 2, "end"])
)";

const char* const kReader = R"(
import csv, sys
n = 0
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f):
        n += len(row)
print(n)
)";

// Values and records in `n` bytes of a CSV file outside quotes, sixteen
// bytes at a time: a prefix XOR of the quote marks gives the bytes inside
// quotes. `quoted` carries the state from block to block. Cloned for the
// processor's own popcount, so the peer is not slowed by the library's.
__attribute__((target_clones("popcnt", "default"))) void CountBlock(const char* block, qint64 n,
                                                                    unsigned& quoted,
                                                                    qint64& values,
                                                                    qint64& records) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i newline = _mm_set1_epi8('\n');
    for (qint64 i = 0; i < n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        unsigned q = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, quote)));
        q ^= q << 1;
        q ^= q << 2;
        q ^= q << 4;
        q ^= q << 8;
        const unsigned inside = (q ^ quoted) & 0xFFFF;
        quoted = (inside & 0x8000) ? 0xFFFF : 0;
        values += __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, comma))) &
                                     ~inside);
        records += __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, newline))) &
                                      ~inside);
    }
}

bench::PeerRun BareSplitter(const QString& path) {
    return bench::RunHere([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("splitter: cannot open the file");
        }
        std::vector<char> block(1 << 20);
        unsigned quoted = 0;  // all ones inside quotes at the end of the last step
        qint64 values = 0;
        qint64 records = 0;
        for (qint64 n; (n = file.read(block.data(), qint64(block.size()))) > 0;) {
            // The last step of a block reads whole sixteen bytes of zeros beyond.
            std::fill(block.begin() + n, block.begin() + ((n + 15) / 16 * 16), 0);
            CountBlock(block.data(), n, quoted, values, records);
        }
        benchmark::DoNotOptimize(values + records);
    });
}

QString File(int rows) {
    return bench::GeneratedFile(kWriter, QStringLiteral("csv"), rows);
}

void BM_TextSource(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const QString path = File(rows);
    TDataReader reader;
    TReaderConnection c;
    c.ConnectionType = kestrava::TDataSourceType::dsText;
    c.SourceFile = path;
    c.FileEncoding = kestrava::TZubFileEncoding::ftUTF8;
    c.Delimited = true;
    c.Delimiter = QStringLiteral(",");
    c.Quote = QStringLiteral("\"");
    c.LineTerminator = QStringLiteral("{CR}+{LF}");
    c.ReadAllData = true;
    c.ReadAllTables = true;
    reader.SetConnection(c);
    reader.SetSourceFields(std::make_shared<TFieldMaps>(kColumns));
    qint64 chars = 0;
    reader.onSetData = [&](const TTrValues& row) {
        for (const auto& v : row) {
            chars += v.StrValue.size();
        }
    };
    bench::Interleaved(state, [&] { return bench::RunHere([&] { reader.ReadData(); }); },
                       {{"splitter", [&] { return BareSplitter(path); }},
                        {"python", [&] {
                             return bench::RunPeer(
                                 bench::kPython,
                                 {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
                         }}});
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

BENCHMARK(BM_TextSource)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
