#include <gtest/gtest.h>

#include <QFile>
#include <stdexcept>

#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using K = TDataSourceType;

const QString kSheets = QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/excel/sheets.xlsx");
const QString kKinds = QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/kinds.xlsx");
const QString kHeader = QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/excel/header.xlsx");

class ExcelSourceTest : public testing::FormatSourceTest {
  protected:
    // A source of `table` in `file` read through `fields` source fields.
    TReaderConnection Excel(const QString& file, const QString& table, int fields = 3) {
        TReaderConnection c = Connection(K::dsExcel);
        c.SourceFile = file;
        c.IsTable = true;
        c.Tables = table;
        SetFields(fields);
        return c;
    }

    void SetFields(int n, bool visible = false) {
        auto fields = std::make_shared<TFieldMaps>();
        for (int i = 0; i < n; ++i) {
            TFieldMap f;
            f.FieldName = QStringLiteral("F%1").arg(i);
            f.Visible = visible;
            fields->push_back(f);
        }
        reader_.SetSourceFields(fields);
    }

    QStringList CountLines() const { return log_.filter("Data Source has"); }
};

TEST_F(ExcelSourceTest, ReadsTheNamedSheetAndDropsItsQuotes) {
    for (const QString& table : {QStringLiteral("Sheet2"), QStringLiteral("\"Sheet2\"")}) {
        TReaderConnection c = Excel(kSheets, table);
        c.HeaderLines = 1;
        ASSERT_TRUE(Read(c));
        ASSERT_EQ(rows_.size(), 10);
        EXPECT_EQ(rows_[0], (QStringList{"1", "name 1", "1.5"}));
        EXPECT_EQ(reader_.Connection().Table, QStringLiteral("Sheet2"));
        // The progress names the workbook and the sheet being read.
        EXPECT_EQ(reader_.StatusInfo().Source, kSheets + QStringLiteral(":Sheet2"));
    }
    EXPECT_EQ(FieldNames(), (QStringList{"F0", "F1", "F2"}));
    EXPECT_EQ(reader_.FieldDescs[2].DataType, QStringLiteral("WIDESTRING"));
    EXPECT_EQ(reader_.FieldDescs[2].Length, 20);
}

// A cell a row lacks is empty, whatever the row before held there: the
// values' buffers are reused from row to row, through the spill and not.
TEST_F(ExcelSourceTest, ACellARowLacksIsEmpty) {
    const QString gaps = QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/excel/gaps.xlsx");
    const QList<QStringList> expected = {
        {"a long first text", "-1,234.50", "2024-01-01 08:30"},
        {"2", "", ""},
        {"", "", ""},
        {"", "Z\u00fcrich", ""},
        {"x_x0041_y", "", "b"},
    };
    ASSERT_TRUE(Read(Excel(gaps, QStringLiteral("Gaps"))));
    ASSERT_EQ(rows_.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(rows_[r], expected[r]) << r;
        for (qsizetype f = 0; f < 3; ++f) {
            EXPECT_EQ(nulls_[r][f], expected[r][f].isEmpty()) << r << " " << f;
        }
    }
}

// The count line gives the last row's index, whatever the header rows; a
// sheet row without cells is a row of nulls.
TEST_F(ExcelSourceTest, HeaderRowsAndTheRecordCount) {
    for (const std::uint32_t header : {1u, 0u}) {
        TReaderConnection c = Excel(kSheets, QStringLiteral("Sheet2"));
        c.HeaderLines = header;
        Read(c);
        EXPECT_EQ(CountLines(), QStringList{"Information|Data Source has: 10 Record(s)"});
        ASSERT_EQ(rows_.size(), 11 - qsizetype(header));
        EXPECT_EQ(reader_.StatusInfo().Max, 11 - header);
        EXPECT_EQ(reader_.StatusInfo().Position, 11 - header);
        EXPECT_EQ(nulls_[5 - header], (QList<bool>{true, true, true}));
        EXPECT_EQ(rows_.last(), (QStringList{"10", "name 10", "15"}));
    }
}

TEST_F(ExcelSourceTest, FootersAndRecordLimits) {
    struct Case {
        bool readAll;
        std::uint32_t limit, header, footer;
        int first, count;
        bool limitLine;
    };
    const Case cases[] = {
        {true, 0, 1, 2, 2, 97, false},
        {false, 3, 1, 0, 2, 3, true},
        // The limit cut the sheet before its end: its last rows are no footers.
        {false, 10, 1, 2, 2, 10, true},
        {false, 200, 1, 2, 2, 97, false},
    };
    for (const Case& k : cases) {
        TReaderConnection c = Excel(kSheets, QStringLiteral("Big"), 1);
        c.ReadAllData = k.readAll;
        c.NoOfRecordsToRead = k.limit;
        c.HeaderLines = k.header;
        c.FooterLines = k.footer;
        Read(c);
        ASSERT_EQ(rows_.size(), k.count) << k.limit;
        EXPECT_EQ(rows_[0][0], QString::number(k.first));
        EXPECT_EQ(rows_.last()[0], QString::number(k.first + k.count - 1));
        EXPECT_EQ(log_.filter("Read first ").size(), k.limitLine ? 1 : 0) << k.limit;
    }
}

TEST_F(ExcelSourceTest, NamedRangesAndDottedSheetNames) {
    TReaderConnection c = Excel(kKinds, QStringLiteral("Values.Range1"));
    c.HeaderLines = 1;
    Read(c);
    // B3:D10 without its header row: sheet rows 4 to 10, from column B.
    EXPECT_EQ(CountLines(), QStringList{"Information|Data Source has: 7 Record(s)"});
    ASSERT_EQ(rows_.size(), 7);
    EXPECT_EQ(rows_[2], (QStringList{"18:00", "", ""}));
    EXPECT_EQ(rows_[6], (QStringList{"", "", ""}));

    // A sheet whose name holds a dot is found whole.
    Read(Excel(kKinds, QStringLiteral("Dot.Sheet"), 1));
    EXPECT_EQ(rows_, QList<QStringList>{{"dotted"}});
}

// Fields are read by position; a listed name that is the header cell of
// another column, of the sheet or of the range, is warned of.
TEST_F(ExcelSourceTest, FieldsNamedByAnotherHeaderCellAreWarnedOf) {
    const auto warning = [](const char* name, int field, int column) {
        return QStringLiteral("Warning|The job script's SourceFields list %1 as field %2, but the "
                              "header has it as column %3; the field reads column %2")
            .arg(QLatin1String(name))
            .arg(field)
            .arg(column);
    };
    TReaderConnection c = Excel(kSheets, QStringLiteral("Sheet2"));
    c.HeaderLines = 1;
    List({"Amount", "name", "[ID]"});
    Read(c);
    ASSERT_EQ(rows_.size(), 10);
    EXPECT_EQ(rows_[0], (QStringList{"1", "name 1", "1.5"}));
    EXPECT_EQ(Lines("Warning"), (QStringList{warning("Amount", 1, 3), warning("[ID]", 3, 1)}));

    c = Excel(kHeader, QStringLiteral("Header.Shifted"));
    c.HeaderLines = 1;
    List({"q", "p"});
    Read(c);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1", "2"}}));
    EXPECT_EQ(Lines("Warning"), (QStringList{warning("q", 1, 2), warning("p", 2, 1)}));

    // Without a header row, or with the header's own order, nothing is said.
    c = Excel(kHeader, QStringLiteral("Header"));
    List({"c", "b", "a"});
    Read(c);
    EXPECT_EQ(rows_.first(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(Lines("Warning").isEmpty());
    c.HeaderLines = 1;
    List({"a", "b", "c"});
    Read(c);
    EXPECT_EQ(rows_.first(), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(Lines("Warning").isEmpty());
}

// A sheet or a range the workbook does not have is an error that names it
// and lists what the workbook has; the other sheets of the job are read.
TEST_F(ExcelSourceTest, ANameOfNoSheetOrRangeIsAnError) {
    Read(Excel(kKinds, QStringLiteral("Nothing;Values.Missing;Dot.Sheet"), 1));
    EXPECT_EQ(rows_, QList<QStringList>{{"dotted"}});
    EXPECT_TRUE(CountLines().filter("Data Source has").size() == 1);
    const QString has = QStringLiteral(
        "; it has: Values, Second, Dot.Sheet, Empty, Values.Range1, Second.Cell1, "
        "Second.Local, Values.Cols, Values.Rows, Dot.Sheet.DotRange");
    EXPECT_EQ(Lines("Error"), (QStringList{
                                  "Error|The sheet \"Nothing\" is not in " + kKinds + has,
                                  "Error|The range \"Values.Missing\" is not in " + kKinds + has,
                              }));
    EXPECT_EQ(noData_, 2);
    EXPECT_TRUE(reader_.ErrorSeen());
}

// The field's Visible flag chooses the plain value over the shown one.
TEST_F(ExcelSourceTest, VisibleFieldsTakeThePlainValue) {
    TReaderConnection c = Excel(kSheets, QStringLiteral("Shown"));
    Read(c);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1,234.50", "42", "25%"}}));
    SetFields(3, true);
    Read(c);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1234.5", "42", "0.25"}}));
}

TEST_F(ExcelSourceTest, FieldsBeyondTheColumnsAndNoFieldsAtAll) {
    TReaderConnection c = Excel(kSheets, QStringLiteral("Sheet2"), 4);
    c.HeaderLines = 1;
    Read(c);
    EXPECT_EQ(rows_[0], (QStringList{"1", "name 1", "1.5", ""}));
    EXPECT_TRUE(nulls_[0][3]);
    c = Excel(kSheets, QStringLiteral("Sheet2"), 0);
    c.HeaderLines = 1;
    Read(c);
    ASSERT_EQ(rows_.size(), 10);
    EXPECT_TRUE(rows_[0].isEmpty());
}

// A workbook that does not open is an Error line per sheet; the read goes on
// and counts as failed.
TEST_F(ExcelSourceTest, AWorkbookThatDoesNotOpen) {
    QFile f(Path(QStringLiteral("bad.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    EXPECT_TRUE(Read(Excel(f.fileName(), QStringLiteral("Sheet1;Sheet2"))));
    ASSERT_EQ(Lines("Error").size(), 2);
    EXPECT_TRUE(Lines("Error")[0].startsWith("Error|Cannot open workbook "));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData_, 2);
    EXPECT_TRUE(reader_.ErrorSeen());
}

// A cell or number format the workbook cannot read costs only itself: a
// Warning line names it, and the rows are read.
TEST_F(ExcelSourceTest, ADamagedCellIsAWarningNamingIt) {
    const QString dir = QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/");
    EXPECT_TRUE(Read(Excel(dir + "bad/missing-shared-string.xls", QStringLiteral("Calc"), 1)));
    EXPECT_EQ(Lines("Warning"),
              QStringList{"Warning|Workbook sheet Calc, cell A3 could not be read (shared "
                          "string 99999 does not exist); it is left empty"});
    ASSERT_GT(rows_.size(), 4);
    EXPECT_EQ(rows_[2], QStringList{""});
    EXPECT_EQ(rows_[3], QStringList{"2020-02-29 12:00"});
    EXPECT_FALSE(reader_.ErrorSeen());

    Read(Excel(dir + "bad/short-format.xls", QStringLiteral("Dates"), 2));
    EXPECT_EQ(Lines("Warning"),
              QStringList{"Warning|A number format of the workbook could not be read (record "
                          "0x041e at offset 511 is too short); its cells show as General"});
    EXPECT_EQ(rows_[0], (QStringList{"due", "45352"}));
}

TEST_F(ExcelSourceTest, AFailingConsumerFailsTheRead) {
    reader_.onSetData = [](const TTrValues&) { throw std::runtime_error("target failed"); };
    EXPECT_THROW(Read(Excel(kSheets, QStringLiteral("Sheet2"))), std::runtime_error);
}

TEST_F(ExcelSourceTest, StopFlagEndsTheSheet) {
    stopAfter_ = 4;
    Read(Excel(kSheets, QStringLiteral("Big;Sheet2"), 1));
    EXPECT_EQ(rows_.size(), 4);
}

// LibreOffice wrote the same workbook as .xlsx and as .xls: both read alike.
TEST_F(ExcelSourceTest, XlsAndXlsxGiveTheSameRows) {
    const QString dir = QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/");
    Read(Excel(dir + "calc.xlsx", QStringLiteral("Calc"), 7));
    const QList<QStringList> xlsx = rows_;
    Read(Excel(dir + "calc.xls", QStringLiteral("Calc"), 7));
    EXPECT_EQ(rows_, xlsx);
    ASSERT_GT(rows_.size(), 1000);
    EXPECT_EQ(rows_[0], (QStringList{"21", "42", "xy", "TRUE", "#DIV/0!", "", "2.625"}));
}

TEST_F(ExcelSourceTest, FieldCountEstimate) {
    struct Case {
        QString file, table;
        int count;
    };
    const Case cases[] = {
        {kSheets, "Wide", 6},
        {kSheets, "Nothing", 1},
        {kKinds, "Values.Range1", 3},
        {kKinds, "Dot.Sheet", 1},
    };
    for (const Case& k : cases) {
        TReaderConnection c = Excel(k.file, k.table);
        c.Table = k.table;
        reader_.SetConnection(c);
        EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), k.count) << k.table.toStdString();
    }
    TReaderConnection c = Excel(Path(QStringLiteral("missing.xlsx")), QString());
    reader_.SetConnection(c);
    log_.clear();
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 0);
    ASSERT_EQ(Lines("Error").size(), 1);
    EXPECT_TRUE(Lines("Error")[0].startsWith("Error|Cannot open source file "));
}

}  // namespace
}  // namespace kestrava
