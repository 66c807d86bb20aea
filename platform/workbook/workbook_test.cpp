/*
 * Checks the reader end to end through Workbook's public interface, on stored fixture books and on
 * a few written or altered at run time. ReadAll streams a sheet and turns each cell into a short
 * line with Describe, so an expected sheet is a list of strings in file order. Tables of cases
 * drive the tests of damaged files, which compare whole error and warning texts, and of older
 * formats. The expansion test forges package sizes by patching the ZIP directory.
 */
#include "platform/workbook/workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <map>

#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"
#include "platform/workbook/cell_reference.h"
#include "platform/workbook/format/number_format.h"

namespace kestrava::workbook {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in NamedRange's own
// namespace, outside the unnamed one below. Without it a failed comparison would print the raw
// bytes of the struct.
void PrintTo(const NamedRange& r, std::ostream* os) {
    *os << r.name.toStdString() << " sheet " << r.sheet << " R" << r.top << "C" << r.left << ":R"
        << r.bottom << "C" << r.right;
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The directory macro must expand to a string literal, because it is joined with the text next to
// it at compile time.
QString WorkbookFixture(const char* name) {
    return QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/") + QString::fromUtf8(name);
}

// Letters have no zero digit, so each step takes one off before dividing. For 28: 27 % 26 = 1
// gives B, 27 / 26 = 1 goes on and gives A, hence "AB". A column of 0 gives an empty text.
QString Letters(int col) {
    QString out;
    for (; col > 0; col = (col - 1) / 26) {
        out.prepend(QChar(u'A' + (col - 1) % 26));
    }
    return out;
}

// "B2 number 1234.5", "E1 date 2024-01-15 10:30:00", "C1 =bool TRUE".
std::string Describe(const Cell& c) {
    const rtl::FormatSettings fs;
    const CellValue& v = c.value;
    QString kind;
    QString text;
    switch (v.kind) {
        case CellKind::kEmpty:
            kind = QStringLiteral("empty");
            break;
        case CellKind::kNumber:
            kind = QStringLiteral("number");
            text = rtl::FloatToStr(v.number, fs);
            break;
        case CellKind::kDateTime:
            kind = QStringLiteral("date");
            // Minutes are "nn" in this pattern, since "mm" is the month.
            text = rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v.number, fs);
            break;
        case CellKind::kText:
            kind = QStringLiteral("text");
            text = v.text;
            break;
        case CellKind::kBoolean:
            kind = QStringLiteral("bool");
            text = BooleanText(v.boolean);
            break;
        case CellKind::kError:
            kind = QStringLiteral("error");
            text = v.text;
            break;
    }
    QString out = Letters(c.col) + QString::number(c.row) + u' ';
    // The mark goes in front of the kind, so a formula and a constant with the same value give
    // different lines.
    if (v.formula) {
        out += u'=';
    }
    out += kind;
    // An empty text adds no trailing space: "B2 text" is a text cell of length zero, which differs
    // from "B2 empty".
    if (!text.isEmpty()) {
        out += u' ' + text;
    }
    return out.toStdString();
}

// The handler returns true throughout, so the sheet is read to its end. The sheet check is a
// non-fatal EXPECT, which lets the rest of the cells still be collected.
std::vector<std::string> ReadAll(Workbook& book, int sheet) {
    std::vector<std::string> cells;
    book.ReadCells(sheet, [&](const Cell& c) {
        EXPECT_EQ(c.sheet, sheet);
        cells.push_back(Describe(c));
        return true;
    });
    return cells;
}

// The macro-enabled workbook is the same package under another content type.
constexpr const char* kKinds[] = {"kinds.xlsx", "kinds.xlsm"};

// The expected numbers are sheet, top, left, bottom, right: Range1 is B3:D10 on sheet 1. A name
// for whole columns runs from row 1 to kMaxRow, as Cols does for B to C, and one for whole rows
// from column 1 to kMaxCol.
TEST(WorkbookXlsxTest, SheetsAndNamedRangesInWorkbookOrder) {
    for (const char* name : kKinds) {
        SCOPED_TRACE(name);
        Workbook book(WorkbookFixture(name));
        EXPECT_THAT(book.SheetNames(), ElementsAre("Values", "Second", "Dot.Sheet", "Empty"));
        EXPECT_FALSE(book.Date1904());
        // Constants, lists of areas, broken references and the print area are
        // not rectangles of a sheet.
        EXPECT_THAT(
            book.NamedRanges(),
            ElementsAre(NamedRange{"Range1", 1, 3, 2, 10, 4}, NamedRange{"Cell1", 2, 1, 1, 1, 1},
                        NamedRange{"Local", 2, 2, 2, 3, 3}, NamedRange{"Cols", 1, 1, 2, kMaxRow, 3},
                        NamedRange{"Rows", 1, 2, 1, 3, kMaxCol},
                        NamedRange{"DotRange", 3, 1, 1, 2, 2}));
    }
}

TEST(WorkbookXlsxTest, EveryCellKindReadsBackInFileOrder) {
    for (const char* name : kKinds) {
        SCOPED_TRACE(name);
        Workbook book(WorkbookFixture(name));
        // Rows and cells that the file does not keep leave no trace, so A4 follows C2 directly. C2
        // does come, as an empty value, because it carries a format. XFD4 lies in column 16384,
        // the last one.
        EXPECT_THAT(ReadAll(book, 1),
                    ElementsAre("A1 text text", "B1 number 12.5", "C1 bool TRUE",
                                "D1 error #DIV/0!", "E1 date 2024-01-15 10:30:00", "F1 number -3",
                                "G1 text two\nlines", "H1 text Grüße €", "I1 bool FALSE",
                                // Stored as ISO text rather than a serial.
                                "J1 date 2024-02-29 06:15:30", "A2 text text", "B2 number 1234.5",
                                "C2 empty", "A4 number 1E20", "XFD4 text last column",
                                // Serial 60 is the leap day 1900 never had.
                                "A6 date 1900-01-01 00:00:00", "B6 date 1899-12-30 18:00:00",
                                "A7 date 1900-02-28 00:00:00", "A8 date 1900-02-28 00:00:00",
                                "A9 date 1900-03-01 00:00:00", "A10 text far below"));
        EXPECT_THAT(ReadAll(book, 2), ElementsAre("A1 text second sheet", "B2 number 2"));
        // A sheet without cells is no error: the handler is just not called.
        EXPECT_THAT(ReadAll(book, 4), IsEmpty());
    }
}

TEST(WorkbookXlsxTest, CellFormatsGiveTheirNumberFormatText) {
    Workbook book(WorkbookFixture("kinds.xlsx"));
    QHash<QString, QString> formats;
    // Calling NumberFormat from inside the handler is sound because ReadCells has loaded the
    // styles before the first cell arrives, so the nested LoadStyles returns at once.
    book.ReadCells(1, [&](const Cell& c) {
        formats.insert(Letters(c.col) + QString::number(c.row), book.NumberFormat(c.formatIndex));
        return true;
    });
    EXPECT_EQ(formats["A1"], "General");
    EXPECT_EQ(formats["B2"], "#,##0.00");
    EXPECT_EQ(formats["C2"], "0.00");  // a built-in format the file does not spell out
    EXPECT_EQ(formats["E1"], "yyyy-mm-dd hh:mm");
    // One index below the table and one above it, for the two halves of the range test.
    EXPECT_EQ(book.NumberFormat(-1), "General");
    EXPECT_EQ(book.NumberFormat(100000), "General");
}

TEST(WorkbookXlsxTest, The1904DateSystem) {
    Workbook book(WorkbookFixture("dates1904.xlsx"));
    EXPECT_TRUE(book.Date1904());
    // Day 0 of this system is a real date, so A2 shows 1904-01-01. A3 stays the number 0 because
    // only a cell with a date format is converted.
    EXPECT_THAT(ReadAll(book, 1), ElementsAre("A1 date 2024-01-15 06:00:00",
                                              "A2 date 1904-01-01 00:00:00", "A3 number 0"));
}

TEST(WorkbookXlsxTest, RichStringsFormulasAndEscapes) {
    Workbook book(WorkbookFixture("xlsxwriter.xlsx"));
    EXPECT_THAT(book.SheetNames(), ElementsAre("Data", "Hidden & <more>"));
    EXPECT_THAT(book.NamedRanges(), ElementsAre(NamedRange{"Block", 1, 1, 1, 2, 6}));
    // A1 joins its runs into one plain text. The sequences _x005F_ and _x000D_ in C2 are expected
    // as visible characters, not as an underscore and a carriage return.
    EXPECT_THAT(ReadAll(book, 1),
                ElementsAre("A1 text plain bold tail", "B1 =number 6", "C1 =text ab",
                            "D1 =bool TRUE", "E1 =error #DIV/0!", "F1 =number 6000",
                            "A2 bool FALSE", "B2 date 2023-12-31 00:00:00",
                            "C2 text under_x005F_score _x000D_", "D2 number -0.5"));
}

TEST(WorkbookXlsxTest, InlineStrings) {
    Workbook book(WorkbookFixture("inline.xlsx"));
    // B2 is an inline string without characters: it stays a text cell and does not become an empty
    // one.
    EXPECT_THAT(ReadAll(book, 1),
                ElementsAre("A1 text inline one", "B1 number 7", "A2 text inline two", "B2 text"));
}

TEST(WorkbookXlsxTest, RecalculatedFormulasKeepTheirResults) {
    Workbook book(WorkbookFixture("calc.xlsx"));
    std::vector<std::string> cells = ReadAll(book, 1);
    // The terms are the cells of rows 1 to 5, then one cell in each of the 1200 rows from 6 to
    // 1205. The assertion is fatal because the iterator ranges below would run past the end of a
    // shorter list.
    ASSERT_EQ(cells.size(), 7 + 5 + 1 + 1 + 3 + 1200u);
    EXPECT_THAT(std::vector<std::string>(cells.begin(), cells.begin() + 7),
                ElementsAre("A1 number 21", "B1 =number 42", "C1 =text xy", "D1 =bool TRUE",
                            "E1 =error #DIV/0!", "F1 =text", "G1 =number 2.625"));
    EXPECT_EQ(cells.back(), "A1205 text string number 1200");
    // 2500 * 4 + 3 = 10003 characters, with the euro sign taking three bytes in UTF-8, so a text
    // cut or split inside a character would not match.
    const std::string longText =
        "A3 text " + QString(QStringLiteral("abc€")).repeated(2500).toStdString() + "end";
    EXPECT_THAT(cells, ::testing::Contains(longText));
    // Index 13 is the first cell of row 4, after the 7 + 5 + 1 cells of rows 1 to 3.
    EXPECT_THAT(std::vector<std::string>(cells.begin() + 13, cells.begin() + 17),
                ElementsAre("A4 date 2020-02-29 12:00:00", "A5 number 123456789.123",
                            "B5 number -1E-9", "C5 =bool TRUE"));
    EXPECT_THAT(book.NamedRanges(), ElementsAre(NamedRange{"Block", 2, 3, 2, 4, 3}));
}

TEST(WorkbookXlsxTest, TheHandlerStopsTheReadingAtAnyCell) {
    Workbook book(WorkbookFixture("calc.xlsx"));
    int seen = 0;
    book.ReadCells(1, [&](const Cell& c) {
        ++seen;
        // False comes first at row 10, and that cell has been counted by then: 17 cells in rows 1
        // to 5, four in rows 6 to 9, and one more make 22.
        return c.row < 10;
    });
    // Row 10 holds one cell: the first of it ends the reading.
    EXPECT_EQ(seen, 7 + 5 + 1 + 1 + 3 + 4 + 1);
    // The same object reads again from the start.
    seen = 0;
    // The answers are true, true, false, so the third cell is still delivered and a fourth is not.
    book.ReadCells(1, [&](const Cell&) { return ++seen < 3; });
    EXPECT_EQ(seen, 3);
}

// A runtime_error is no WorkbookFault, so ReadCells must not wrap it in a WorkbookError.
TEST(WorkbookXlsxTest, HandlerExceptionsPassThrough) {
    Workbook book(WorkbookFixture("kinds.xlsx"));
    EXPECT_THROW(book.ReadCells(1, [](const Cell&) -> bool { throw std::runtime_error("stop"); }),
                 std::runtime_error);
}

// The central directory of `package` with part `name` declared `size` bytes
// long when inflated.
QByteArray WithDeclaredSize(QByteArray package, const char* name, quint32 size) {
    // The search starts at the first central directory header because the name also stands
    // earlier, in the part's local header. The name follows 46 fixed bytes, so the entry begins
    // that far before it.
    const qsizetype at = package.indexOf(name, package.indexOf("PK\x01\x02"));
    EXPECT_GE(at, 46);
    const qsizetype entry = at - 46;
    // The inflated size is the four bytes at offset 24 of the entry. The package was taken by
    // value, so the caller's bytes stay as they were and calls can be nested to patch several
    // parts.
    std::memcpy(package.data() + entry + 24, &size, 4);
    return package;
}

// Gives back the full path. The bytes reach the disk when the QFile is destroyed on return, so the
// file can be opened by the caller at once.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// What a workbook expands to is held against sizes it can load at, not its
// ratio: long repeated texts compress a thousand times and load, while a
// part or a package that declares more than can be loaded is refused before
// it is inflated.
TEST(WorkbookXlsxTest, ExpansionLimits) {
    QTemporaryDir dir;
    // 400 distinct texts of 32,767 characters: 13 MB of shared strings.
    const QString written = dir.filePath(QStringLiteral("long.xlsx"));
    lxw_workbook* wb = workbook_new(written.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int i = 0; i < 400; ++i) {
        // The leading number keeps the texts distinct; with the repeated letter alone there would
        // be just 26 of them to share. For 399 the length is 3 + 32764 = 32767, and 399 % 26 = 9
        // makes the letter j.
        const std::string text = std::to_string(i) + std::string(32767 - 3, char('a' + i % 26));
        worksheet_write_string(ws, lxw_row_t(i), 0, text.substr(0, 32767).c_str(), nullptr);
    }
    // Closing is what writes the file, so it has to come before the Workbook below opens it.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    Workbook book(written);
    const std::vector<std::string> cells = ReadAll(book, 1);
    ASSERT_EQ(cells.size(), 400u);
    EXPECT_EQ(cells[399], "A400 text 399" + std::string(32764, char('a' + 399 % 26)));

    // 40 MB of white space in a sheet, a thousand times its packed size.
    Workbook spaced(WorkbookFixture("high-ratio.xlsx"));
    EXPECT_EQ(ReadAll(spaced, 2), (std::vector<std::string>{"A1 text second sheet", "B2 number 2"}));
    EXPECT_NO_THROW(ReadAll(spaced, 1));

    QFile kinds(WorkbookFixture("kinds.xlsx"));
    ASSERT_TRUE(kinds.open(QIODevice::ReadOnly));
    const QByteArray package = kinds.readAll();
    // Declares 300 * 1048576 = 314572800 bytes for one sheet. That is under the limit for the
    // whole package, so the refusal has to come from the part's own ratio.
    const QString bomb = WriteFile(
        dir, "bomb.xlsx", WithDeclaredSize(package, "xl/worksheets/sheet1.xml", 300u << 20));
    // Each size is 4026531840 bytes, below the package limit of 4294967296, while the two together
    // are 8053063680. Only a check of the sum can refuse this file.
    const QString huge = WriteFile(
        dir, "huge.xlsx",
        WithDeclaredSize(WithDeclaredSize(package, "xl/worksheets/sheet1.xml", 0xF0000000u),
                         "xl/worksheets/sheet2.xml", 0xF0000000u));
    try {
        Workbook b(bomb);
        ReadAll(b, 1);
        ADD_FAILURE() << "the bomb was read";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.message(), "Cannot open workbook " + bomb +
                                   ": part xl/worksheets/sheet1.xml expands more than 200 "
                                   "times its compressed size");
    }
    try {
        // No cells are read here: the total must already be refused while opening.
        Workbook b(huge);
        ADD_FAILURE() << "the package was opened";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.message(), "Cannot open workbook " + huge +
                                   ": the package expands beyond the limit of 4294967296 bytes");
    }
}

// What can still be had from a book whose first sheet is damaged: the number of sheets and ranges,
// and the cells of sheet 2.
struct DamagedSheet {
    const char* name;
    qsizetype sheets;
    size_t ranges;
    std::vector<std::string> secondSheet;
};

// Opening reads the workbook's global part only: a damaged sheet fails the
// reading of its cells, not the listing of sheets and ranges.
TEST(WorkbookTest, ListingReadsNoSheet) {
    const std::vector<std::string> second = {"A1 text second sheet", "B2 number 2"};
    const DamagedSheet cases[] = {
        {"bad/sheet-not-well-formed.xlsx", 4, 6, second},
    };
    for (const DamagedSheet& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book(WorkbookFixture(c.name));
        EXPECT_EQ(book.SheetNames().size(), c.sheets);
        EXPECT_EQ(book.NamedRanges().size(), c.ranges);
        EXPECT_THROW(ReadAll(book, 1), WorkbookError);
        // Read from the same object after the failure, so an error in one sheet must leave the
        // Workbook usable for the others.
        EXPECT_EQ(ReadAll(book, 2), c.secondSheet);
    }
}

// The two fixtures hold the same book, so the XLSX reading serves as the expected result for the
// XLS one, down to cell order, formula marks and dates.
TEST(WorkbookXlsTest, LibreOfficeGivesTheSameCellsInBothFormats) {
    Workbook xlsx(WorkbookFixture("calc.xlsx"));
    Workbook xls(WorkbookFixture("calc.xls"));
    EXPECT_EQ(xls.SheetNames(), xlsx.SheetNames());
    EXPECT_EQ(xls.NamedRanges(), xlsx.NamedRanges());
    EXPECT_FALSE(xls.Date1904());
    for (int sheet : {1, 2}) {
        EXPECT_EQ(ReadAll(xls, sheet), ReadAll(xlsx, sheet));
    }
}

TEST(WorkbookXlsTest, Biff8AsXlwtWritesIt) {
    Workbook book(WorkbookFixture("xlwt.xls"));
    EXPECT_THAT(book.SheetNames(), ElementsAre("Sheet A", "Sheet B"));
    EXPECT_TRUE(book.Date1904());
    std::vector<std::string> cells = ReadAll(book, 1);
    // Rows 1 to 3 give 5, 2 and 1 cells, and 400 rows of one cell follow. That puts A3 at index 7
    // and the text numbered 399, counted from 0 at A4, in A403.
    ASSERT_EQ(cells.size(), 5 + 2 + 1 + 400u);
    // A formula xlwt writes without a result reads as the empty text.
    EXPECT_THAT(std::vector<std::string>(cells.begin(), cells.begin() + 7),
                ElementsAre("A1 text label", "B1 number 42", "C1 number 3.25", "D1 bool TRUE",
                            "E1 =text", "A2 date 2024-03-01 00:00:00", "B2 text Ünïcödé ☺"));
    // The string longer than a record goes on in CONTINUE records.
    EXPECT_EQ(cells[7], "A3 text " + std::string(20000, 'x'));
    EXPECT_EQ(cells.back(), "A403 text row text 399");
    EXPECT_THAT(ReadAll(book, 2), ElementsAre("A1 text b"));
}

// One unreadable file. failsOnOpen tells whether the constructor must throw or whether the error
// may wait until sheet 1 is read, as with shared strings, which are not read on opening.
struct BadFile {
    const char* name;
    bool failsOnOpen;
    const char* reason;
};

TEST(WorkbookTest, BadFilesGiveOneErrorNamingFileAndReason) {
    const BadFile cases[] = {
        {"missing.xlsx", true, "No such file or directory"},
        {"bad/plain-text.xlsx", true, "the file is neither an XLSX nor an XLS workbook"},
        {"bad/empty.xls", true, "the file is neither an XLSX nor an XLS workbook"},
        {"bad/truncated.xlsx", true, "damaged ZIP package (Not a zip archive)"},
        {"bad/no-workbook.xlsx", true, "the package holds no workbook part"},
        {"bad/external-entity.xlsx", true,
         "part xl/workbook.xml holds a document type declaration"},
        {"bad/encrypted.xlsx", true, "the workbook is encrypted"},
        {"bad/sheet-not-well-formed.xlsx", false,
         "part xl/worksheets/sheet1.xml is not well-formed XML (line 2: "
         "Opening and ending tag mismatch: c line 2 and row)"},
        {"bad/size-understated.xlsx", false, "damaged ZIP package (Zip archive inconsistent)"},
        {"bad/truncated.xls", true, "damaged compound file (Inconsistent block allocation table)"},
        {"bad/no-workbook-stream.xls", true, "the compound file holds no workbook stream"},
        {"bad/encrypted.xls", true, "the workbook is encrypted"},
        {"bad/broken-sst.xls", false, "broken shared string table"},
        {"bad/broken-continue.xls", false, "broken shared string table"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WorkbookFixture(c.name);
        const QString expected = "Cannot open workbook " + file + ": " + c.reason;
        try {
            Workbook book(file);
            // Reached only when the constructor returned, which a file marked as failing on open
            // must not allow. Either way the same handler below checks the text, since both stages
            // give the same kind of error.
            ASSERT_FALSE(c.failsOnOpen);
            ReadAll(book, 1);
            ADD_FAILURE() << "no error";
        } catch (const WorkbookError& e) {
            EXPECT_EQ(e.message().toStdString(), expected.toStdString());
        }
    }
}

struct DamagedPart {
    const char* name;
    const char* cell;  // as the reading gives it
    const char* warning;
};

// A value or number format that cannot be read costs only itself, with a
// warning naming it; the rest of the book reads.
TEST(WorkbookTest, ADamagedCellOrFormatCostsOnlyItself) {
    // In the last case the cell's format is lost and falls back to General, which is no date
    // format, so B1 comes as the plain number 45352 and not as a date.
    const DamagedPart cases[] = {
        {"bad/missing-shared-string.xlsx", "A1 empty",
         "Workbook sheet Values, cell A1 could not be read (shared string 99999 does not "
         "exist); it is left empty"},
        {"bad/missing-shared-string.xls", "A3 empty",
         "Workbook sheet Calc, cell A3 could not be read (shared string 99999 does not "
         "exist); it is left empty"},
        {"bad/bad-values.xlsx", "A2 empty",
         "Workbook sheet Values, cell A2 could not be read (Boolean yes); it is left empty"},
        {"bad/short-format.xls", "B1 number 45352",
         "A number format of the workbook could not be read (record 0x041e at offset 511 is "
         "too short); its cells show as General"},
    };
    for (const DamagedPart& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book(WorkbookFixture(c.name));
        // Taken before any cell is read, so a warning raised while opening would count as well.
        QStringList warnings = book.TakeWarnings();
        std::vector<std::string> cells;
        for (int sheet = 1; sheet <= book.SheetNames().size(); ++sheet) {
            const std::vector<std::string> more = ReadAll(book, sheet);
            cells.insert(cells.end(), more.begin(), more.end());
            // Each call empties the book's list, so the joined list holds every warning once. The
            // check below then demands exactly one for the whole file, however many sheets it has.
            warnings << book.TakeWarnings();
        }
        EXPECT_THAT(cells, ::testing::Contains(c.cell));
        EXPECT_THAT(warnings, ElementsAre(c.warning));
    }
}

// An empty v is an empty cell of every type, as the producing programs and
// other readers take it, without a warning.
TEST(WorkbookXlsxTest, AnEmptyValueIsAnEmptyCell) {
    Workbook book(WorkbookFixture("bad/bad-values.xlsx"));
    // C1 is a formula and gives an empty text where the others give an empty cell. G1 shows that
    // the reading goes on after them.
    EXPECT_THAT(ReadAll(book, 2), ElementsAre("A1 empty", "B1 empty", "C1 =text", "D1 empty",
                                              "E1 empty", "F1 empty", "G1 number 7"));
    Workbook real(WorkbookFixture("corpus/empty_shared_string_value.xlsx"));
    EXPECT_THAT(ReadAll(real, 1), ::testing::IsSupersetOf({"A2 text Alice", "B2 empty",
                                                            "C2 text Active"}));
    // The damaged Boolean of this book is on sheet 1, which is not read here, so no warning may
    // appear.
    EXPECT_THAT(book.TakeWarnings(), IsEmpty());
    EXPECT_THAT(real.TakeWarnings(), IsEmpty());
}

struct OlderBook {
    const char* name;
    std::vector<QString> sheets;
    std::vector<std::string> cells;  // some cells of the first sheet
};

// Excel 2.x to 95 books and a BIFF8 stream named Book, as other programs
// wrote them.
TEST(WorkbookXlsTest, OlderVersionsAndStreamNames) {
    // The single worksheet files list one sheet, named after the file without its extension. In
    // CRLFX5_2.XLS the line break of the constant B1 is a line feed, while the formula result in
    // B2 keeps its carriage return and line feed.
    const OlderBook cases[] = {
        {"corpus/biff5_write.xls", {"SheetJS"}, {"A1 number 1", "A2 bool TRUE", "D2 text sheetjs"}},
        // Windows-1252 bytes of an RSTRING.
        {"corpus/biff5-rich-text-string.xls",
         {"Sheet1"},
         {"A1 text ELECTORAL DIVISION OF SOMERSET EAST ; FIELD-CÓRNËTCY No. 5, ZWAGERSHÓÊN."}},
        {"corpus/biff4_no_format_no_window2.xls",
         {"biff4_no_format_no_window2"},
         {"A1 text ID", "B2 text DOG & CAT PRODUCTS"}},
        {"corpus/CRLFX5_2.XLS", {"CRLFX5_2"}, {"A1 text Normal", "B1 text abc\ndef",
                                               "B2 =text abc\r\ndef"}},
        {"corpus/CRLFX5_3.XLS", {"CRLFX5_3"}, {"A2 text Formula", "B2 =text abc\r\ndef"}},
        {"book-stream.xls", {"Sheet A", "Sheet B"}, {"A1 text label", "B2 text Ünïcödé ☺"}},
        // FORMULA records of type 0x0406 in a BIFF8 book.
        {"formula-0406.xls",
         {"Formulas"},
         {"A1 text before", "B1 =number 2", "C1 =number 6", "D1 =number 2.5", "A2 text after"}},
    };
    for (const OlderBook& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book(WorkbookFixture(c.name));
        // begin and end come from two calls, which is valid because SheetNames returns a reference
        // to one stored list and not a copy.
        EXPECT_EQ(std::vector<QString>(book.SheetNames().begin(), book.SheetNames().end()),
                  c.sheets);
        // Names a few cells only; others in the sheet are allowed, and the order is not checked
        // here.
        EXPECT_THAT(ReadAll(book, 1), ::testing::IsSupersetOf(c.cells));
        EXPECT_THAT(book.TakeWarnings(), IsEmpty());
    }
    // A BIFF5 defined name.
    Workbook names(WorkbookFixture("corpus/misc_biff5_parsing.xls"));
    EXPECT_EQ(names.SheetNames().size(), 11);
    // A single cell is a range whose corners agree: row 17, column 12 is L17 on the tenth sheet.
    EXPECT_THAT(names.NamedRanges(), ElementsAre(NamedRange{"test", 10, 17, 12, 17, 12}));
}

// Excel's own TEXT() of each date, in the column next to it, in books of the
// 1904 date system; the extension list's workbookPr does not hide it.
TEST(WorkbookTest, A1904BookShowsItsDatesAsExcelDoes) {
    for (const char* name : {"corpus/1904.xlsx", "corpus/1904.biff5"}) {
        SCOPED_TRACE(name);
        Workbook book(WorkbookFixture(name));
        EXPECT_TRUE(book.Date1904());
        std::map<int, QString> shown;
        std::map<int, QString> excel;
        book.ReadCells(1, [&](const Cell& cell) {
            if (cell.col == 2) {
                // Column 2 is formatted by this module and column 3 holds the text to match, both
                // keyed by row so that the maps can be compared whole.
                shown[cell.row] = FormatCellValue(cell.value, book.NumberFormat(cell.formatIndex));
            } else if (cell.col == 3) {
                excel[cell.row] = cell.value.text;
            }
            return true;
        });
        // Keeps two empty maps from passing as equal if no cell of these columns were delivered.
        EXPECT_EQ(shown.size(), 5u);
        EXPECT_EQ(shown, excel);
    }
}

TEST(WorkbookTest, ASheetOutsideTheWorkbookIsAnError) {
    Workbook book(WorkbookFixture("kinds.xlsx"));
    // The book has four sheets, so 0 and 5 lie just outside the valid positions 1 to 4.
    for (int sheet : {0, 5}) {
        EXPECT_THROW(book.ReadCells(sheet, [](const Cell&) { return true; }), WorkbookError);
    }
}

}  // namespace
}  // namespace kestrava::workbook
