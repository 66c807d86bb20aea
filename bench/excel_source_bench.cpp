// The Excel source on a sheet of ten columns written by python3-xlsxwriter
// (numbers, dates, percent and money formats, texts with quotes and
// non-ASCII letters), against openpyxl's read-only mode and xlsx2csv on the
// same file in the same run, ours and each peer in turn, several times (the
// counters x_openpyxl and x_xlsx2csv: the peer's median time over ours).
// Every source hands over every row with its displayed texts; ours runs the
// whole record step. Sizes run smallest first; the peak resident size after
// each shows whether memory grows.
//
// The floor peer is the technique the reader uses and nothing more: the
// sheet part inflated by libzip and pushed through libxml2's SAX2 parser,
// whose handlers only count the cells and the bytes of their text. (The
// reader lets the parser pull the inflated bytes instead, which costs the
// parse about 5% less.)
//
// BM_CountPassOrSpill measures the two ways of knowing the row count before
// the first row: a first pass over the cells that only finds the last row,
// against spilling the converted rows to a temporary file and replaying
// them (what the source does, being the faster).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <zip.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <memory>

#include "bench/peer_process.h"
#include "platform/workbook/workbook.h"
#include "reader/data_reader.h"
#include "reader/sources/excel/excel_source.h"
#include "reader/sources/spill_file.h"

namespace {

using kestrava::TDataReader;
using kestrava::TFieldMaps;
using kestrava::TReaderConnection;
using kestrava::TTrValues;
namespace bench = kestrava::bench;

constexpr int kColumns = 10;

const char* const kWriter = R"(
import datetime, sys, xlsxwriter
rows = int(sys.argv[2])
wb = xlsxwriter.Workbook(sys.argv[1], {"constant_memory": True})
ws = wb.add_worksheet("Data")
date = wb.add_format({"num_format": "yyyy-mm-dd hh:mm"})
pct = wb.add_format({"num_format": "0.00%"})
money = wb.add_format({"num_format": "#,##0.00 [$\u20ac-407];-#,##0.00 [$\u20ac-407]"})
ws.write_row(0, 0, ["Id", "Customer", "Street", "Amount", "Date", "Share", "Price",
                    "Quote", "Flag", "Count"])
start = datetime.datetime(2024, 1, 1, 8, 30)
for i in range(1, rows + 1):
    ws.write_number(i, 0, i)
    ws.write_string(i, 1, f"Customer {i % 977}")
    ws.write_string(i, 2, f"Stra\u00dfe {i % 31}, Z\u00fcrich")
    ws.write_number(i, 3, i * 0.25)
    ws.write_datetime(i, 4, start + datetime.timedelta(minutes=i), date)
    ws.write_number(i, 5, (i % 100) / 100, pct)
    ws.write_number(i, 6, i * -1.5 if i % 7 == 0 else i * 1.5, money)
    ws.write_string(i, 7, f'said "hi" {i}')
    ws.write_boolean(i, 8, i % 2 == 0)
    ws.write_number(i, 9, i % 1000)
wb.close()
)";

const char* const kOpenpyxl = R"(
import openpyxl, sys
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = 0
for row in wb["Data"].iter_rows(values_only=True):
    n += len(row)
print(n)
)";

QString File(int rows) {
    return bench::GeneratedFile(kWriter, QStringLiteral("xlsx"), rows);
}

// What the floor's handlers count.
struct FloorCounts {
    qint64 cells = 0;
    qint64 textBytes = 0;
};

void FloorStart(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*, int,
                const xmlChar**, int, int, const xmlChar**) {
    auto* counts = static_cast<FloorCounts*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    counts->cells += local[0] == 'c' && local[1] == 0;
}

void FloorEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

void FloorText(void* ctx, const xmlChar*, int length) {
    static_cast<FloorCounts*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)->textBytes += length;
}

// The first sheet of `path` inflated and SAX-parsed in 64 KiB pieces.
bench::PeerRun SaxFloor(const QString& path) {
    return bench::RunHere([&] {
        int error = 0;
        zip_t* zip = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
        zip_file_t* part = zip ? zip_fopen(zip, "xl/worksheets/sheet1.xml", 0) : nullptr;
        if (!part) {
            throw std::runtime_error("floor: no sheet part");
        }
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = FloorStart;
        sax.endElementNs = FloorEnd;
        sax.characters = FloorText;
        FloorCounts counts;
        xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
        ctxt->_private = &counts;
        std::vector<char> piece(1 << 16);
        for (zip_int64_t n; (n = zip_fread(part, piece.data(), piece.size())) > 0;) {
            xmlParseChunk(ctxt, piece.data(), int(n), 0);
        }
        xmlParseChunk(ctxt, nullptr, 0, 1);
        const bool ok = ctxt->wellFormed != 0;
        xmlFreeParserCtxt(ctxt);
        zip_fclose(part);
        zip_close(zip);
        if (!ok || counts.cells == 0) {
            throw std::runtime_error("floor: the sheet did not parse");
        }
        benchmark::DoNotOptimize(counts.textBytes);
    });
}

std::unique_ptr<TDataReader> Reader(const QString& path) {
    auto reader = std::make_unique<TDataReader>();
    TReaderConnection c;
    c.ConnectionType = kestrava::TDataSourceType::dsExcel;
    c.SourceFile = path;
    c.IsTable = true;
    c.Tables = QStringLiteral("Data");
    c.HeaderLines = 1;
    c.ReadAllData = true;
    c.ReadAllTables = true;
    reader->SetConnection(c);
    reader->SetSourceFields(std::make_shared<TFieldMaps>(kColumns));
    return reader;
}

void BM_ExcelSource(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const QString path = File(rows);
    auto reader = Reader(path);
    qint64 chars = 0;
    reader->onSetData = [&](const TTrValues& row) {
        for (const auto& v : row) {
            chars += v.StrValue.size();
        }
    };
    bench::Interleaved(state, [&] { return bench::RunHere([&] { reader->ReadData(); }); },
                       {{"sax_floor", [&] { return SaxFloor(path); }},
                        {"openpyxl",
                         [&] {
                             return bench::RunPeer(
                                 bench::kPython,
                                 {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxl), path});
                         }},
                        {"xlsx2csv", [&] {
                             return bench::RunPeer(QStringLiteral("xlsx2csv"),
                                                   {QStringLiteral("-n"), QStringLiteral("Data"),
                                                    path, QStringLiteral("/dev/null")});
                         }}});
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * rows);
}

// The first pass as the source makes it, against writing the converted rows
// to a temporary file while they are made and reading them back.
void BM_CountPassOrSpill(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const QString path = File(rows);
    double countSeconds = 0;
    double spillSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        kestrava::workbook::Workbook book(path);
        kestrava::TExcelCellTexts texts(book);
        qint64 last = -1;
        book.ReadCells(1, [&](const kestrava::workbook::Cell& cell) {
            if (cell.row - 1 > last && !texts.ExcelCellText(cell, false).isEmpty()) {
                last = cell.row - 1;
            }
            return true;
        });
        benchmark::DoNotOptimize(last);
        countSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

        kestrava::TSpillFile spill;
        qint64 writeNs = 0;
        auto reader = Reader(path);
        reader->onSetData = [&](const TTrValues& row) {
            timer.start();
            for (const auto& v : row) {
                spill.PutString(v.StrValue);
            }
            writeNs += timer.nsecsElapsed();
        };
        reader->ReadData();
        timer.start();
        spill.Rewind();
        QString text;
        qint64 chars = 0;
        while (!spill.AtEnd()) {
            spill.GetString(text);
            chars += text.size();
        }
        benchmark::DoNotOptimize(chars);
        spillSeconds = static_cast<double>(writeNs + timer.nsecsElapsed()) / 1e9;
    }
    state.counters["count_pass_s"] = countSeconds;
    state.counters["spill_replay_s"] = spillSeconds;
}

BENCHMARK(BM_ExcelSource)
    ->Arg(200000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_CountPassOrSpill)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
