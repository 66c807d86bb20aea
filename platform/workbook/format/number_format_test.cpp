#include "platform/workbook/format/number_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <map>

#include "platform/workbook/date_serial.h"
#include "platform/workbook/workbook.h"

namespace kestrava::workbook {
namespace {

QString Fixture(const char* name) {
    return QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/") + QString::fromUtf8(name);
}

// The fields of one line of a CSV file with double-quoted fields.
QStringList CsvFields(const QString& line) {
    QStringList fields(QString{});
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                fields.back() += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(QString{});
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

struct Shown {
    QString ours;
    QString format;
};

// Row by row: the text of column A of formats.xlsx as we show it, and its
// number format.
std::vector<Shown> OurTexts(const QString& file) {
    const rtl::FormatSettings fs;
    Workbook book(file);
    std::vector<Shown> shown;
    book.ReadCells(1, [&](const Cell& c) {
        if (c.col == 1) {
            shown.resize(static_cast<size_t>(c.row));
            shown.back().ours = FormatCellValue(c.value, book.NumberFormat(c.formatIndex, fs), fs);
            shown.back().format = book.NumberFormat(c.formatIndex, fs);
        }
        return true;
    });
    return shown;
}

// Where LibreOffice shows a value otherwise than the spreadsheet application
// does, the row's text is the application's.
struct Difference {
    int row;
    const char* ours;
    const char* why;
};
const Difference kDifferences[] = {
    {7, "1E15", "General is FloatToStr's text, 15 digits"},
    {8, "1E20", "General is FloatToStr's text"},
    {9, "1.5E-6", "General is FloatToStr's text"},
    {10, "1.23456789012346E16", "General is FloatToStr's text"},
    {16, "-0", "a negative value that rounds to zero keeps its sign"},
    {20, "-0.00", "a negative value that rounds to zero keeps its sign"},
    {30, "5.", "the decimal point shows without digits after it"},
    {64, "0    ", "a blank fraction is as wide as the fraction"},
    {119, "FALSE", "a Boolean is no number"},
    {120, "TRUE", "a Boolean is no number"},
    {132, "24", "y is a two-digit year"},
    {133, "2024", "yyy is a four-digit year"},
    {137, "10 P", "A/P keeps the letter case written"},
    {155, "00:00:00", "times round to the second"},
    {156, "00:00", "times round to the second"},
    {157, "12:00", "times round to the second"},
    {159, "1900-01-01", "serial 1 is 1900-01-01"},
    {160, "1900-02-28", "serials before the leap day 1900 never had"},
};

TEST(FormatCellValueTest, ShowsWhatLibreOfficeShowsWhereTheApplicationAgrees) {
    QFile csv(Fixture("formats.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const std::vector<Shown> ours = OurTexts(Fixture("formats.xlsx"));
    ASSERT_EQ(ours.size(), static_cast<size_t>(lines.size()));
    std::map<int, const Difference*> differences;
    for (const Difference& d : kDifferences) {
        differences[d.row] = &d;
    }
    for (qsizetype row = 1; row <= lines.size(); ++row) {
        const QStringList fields = CsvFields(lines[row - 1]);
        const Shown& s = ours[static_cast<size_t>(row - 1)];
        const auto d = differences.find(static_cast<int>(row));
        if (d != differences.end()) {
            EXPECT_EQ(s.ours.toStdString(), d->second->ours)
                << "row " << row << ": " << d->second->why;
        } else {
            EXPECT_EQ(s.ours.toStdString(), fields[0].toStdString())
                << "row " << row << ", format " << s.format.toStdString();
        }
    }
}

// LibreOffice's .xls of the same workbook: the formats come from FORMAT and
// XF records and give the same texts. LibreOffice rewrites some formats when
// it writes .xls ("yyy" as "yy\y"), and writes Booleans as numbers; those
// rows are left out.
TEST(FormatCellValueTest, TheXlsFileShowsTheSame) {
    const std::vector<Shown> xlsx = OurTexts(Fixture("formats.xlsx"));
    const std::vector<Shown> xls = OurTexts(Fixture("formats.xls"));
    ASSERT_EQ(xls.size(), xlsx.size());
    int compared = 0;
    for (size_t k = 0; k < xls.size(); ++k) {
        if (xls[k].format != xlsx[k].format || k + 1 == 119 || k + 1 == 120) {
            continue;
        }
        ++compared;
        EXPECT_EQ(xls[k].ours.toStdString(), xlsx[k].ours.toStdString())
            << "row " << k + 1 << ", format " << xlsx[k].format.toStdString();
    }
    EXPECT_GT(compared, 120);
}

TEST(FormatCellValueTest, SeparatorsAndDateOrderComeFromTheSettings) {
    rtl::FormatSettings german;
    german.decimalSeparator = u',';
    german.thousandSeparator = u'.';
    german.dateSeparator = u'.';
    german.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    CellValue number;
    number.kind = CellKind::kNumber;
    number.number = 1234567.891;
    EXPECT_EQ(FormatCellValue(number, "#,##0.00", german), "1.234.567,89");
    EXPECT_EQ(FormatCellValue(number, "General", german), "1234567,891");
    CellValue date;
    date.kind = CellKind::kDateTime;
    date.number = 45306.4375;
    EXPECT_EQ(FormatCellValue(date, BuiltInNumberFormat(14, german), german), "15.1.2024");
    EXPECT_EQ(FormatCellValue(date, BuiltInNumberFormat(22, german), german), "15.1.2024 10:30");
}

// A 1904 book's date-formatted numbers arrive as dates 1462 days on: only
// their calendar takes the shift, their durations and sign do not.
TEST(FormatCellValueTest, DurationsOfA1904BookAreNotShifted) {
    const rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
    const struct {
        double serial;
        const char* format;
        const char* text;
    } cases[] = {
        {1.5, "[h]:mm", "36:00"},
        {0.75, "[mm]:ss", "1080:00"},
        {-1.5, "[h]:mm;-[h]:mm", "-36:00"},
        {2.25, "[ss]", "194400"},
        {1, "yyyy-mm-dd", "1904-01-02"},
        {1.5, "General", "1.5"},
    };
    for (const auto& c : cases) {
        for (const bool date1904 : {false, true}) {
            CellValue v;
            v.kind = CellKind::kDateTime;
            v.number = SerialToDateTime(c.serial, date1904);
            v.date1904 = date1904;
            if (!date1904 && QByteArray(c.format).startsWith("yyyy")) {
                continue;
            }
            EXPECT_EQ(FormatCellValue(v, QString::fromLatin1(c.format), fs), c.text)
                << c.format << " " << c.serial << (date1904 ? " 1904" : " 1900");
        }
    }
    // The workbook marks the dates of a 1904 book so.
    Workbook book(Fixture("dates1904.xlsx"));
    bool marked = false;
    book.ReadCells(1, [&](const Cell& cell) {
        if (cell.value.kind == CellKind::kDateTime) {
            marked = cell.value.date1904;
        }
        return true;
    });
    EXPECT_TRUE(marked);
}

}  // namespace
}  // namespace kestrava::workbook
