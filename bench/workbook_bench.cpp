// The workbook reader on a sheet of 1,000,000 rows: listing the sheets,
// stopping after the first 10 rows, and streaming every cell. The "rss_mb"
// counter is the growth of the resident set during the run: reading streams,
// so it stays small whatever the sheet's size.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

#include "platform/workbook/workbook.h"

namespace {

using kestrava::workbook::Cell;
using kestrava::workbook::Workbook;

// The generator and the item count of the full read both use this, so changing it resizes the
// sheet and the reported throughput together.
constexpr int kRows = 1000000;

// The second number in /proc/self/statm is the resident set in pages, and the factor 4 turns pages
// of 4 KiB into KiB: 2560 pages give 10240. Without the file, or without two numbers in it, the
// result is 0.
long ResidentKb() {
    long size = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * 4;
}

// QFile::write returns the bytes it took or -1, so the comparison with the size catches a short
// write as well as an error.
void WritePart(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// A package with one sheet of kRows rows of a number, a shared string and a
// date-formatted number; the sheet part is written to disk first, so
// making it takes little memory.
QString MakeWorkbook(const QTemporaryDir& dir) {
    const QString sheet = dir.filePath(QStringLiteral("sheet1.xml"));
    {
        // The inner scope closes the file and so flushes Qt's buffer; the package is later made
        // from the file on disk, which must be complete by then.
        QFile f(sheet);
        if (!f.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write the sheet");
        }
        f.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://"
            "schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
        for (int r = 1; r <= kRows; ++r) {
            // arg() replaces all occurrences of the lowest marker left, so the row number lands in
            // four places at once. Row 3 gets A3 = 3.75, B3 = shared string 1 ("odd") and C3 =
            // 45306.5 in style 1, which is noon on 15 January 2024.
            f.write(QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%2</v></c><c r=\"B%1\" "
                                   "t=\"s\"><v>%3</v></c><c r=\"C%1\" s=\"1\"><v>45306.5</v>"
                                   "</c></row>")
                        .arg(r)
                        .arg(r * 1.25)
                        .arg(r % 2)
                        .toUtf8());
        }
        f.write("</sheetData></worksheet>");
    }
    const QString ns = QStringLiteral("http://schemas.openxmlformats.org/");
    // Pairs of part name and content. The ids link them: .rels leads to xl/workbook.xml, whose
    // sheet "Big" names rId1, and workbook.xml.rels resolves that to worksheets/sheet1.xml. Style
    // 1 is the second xf, with the built-in date format 14.
    const QString parts[][2] = {
        {"[Content_Types].xml", "<Types xmlns=\"" + ns + "package/2006/content-types\"></Types>"},
        {"_rels/.rels", "<Relationships xmlns=\"" + ns +
                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                            "officeDocument/2006/relationships/officeDocument\" "
                            "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" +
                                ns +
                                "officeDocument/2006/relationships\"><sheets><sheet "
                                "name=\"Big\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" + ns +
             "package/2006/relationships\"><Relationship Id=\"rId1\" "
             "Type=\"" +
             ns +
             "officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             ns +
             "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/><Relationship "
             "Id=\"rId3\" Type=\"" +
             ns +
             "officeDocument/2006/relationships/sharedStrings\" "
             "Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + ns +
                              "spreadsheetml/2006/main\"><cellXfs><xf numFmtId=\"0\"/><xf "
                              "numFmtId=\"14\"/></cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + ns +
                                     "spreadsheetml/2006/main\"><si><t>even</t></si><si><t>odd"
                                     "</t></si></sst>"},
    };
    const QString path = dir.filePath(QStringLiteral("big.xlsx"));
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        throw std::runtime_error("cannot create the package");
    }
    for (const auto& part : parts) {
        // Slashes become underscores so that the parts lie flat in the temporary folder and need
        // no subfolders: xl/styles.xml is written as xl_styles.xml.
        const QString file = dir.filePath(QString(part[0]).replace(u'/', u'_'));
        WritePart(file, part[1].toUtf8());
        // Start 0 and length -1 take the whole file. libzip reads it during zip_close, so the
        // temporary files must stay in place until then.
        zip_file_add(zip, part[0].toUtf8().constData(),
                     zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1),
                     ZIP_FL_OVERWRITE);
    }
    zip_file_add(zip, "xl/worksheets/sheet1.xml",
                 zip_source_file(zip, QFile::encodeName(sheet).constData(), 0, -1),
                 ZIP_FL_OVERWRITE);
    if (zip_close(zip) != 0) {
        throw std::runtime_error("cannot write the package");
    }
    return path;
}

// Built on the first call and shared by the three benchmarks. The folder is declared before the
// path, because the path is made inside it; it is removed when the statics are destroyed at exit.
const QString& BigWorkbook() {
    static QTemporaryDir dir;
    static const QString path = MakeWorkbook(dir);
    return path;
}

void BM_ListSheets(benchmark::State& state) {
    const QString& path = BigWorkbook();
    for (auto _ : state) {
        Workbook book(path);
        benchmark::DoNotOptimize(book.SheetNames().size());
    }
}
BENCHMARK(BM_ListSheets)->Unit(benchmark::kMillisecond);

void BM_FirstTenRows(benchmark::State& state) {
    const QString& path = BigWorkbook();
    // Taken after BigWorkbook() has returned, so that memory used in making the file does not
    // count as growth of the reader.
    const long before = ResidentKb();
    for (auto _ : state) {
        Workbook book(path);
        int cells = 0;
        book.ReadCells(1, [&](const Cell& c) {
            ++cells;
            // The first cell of row 11 gives false and ends the reading. It is counted before the
            // test, so three cells a row make 31, not 30.
            return c.row <= 10;
        });
        benchmark::DoNotOptimize(cells);
    }
    state.counters["rss_mb"] = static_cast<double>(ResidentKb() - before) / 1024;
}
BENCHMARK(BM_FirstTenRows)->Unit(benchmark::kMillisecond);

void BM_EveryCell(benchmark::State& state) {
    const QString& path = BigWorkbook();
    const long before = ResidentKb();
    for (auto _ : state) {
        Workbook book(path);
        double sum = 0;
        book.ReadCells(1, [&](const Cell& c) {
            sum += c.value.number;
            return true;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rss_mb"] = static_cast<double>(ResidentKb() - before) / 1024;
    // Three cells a row, so one pass counts 3,000,000 items.
    state.SetItemsProcessed(state.iterations() * kRows * 3);
}
BENCHMARK(BM_EveryCell)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
