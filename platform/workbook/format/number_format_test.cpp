/*
 * Checks the texts of formatted cells by three routes: fixture workbooks, tables of single values,
 * and sweeps of seeded random numbers. For the fixtures, OurTexts turns column A into one entry
 * per row, and the entry is held against the first field of the same line of a CSV file unless
 * kDifferences names another text for that row. Workbook, CSV file and table are tied by row
 * number alone, so they have to change together. The sweeps compare two ways to one text:
 * WriteText with Text, and FormatCellValue with a rounding by decimal digits written out in the
 * test.
 */
#include "platform/workbook/format/number_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>

#include "platform/rtl/date_time.h"
#include "platform/workbook/date_serial.h"
#include "platform/workbook/workbook.h"

namespace kestrava::workbook {
namespace {

// The macro has to be a plain string literal, because it is joined to the path by literal
// concatenation at compile time.
QString Fixture(const char* name) {
    return QStringLiteral(KESTRAVA_TESTDATA_DIR "/platform/workbook/") + QString::fromUtf8(name);
}

// The fields of one line of a CSV file with double-quoted fields.
QStringList CsvFields(const QString& line) {
    // Starts with one empty field, so back() is valid from the first character on and an empty
    // line still gives one field. Callers rely on that when they take fields[0].
    QStringList fields(QString{});
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote inside quotes is one quote character: "a""b" gives a"b. This has to
            // be tried before the closing quote, and the extra ++i steps over the second of the
            // pair, which would otherwise end the quoted part.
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
            // Opens the next field at once, so a trailing comma leaves an empty last field: "a,,"
            // gives three fields.
            fields.append(QString{});
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// One row of column A. The entry for row r lies at index r - 1; a row without a cell in that
// column keeps both texts empty.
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
            // Rows count from 1, so growing to c.row makes back() this row's entry and fills
            // skipped rows with empty ones: cells in rows 1 and 3 give three entries. This relies
            // on rows arriving in ascending order, since a smaller row would cut off the entries
            // after it.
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
    // Counted from 1, as the sheet's rows and the CSV file's lines are.
    int row;
    const char* ours;
    const char* why;
};
// A row listed here is compared with `ours` only, and its CSV text is not looked at. Inserting a
// row into the fixture moves the numbers of all rows after it.
const Difference kDifferences[] = {
    {7, "1E15", "General is FloatToStr's text, 15 digits"},
    {8, "1E20", "General is FloatToStr's text"},
    {9, "1.5E-6", "General is FloatToStr's text"},
    {10, "1.23456789012346E16", "General is FloatToStr's text"},
    {16, "-0", "a negative value that rounds to zero keeps its sign"},
    {20, "-0.00", "a negative value that rounds to zero keeps its sign"},
    {30, "5.", "the decimal point shows without digits after it"},
    {64, "0    ", "a blank fraction is as wide as the fraction"},
    {103, "-low", "a condition with a negative bound keeps the sign"},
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
    // Skipping empty parts drops the piece after the last line break. The split happens before
    // quotes are read, so a field may not contain a line break, and a blank line in the middle
    // would shift the rows after it.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const std::vector<Shown> ours = OurTexts(Fixture("formats.xlsx"));
    // Has to stop the test, not just report: the loop below indexes `ours` by the number of CSV
    // lines.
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
        // k counts from 0, so k + 1 is the sheet's row. A row is compared only when both files
        // give the same format text, since a rewritten format may rightly show something else.
        if (xls[k].format != xlsx[k].format || k + 1 == 119 || k + 1 == 120) {
            continue;
        }
        ++compared;
        EXPECT_EQ(xls[k].ours.toStdString(), xlsx[k].ours.toStdString())
            << "row " << k + 1 << ", format " << xlsx[k].format.toStdString();
    }
    // Keeps the skipping above honest: if the formats of one file were read wrongly, nearly every
    // row would be passed over and the test would succeed without comparing anything.
    EXPECT_GT(compared, 120);
}

// The comma and point in a format code are fixed symbols; only the text shown takes the separators
// of the settings. Formats 14 and 22 take just the order and separator from "dd.MM.yyyy", not its
// leading zeros, hence 15.1.2024. The fraction 0.4375 of a day is 10.5 hours, shown as 10:30.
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
            // In a 1904 book serial 1.5 becomes 1463.5 here, yet "[h]:mm" must show 36:00, which
            // is 1.5 times 24 hours. The date1904 flag set below is what lets the formatter take
            // the 1462 days out again.
            v.number = SerialToDateTime(c.serial, date1904);
            v.date1904 = date1904;
            // The calendar text in the table belongs to the 1904 epoch, where serial 0 is
            // 1904-01-01 and serial 1 the day after, so it can't hold for a 1900 book.
            if (!date1904 && QByteArray(c.format).startsWith("yyyy")) {
                continue;
            }
            EXPECT_EQ(FormatCellValue(v, QString::fromLatin1(c.format), fs), c.text)
                << c.format << " " << c.serial << (date1904 ? " 1904" : " 1900");
        }
    }
    // The workbook marks the dates of a 1904 book so.
    Workbook book(Fixture("dates1904.xlsx"));
    // Holds the flag of the last date cell read and stays false when the sheet yields none, so the
    // check below also fails if no cell is recognised as a date.
    bool marked = false;
    book.ReadCells(1, [&](const Cell& cell) {
        if (cell.value.kind == CellKind::kDateTime) {
            marked = cell.value.date1904;
        }
        return true;
    });
    EXPECT_TRUE(marked);
}

// Texts the spreadsheet application shows for books of the 1904 date
// system: the epoch shift leaves the rounding of the time alone, and a
// negative duration is "-" and the duration.
TEST(FormatCellValueTest, ElapsedTimesOfA1904BookAsTheApplicationShowsThem) {
    // Adding 1462 days costs a serial some of its lowest bits, so the seconds must be rounded and
    // not cut off: 1.000011574 days are about 86400.99999 seconds and show as 86401. The sign has
    // to be judged without the shift as well: -1 arrives as 1461, a positive number, and still
    // shows as "-" before the date of serial 1.
    const rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
    const struct {
        double serial;
        const char* format;
        const char* text;
    } cases[] = {
        {1.0 / 3, "[s]", "28800"},
        {1.000011574, "[s]", "86401"},
        {1.000011574, "[ss]", "86401"},
        {1.0 / 3, "[s].0", "28800.0"},
        {1.0 / 3, "[s].000", "28800.000"},
        {-(69 * 3600 + 18 * 60 + 44) / 86400.0, "[h]:mm:ss", "-69:18:44"},
        {-7384 / 86400.0, "[h]:m:s.000", "-2:3:4.000"},
        {-7384 / 86400.0, "[s].000", "-7384.000"},
        {-1, "yyyy-mm-dd", "-1904-01-02"},
    };
    for (const auto& c : cases) {
        CellValue v;
        v.kind = CellKind::kDateTime;
        v.number = SerialToDateTime(c.serial, true);
        v.date1904 = true;
        EXPECT_EQ(FormatCellValue(v, QString::fromLatin1(c.format), fs), c.text)
            << c.format << " " << c.serial;
    }
}

// Format details where the spreadsheet application's text is known.
TEST(FormatCellValueTest, FormatDetailsAsTheApplicationShowsThem) {
    const rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
    const struct {
        double number;
        const char* format;
        const char* text;
    } cases[] = {
        // A negative bound keeps the sign; [<0] drops it.
        {-11, "[<-10]#\" Wow\"", "-11 Wow"},
        {-11, "[<=-10]#\" Wow\"", "-11 Wow"},
        {-11, "[< -10]#\" Wow\"", "-11 Wow"},
        {-11, "[<0]#\" Wow\"", "11 Wow"},
        // Commas after the whole part and after the fraction scale; one
        // before every digit is itself.
        {1234567, "#,.#,", "1.2"},
        {1234567, ",#", ",1234567"},
        {1234567, ",0", ",1234567"},
        // A blank stands for a digit and for its separator.
        {1234567, "?,?????????", "    1,234,567"},
        {1, "?,???", "    1"},
        // m after s is minutes.
        {(12 * 3600 + 5 * 60 + 7) / 86400.0, "s:m\" @ hour \"[hh]", "7:5 @ hour 12"},
    };
    for (const auto& c : cases) {
        CellValue v;
        v.kind = CellKind::kNumber;
        v.number = c.number;
        EXPECT_EQ(FormatCellValue(v, QString::fromUtf8(c.format), fs), QString::fromUtf8(c.text))
            << c.format << " " << c.number;
    }
    // The Japanese era of a Japanese-locale format.
    CellValue date;
    // The two days in January 1989 are neighbours on either side of a change of era, so the era
    // must be chosen by the full date: the year alone can't tell Showa 64 from Heisei 1. The later
    // checks cover the shorter names, one character for gg and a Latin letter for g.
    date.kind = CellKind::kDateTime;
    const QString era = QString::fromUtf8("[$-411]ggge\"年\"m\"月\"d\"日\"");
    for (const auto& [day, text] : {std::pair{rtl::EncodeDate(2024, 3, 1), "令和6年3月1日"},
                                    std::pair{rtl::EncodeDate(1989, 1, 7), "昭和64年1月7日"},
                                    std::pair{rtl::EncodeDate(1989, 1, 8), "平成1年1月8日"}}) {
        date.number = day;
        EXPECT_EQ(FormatCellValue(date, era, fs), QString::fromUtf8(text));
    }
    date.number = rtl::EncodeDate(2024, 3, 1);
    EXPECT_EQ(FormatCellValue(date, QString::fromUtf8("[$-411]gge"), fs), QString::fromUtf8("令6"));
    EXPECT_EQ(FormatCellValue(date, QString::fromUtf8("[$-411]ge.m.d"), fs), "R6.3.1");
}

// The texts WriteText writes itself are Text's to the character, for every
// kind of value, also into a buffer that held a text before or is shared.
TEST(FormatCellValueTest, WriteTextGivesTextsResult) {
    using Shape = CellFormat::Shape;
    const struct {
        const char* format;
        Shape shape;
    } formats[] = {
        {"General", Shape::kGeneral},
        {"0", Shape::kFixed},
        {"0.00", Shape::kFixed},
        {"#,##0", Shape::kFixed},
        {"#,##0.00", Shape::kFixed},
        {"000#", Shape::kOther},
        {"#,##0.00 [$\u20ac-407];-#,##0.00 [$\u20ac-407]", Shape::kFixed},
        {"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", Shape::kFixed},
        {"0%", Shape::kFixed},
        {"0.00%", Shape::kFixed},
        {"00000", Shape::kFixed},
        {"0.", Shape::kFixed},
        {"#,##0,", Shape::kOther},
        {"#,##0;[Red]-#,##0;\"zero\"", Shape::kOther},
        {"[>=100]0;0.00", Shape::kOther},
        {"0.00E+00", Shape::kOther},
        {"# ?/?", Shape::kOther},
        {"0.0#", Shape::kOther},
        {"yyyy-mm-dd hh:mm", Shape::kDate},
        {"m/d/yyyy", Shape::kDate},
        {"d-mmm-yy h:mm:ss AM/PM", Shape::kDate},
        {"[h]:mm:ss.00", Shape::kDate},
        {"dddd, mmmm d", Shape::kDate},
        {"@", Shape::kOther},
        {"\"Total: \"@", Shape::kOther},
        {"General;-General", Shape::kOther},
    };
    // Chosen for the places where a direct writer and Text could part: signed zero, halves,
    // subnormals, infinity and NaN. 9999999.995 gains a digit when rounded to two places and so
    // needs another thousands separator; 45292.999999 is less than a tenth of a second before
    // midnight, so rounding to the second carries into the next day.
    const double numbers[] = {0,      -0.0,       1,          -1,      7,        42,
                              999,    1000,       -1234567,   123456789012345.0,
                              1e15,   1e21,       -1e21,      0.1 + 0.2, 1e-7,   -1e-7,
                              0.5,    1.005,      2.675,      0.125,   -0.125,   99.995,
                              0.37,   12.3456,    45292.354166666664,  45292.999999,
                              -45292.5, 1.0 / 3,  9999999.995, 4.35,   1e308,
                              0.0001, -0.0001, 0.00015, 0.000099, 999999999.5, 1e9 + 0.5,
                              123456.654321, -0.1234567, 0.3 - 0.1, 2.5e-5, 0.07,
                              5.8756919563726767e-310, -4.9406564584124654e-324,
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    rtl::FormatSettings comma = rtl::FormatSettings::Invariant();
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    for (const rtl::FormatSettings& fs : {rtl::FormatSettings::Invariant(), comma}) {
        for (const auto& f : formats) {
            const CellFormat format(QString::fromUtf8(f.format));
            // The text comparison alone would not notice a format that lost its direct path,
            // because WriteText then falls back on Text and still agrees.
            EXPECT_EQ(format.shape(), f.shape) << f.format;
            std::vector<double> all(std::begin(numbers), std::end(numbers));
            // And values of every size, from a fixed seed, with halves at
            // the second decimal among them.
            std::mt19937_64 random(77);
            // Sizes run from 1e-10 to 1e19 with alternating signs, and the second value of each
            // round ends in a half cent. The generator is seeded anew for each format, and a draw
            // added or removed here changes the values that follow it.
            for (int k = 0; k < 200; ++k) {
                const double size = std::pow(10.0, double(int(random() % 30)) - 10);
                const double n = double(random() % 2000000) / 1000000 * size;
                all.push_back(k % 2 ? n : -n);
                all.push_back(double(random() % 100000) / 100 + 0.005);
            }
            std::vector<CellValue> values;
            for (const double n : all) {
                for (const CellKind kind : {CellKind::kNumber, CellKind::kDateTime}) {
                    // The flag is set on plain numbers too, so that both functions have to treat
                    // it alike for either kind.
                    for (const bool date1904 : {false, true}) {
                        CellValue v;
                        v.kind = kind;
                        v.number = n;
                        v.date1904 = date1904;
                        values.push_back(v);
                    }
                }
            }
            CellValue text;
            text.kind = CellKind::kText;
            text.text = QStringLiteral("Z\u00fcrich");
            values.push_back(text);
            CellValue flag;
            flag.kind = CellKind::kBoolean;
            flag.boolean = true;
            values.push_back(flag);
            values.push_back(CellValue{});
            QString reused = QStringLiteral("a longer text held before");
            for (const CellValue& v : values) {
                const QString expected = format.Text(v, fs);
                // QString copies share their buffer until one is written, so WriteText meets a
                // shared buffer here and must leave `held` as it was. The copy in heldText is a
                // std::u16string because another QString would share that same buffer and change
                // along with it.
                const QString held = reused;  // shares the buffer
                const std::u16string heldText = held.toStdU16String();
                format.WriteText(v, reused, fs);
                EXPECT_EQ(reused, expected) << f.format << " " << v.number << " kind "
                                            << int(v.kind) << (v.date1904 ? " 1904" : "");
                EXPECT_EQ(held.toStdU16String(), heldText) << "a shared buffer was written";
                // A null string covers the other start: no buffer to reuse and no earlier text.
                QString fresh;
                format.WriteText(v, fresh, fs);
                EXPECT_EQ(fresh, expected) << f.format << " " << v.number;
            }
        }
    }
}

// The application keeps 15 significant digits, rounded half up, and rounds
// those half up to the places shown: the same rule written out here from
// Qt's digits, against values of few and of many decimal places.
TEST(FormatCellValueTest, FixedPlacesRoundTheFifteenDigitsHalfUp) {
    // Works on decimal digits, so the binary value behind them has no say: 1.005 is stored
    // slightly below that, but its 15 digits are 1.00500000000000 and two places give 1.01.
    // `point` is the number of digits before the decimal point and may be zero or negative. The
    // value must be positive, as a minus sign would move the positions the digits are taken from.
    const auto expected = [](double value, int places) {
        const QByteArray e = QByteArray::number(value, 'e', 14);  // d.dddddddddddddde+xx
        std::string digits = e.left(1).toStdString() + e.mid(2, 14).toStdString();
        int point = e.mid(17).toInt() + 1;
        // The number of leading digits that survive. Below zero, the value is too small to reach
        // the last place even by rounding: 1e-7 with two places gives -4 and shows 0.00. At
        // exactly zero the first digit still decides, so 0.5 with no places becomes 1.
        const int keep = point + places;
        if (keep < 0) {
            digits.clear();
        } else if (keep < int(digits.size())) {
            bool up = digits[size_t(keep)] >= '5';
            digits.resize(size_t(keep));
            // Carries upwards for as long as it meets nines. For 99.995 with two places, 9999
            // turns into 0000 and k passes the front; a 1 is then put before it and `point` grows
            // from 2 to 3, giving 100.00.
            for (int k = keep - 1; up; --k) {
                if (k < 0) {
                    digits.insert(digits.begin(), '1');
                    ++point;
                    break;
                }
                up = digits[size_t(k)] == '9';
                digits[size_t(k)] = up ? '0' : char(digits[size_t(k)] + 1);
            }
        }
        // Writes out the zeros between the decimal point and the first digit: 0.07 has the digit 7
        // and `point` -1, so one zero goes in front and the fraction reads 07.
        if (point <= 0) {
            digits.insert(0, size_t(-point), '0');
            point = 0;
        }
        // Only ever lengthens. 12345678.123456 with nine places needs 17 digits and has 15, so two
        // zeros are added and the substr calls below stay in range.
        digits.resize(std::max(digits.size(), size_t(point + places)), '0');
        std::string whole = digits.substr(0, size_t(point));
        // With nothing but zeros, or nothing at all, the search gives npos; the min turns that
        // into erasing the whole text, which is then shown as "0".
        whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
        const std::string text = (whole.empty() ? "0" : whole) +
                                 (places > 0 ? "." + digits.substr(size_t(point), size_t(places))
                                             : "");
        return QString::fromStdString(text);
    };
    std::vector<double> values = {0.0001, 0.00015, 0.0005, 0.125, 0.5, 1.005, 2.675, 9.995,
                                  99.995, 4.35, 0.07 * 100, 1.0 / 3, 45292.35486111111,
                                  999999999.5, 123456.654321, 0.1 + 0.2, 1e-7, 12345678.123456};
    std::mt19937_64 random(77);
    for (int k = 0; k < 3000; ++k) {
        const int places = int(random() % 8);
        const double scale = std::pow(10.0, places);
        // Gives values with at most `places` decimals, while the next line spreads three-digit
        // fractions over sizes from 1e-4 to 1e7.
        values.push_back(double(random() % 100000000) / scale);
        values.push_back(double(random() % 1000) / 1000 * std::pow(10.0, int(random() % 12) - 4));
    }
    for (int places = 0; places <= 9; ++places) {
        const QString format = places == 0 ? QStringLiteral("0")
                                           : QStringLiteral("0.") + QString(places, u'0');
        for (const double v : values) {
            // Random values can be zero, and `expected` is meant for positive ones.
            if (v <= 0) {
                continue;
            }
            CellValue value;
            value.kind = CellKind::kNumber;
            value.number = v;
            // Ends the test at the first mismatch; with some 6000 values at ten settings, one
            // broken rounding rule would otherwise flood the output.
            ASSERT_EQ(FormatCellValue(value, format, rtl::FormatSettings::Invariant()),
                      expected(v, places))
                << v << " with " << places << " places";
        }
    }
}

}  // namespace
}  // namespace kestrava::workbook
