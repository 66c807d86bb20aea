// The QVD, QVX and Clarion sources against the text source, on one table of
// one million rows and ten fields written in the four forms (QVD and QVX by
// their writers, Clarion by the test builder, CSV as plain text), and
// Python's csv module on the CSV for scale. Every source runs the whole
// record step. Each run reports the peak resident size while it read.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "platform/rtl/date_time.h"
#include "reader/data_reader.h"
#include "reader/formats/qvd/qvd_file.h"
#include "reader/formats/qvx/qvx_file.h"
#include "reader/formats/testing/clarion_fixtures.h"

namespace {

using namespace kestrava;

constexpr int kRows = 1000000;
// Row() must give exactly this many values: the writers index them up to this count, and the
// Clarion record length is computed from it.
constexpr int kColumns = 10;

// Created on first use and removed with its files at the end of the process, so all benchmarks
// share one set of files.
QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

// Row i: ids, a few hundred customers, amounts, a date, codes and flags.
QStringList Row(int i) {
    // Row 28 gives 28, Customer 28, City 28, 7, 2024-03-01, an empty text, Code28, 0, 28 and end.
    // No value holds a comma or a quote, so the CSV can be joined without quoting. None is longer
    // than the 12 characters of Customer 976, so each fits a Clarion field of 16. The largest
    // amount, 2499.75, just fits the six digits that QString::number keeps.
    return {QString::number(i),
            QStringLiteral("Customer %1").arg(i % 977),
            QStringLiteral("City %1").arg(i % 31),
            QString::number(i % 10000 * 0.25),
            QStringLiteral("2024-03-%1").arg(i % 28 + 1, 2, 10, QChar(u'0')),
            i % 5 ? QString() : QStringLiteral("x"),
            QStringLiteral("Code%1").arg(i % 53),
            QString::number(i % 2),
            QString::number(i % 1000),
            QStringLiteral("end")};
}

QString CsvFile() {
    // The static runs this once, at the first call; later calls only return the path. The other
    // three file functions work the same way.
    static const QString path = [] {
        const QString p = Dir().filePath(QStringLiteral("t.csv"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        QByteArray out;
        for (int i = 0; i < kRows; ++i) {
            out += Row(i).join(u',').toUtf8() + "\r\n";
            // Rows are collected and written in pieces of about 1 MiB, so the table never sits in
            // memory as a whole. The write after the loop takes what remains.
            if (out.size() > (1 << 20)) {
                f.write(out);
                out.clear();
            }
        }
        f.write(out);
        return p;
    }();
    return path;
}

QString QvdFile() {
    static const QString path = [] {
        TQvdFile w;
        w.SetFileName(Dir().filePath(QStringLiteral("t.qvd")));
        w.SetNumberOfFields(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            w.Fields[size_t(c)].FieldName = QStringLiteral("F%1").arg(c);
            w.Fields[size_t(c)].ValFieldType = TZubFieldType::dftString;
        }
        // The fields are named and typed before writing starts; the row count is set after the
        // last record and before FinishWriting.
        w.StartWriting();
        for (int i = 0; i < kRows; ++i) {
            const QStringList r = Row(i);
            for (int c = 0; c < kColumns; ++c) {
                w.AssignFieldValueString(c, r[c]);
            }
            w.WriteRecord();
        }
        w.NoOfRecords = kRows;
        w.FinishWriting();
        return w.FileName();
    }();
    return path;
}

QString QvxFile() {
    static const QString path = [] {
        TQVXFile w;
        w.FileName = Dir().filePath(QStringLiteral("t.qvx"));
        w.SetNumberOfFields(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            w.Fields[size_t(c)].FieldName = QStringLiteral("F%1").arg(c);
            w.Fields[size_t(c)].ValFieldType = TZubFieldType::dftString;
        }
        w.SetDualType(true);
        // The header goes out before the first record, so the fields and the dual type have to be
        // set by now.
        w.WriteHeader();
        for (int i = 0; i < kRows; ++i) {
            const QStringList r = Row(i);
            for (int c = 0; c < kColumns; ++c) {
                w.AssignFieldValue2(c, r[c]);
            }
            w.WriteRecord();
        }
        w.FinishWriting();
        return w.FileName;
    }();
    return path;
}

// Ten string fields of 16 characters.
QString ClarionFile() {
    static const QString path = [] {
        testing::ClarionFixture t;
        for (int c = 0; c < kColumns; ++c) {
            // Fields lie side by side, each starting 16 bytes after the last: field 3 is at offset
            // 48.
            t.fields.push_back({3, "TST:F" + QByteArray::number(c), std::uint16_t(c * 16), 16});
        }
        // Five leading bytes and ten fields of 16 make 165 bytes, and the loop below has to write
        // exactly that for each record.
        t.recLen = 5 + kColumns * 16;
        t.extras = false;
        t.extraRecords = kRows;  // the records follow the header directly
        const QString p = Dir().filePath(QStringLiteral("T.DAT"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(t.Bytes());
        QByteArray out;
        for (int i = 0; i < kRows; ++i) {
            // The length is given because the literal contains zero bytes; without it the array
            // would end after the first byte and shift every field.
            out += QByteArray("\2\0\0\0\0", 5);
            for (const QString& v : Row(i)) {
                out += testing::ClarionFixture::Padded(v.toLatin1(), 16);
            }
            if (out.size() > (1 << 20)) {
                f.write(out);
                out.clear();
            }
        }
        f.write(out);
        return p;
    }();
    return path;
}

// The peak resident size is set back to the present one before a source
// runs (Linux: "5" to clear_refs, after freed memory went back to the
// system), so each run reports its own peak, not that of writing the files.
void ResetPeak() {
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // If the file cannot be opened, the peak is not set back and the reported value also covers
    // what ran earlier.
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

double PeakMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        // A line such as "VmHWM:   204800 kB" loses its six-character label and then its unit,
        // leaving 204800, which is 200 MiB.
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    // Used only when the status file gives no such line; Linux reports ru_maxrss in KiB too, so
    // the same division applies.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// One reader serves all iterations, and the callback adds up text lengths so that every value is
// really touched. Callers build their file before this is entered, which keeps the writing out of
// both the time and the peak.
void Run(benchmark::State& state, const TReaderConnection& c, const QString& file) {
    TDataReader reader;
    reader.SetConnection(c);
    reader.SetSourceFields(std::make_shared<TFieldMaps>(kColumns));
    qint64 chars = 0;
    reader.onSetData = [&](const TTrValues& row) {
        for (const auto& v : row) {
            chars += v.StrValue.size();
        }
    };
    ResetPeak();
    for (auto _ : state) {
        reader.ReadData();
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kRows);
    // This is the size of the file in its own format, so bytes per second do not compare between
    // formats; items per second do, as the rows are the same.
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
    state.counters["peak_rss_MiB"] = PeakMiB();
}

TReaderConnection Connection(TDataSourceType kind) {
    TReaderConnection c;
    c.ConnectionType = kind;
    c.ReadAllData = true;
    c.ReadAllTables = true;
    return c;
}

void BM_TextSourceCsv(benchmark::State& state) {
    TReaderConnection c = Connection(TDataSourceType::dsText);
    c.SourceFile = CsvFile();
    c.FileEncoding = TZubFileEncoding::ftUTF8;
    c.Delimited = true;
    c.Delimiter = QStringLiteral(",");
    c.Quote = QStringLiteral("\"");
    // Must match the line ends that CsvFile() writes.
    c.LineTerminator = QStringLiteral("{CR}+{LF}");
    Run(state, c, c.SourceFile);
}

void BM_QvdSource(benchmark::State& state) {
    TReaderConnection c = Connection(TDataSourceType::dsQVD);
    c.SourceFile = QvdFile();
    // The argument switches ReduceMemory off (0) or on (1); both runs read the same file.
    c.ReduceMemory = state.range(0) != 0;
    Run(state, c, c.SourceFile);
}

void BM_QvxSource(benchmark::State& state) {
    TReaderConnection c = Connection(TDataSourceType::dsQVX);
    c.SourceFile = QvxFile();
    Run(state, c, c.SourceFile);
}

void BM_ClarionSource(benchmark::State& state) {
    TReaderConnection c = Connection(TDataSourceType::dsClarion);
    // This source is addressed by directory and table name instead of SourceFile. The
    // ClarionFile() call below is what creates T.DAT, and as an argument it runs before Run()
    // starts reading.
    c.Directory = Dir().path();
    c.IsTable = true;
    c.Tables = QStringLiteral("T.DAT");
    Run(state, c, ClarionFile());
}

// The script times only its own reading loop, so the start of the interpreter is left out. It
// prints the seconds first and then the number of fields.
const char* const kPythonReader = R"(
import csv, sys, time
t = time.perf_counter()
n = 0
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f):
        n += len(row)
print(time.perf_counter() - t, n)
)";

void BM_PythonCsv(benchmark::State& state) {
    const QString path = CsvFile();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kPythonReader), path});
        // Waits without a limit; the default would give up after 30 seconds.
        p.waitForFinished(-1);
        state.SetIterationTime(p.readAllStandardOutput().split(' ').value(0).toDouble());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Manual time makes the benchmark report the seconds passed to SetIterationTime instead of the
// life of the whole process.
BENCHMARK(BM_PythonCsv)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSourceCsv)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QvdSource)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QvxSource)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClarionSource)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The application object is created before the benchmarks and outlives them, which is why
    // BENCHMARK_MAIN is not used here.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
