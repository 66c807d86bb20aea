// Throughput of the text reader and writer on the shapes a text source and
// the rejected-records file produce: many short delimited lines.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "reader/textio/zub_file_reader.h"
#include "reader/textio/zub_file_writer.h"

namespace {

using kestrava::TZubFileEncoding;
using kestrava::TzubFileReader;
using kestrava::TZubFileWriter;

// Both the number of lines written and the item count reported for each iteration.
constexpr int kLines = 200000;

QString SampleLine(int i) {
    return QStringLiteral("%1;Customer %2;Stra\u00dfe %3;12.50;2024-03-05")
        .arg(i)
        .arg(i % 977)
        .arg(i % 31);
}

// The encoding's number is part of the file name. The writer is local, so it is gone before the
// caller measures or reads the file.
QString MakeFile(const QTemporaryDir& dir, TZubFileEncoding encoding) {
    const QString path =
        dir.filePath(QStringLiteral("bench-%1.txt").arg(static_cast<int>(encoding)));
    TZubFileWriter w(path, encoding, false);
    for (int i = 0; i < kLines; ++i) {
        w.WriteLine(SampleLine(i));
    }
    return path;
}

void ReadLines(benchmark::State& state, TZubFileEncoding encoding) {
    QTemporaryDir dir;
    const QString path = MakeFile(dir, encoding);
    // Encoded bytes, not characters: the same lines take nearly twice as many in UTF-16 as in
    // UTF-8, so compare encodings by items per second.
    const qint64 bytes = QFile(path).size();
    for (auto _ : state) {
        // A new reader for each pass, so opening the file and StartReading count in the time as
        // well as the lines.
        TzubFileReader r(path);
        r.SetEncoding(encoding);
        r.SetFooterLines(1);
        r.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
        r.StartReading();
        QString line;
        qint64 chars = 0;
        while (!r.Eof()) {
            r.ReadLine(line);
            chars += line.size();
            // Asked after each line, so its cost is part of the per-line figure.
            benchmark::DoNotOptimize(r.IsLastLine());
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ReadUtf8(benchmark::State& state) {
    ReadLines(state, TZubFileEncoding::ftUTF8);
}
void BM_ReadAnsi(benchmark::State& state) {
    ReadLines(state, TZubFileEncoding::ftAsci);
}
void BM_ReadUtf16(benchmark::State& state) {
    ReadLines(state, TZubFileEncoding::ftUTF16LSB);
}
BENCHMARK(BM_ReadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAnsi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUtf16)->Unit(benchmark::kMillisecond);

// Finding the last line and the footer when the file ends in `chunk` taken
// Arg times (Arg MiB; lines end at `ends`): one walk back over it, whatever its length, in memory
// that does not grow with it (maxrss_MiB: the process's peak so far).
void StartReadingTail(benchmark::State& state, const QByteArray& chunk, const QString& ends) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    {
        // The inner block closes the file, and so flushes it, before a reader opens it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // One ordinary line ahead of the tail: with a chunk of 'x' the file is "head" and a single
        // line of Arg MiB.
        f.write("head\r\n");
        for (int i = 0; i < state.range(0); ++i) {
            f.write(chunk);
        }
    }
    for (auto _ : state) {
        TzubFileReader r(path);
        r.SetFooterLines(1);
        r.SetLineTerminator(ends);
        r.StartReading();
        benchmark::DoNotOptimize(r.LastLinePosition());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    // This peak never falls during the process, so it also includes whatever ran earlier.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MiB"] = double(usage.ru_maxrss) / 1024;
}

void BM_StartReadingLongLastLine(benchmark::State& state) {
    StartReadingTail(state, QByteArray(1 << 20, 'x'), QStringLiteral("{CR}+{LF}"));
}
void BM_StartReadingManyEmptyLastLines(benchmark::State& state) {
    // Each byte ends a line, so Arg 100 gives 104,857,600 empty lines to walk back over.
    StartReadingTail(state, QByteArray(1 << 20, '\n'), QStringLiteral("{LF}"));
}
// The small size goes first; after the large one its peak would be hidden.
BENCHMARK(BM_StartReadingLongLastLine)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartReadingManyEmptyLastLines)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_WriteQuotedUtf8(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.txt"));
    const QString value = SampleLine(42);
    for (auto _ : state) {
        TZubFileWriter w(path, TZubFileEncoding::ftUTF8, false);
        w.SetQuote(QStringLiteral("\""));
        w.SetDelimiter(QStringLiteral(","));
        for (int i = 0; i < kLines; ++i) {
            // Two quoted values make one line, so an iteration writes 400,000 values but counts
            // 200,000 items. The value holds semicolons but no comma or quote mark, so there is no
            // quote to double.
            w.WriteQD(value);
            w.WriteQLine(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WriteQuotedUtf8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Created before the benchmarks run and alive until they end.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
