/*
 * Checks the script functions from the outside: source text is run through the interpreter, and
 * the value it gives or the error it raises is compared with a table of expected rows. The fixture
 * fixes the format settings, registers the library in an adapter of its own and builds one program
 * over it; the row helpers then replace that program's source and run it, row after row. Tests
 * that depend on separators or the time zone put a further scoped setting over the fixture's. Two
 * places go round the fixture: the regular expression function is also called directly from C++,
 * and the Delete statement is tried on an adapter that holds the system functions too.
 */
#include "core/zubfunctions/registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "core/zubfunctions/xml_regex.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/script/program.h"
#include "platform/script/stdlib/standard_sets.h"
#include "testing/scoped_env.h"

namespace kestrava::zub {
namespace {

using script::Variant;
using ::testing::HasSubstr;

// Expressions run through the interpreter against an adapter that holds only
// this library. A few names come from the value callback: CRLF, NULLV (a
// null) and EMPTYV (an unassigned value).
class ZubFunctionsTest : public ::testing::Test {
  protected:
    // Invariant settings are in place before anything runs, so expected texts such as '0.1' or
    // '28/02/2021' do not vary with the machine's locale.
    ZubFunctionsTest() : settings_(rtl::FormatSettings::Invariant()) {
        // Registration requires an adapter that is not sealed, so it comes before a program is
        // built over the adapter.
        RegisterZubFunctions(adapter_);
        program_ = std::make_unique<script::Program>(adapter_);
        program_->SetOnGetValue(
            [](const QString& name, std::span<const Variant> args, Variant& value) {
                // These names are plain values, so one used with arguments is refused. False
                // leaves a name unresolved: Year('01012003', 'DDMMYYYY') must end as "Undeclared
                // Identifier 'Year'".
                if (!args.empty()) {
                    return false;
                }
                if (name.compare("CRLF", Qt::CaseInsensitive) == 0) {
                    value = QStringLiteral("\r\n");
                } else if (name.compare("NULLV", Qt::CaseInsensitive) == 0) {
                    // Null and unassigned are kept apart because conversions treat them
                    // differently: UpperCase(EMPTYV) gives an empty text, while UpperCase(NULLV)
                    // raises a conversion error.
                    value = Variant::Null();
                } else if (name.compare("EMPTYV", Qt::CaseInsensitive) == 0) {
                    value = Variant();
                } else {
                    return false;
                }
                return true;
            });
    }

    // Replaces the source of the one shared program and runs it. Whatever the script raises passes
    // through to the caller, which ErrorOf and ExpectAll rely on.
    Variant Eval(const QString& expression) {
        program_->SetSource(expression);
        return program_->Run();
    }

    // The message of the error the expression raises.
    QString ErrorOf(const QString& expression) {
        // Only ScriptError is turned into a text; another kind of exception leaves the helper and
        // fails the test. Rows about a routine's own failure, such as "Invalid argument to date
        // encode", therefore also require that the interpreter hands it on as a ScriptError.
        try {
            const Variant v = Eval(expression);
            // A success gives a marker instead of a message. ExpectErrors then fails and prints
            // the value that came back, and the case test looks for the "<no error" prefix to tell
            // success from failure.
            return "<no error: " + script::DebugString(v) + ">";
        } catch (const script::ScriptError& e) {
            return e.message();
        }
    }

    // An expected Variant() stands for a call that gives no value, as StringToFile and
    // ReleaseMemory do.
    struct Row {
        QString expression;
        Variant expected;
    };

    // Rows run in the order written, and later ones may build on what earlier ones did: the file
    // rows read and copy a file that the first of them writes.
    void ExpectAll(std::initializer_list<Row> rows) {
        for (const Row& r : rows) {
            // The try block is inside the loop, so a row that throws is reported with its
            // expression and the rows after it still run.
            try {
                const Variant got = Eval(r.expression);
                EXPECT_EQ(got, r.expected)
                    << r.expression.toStdString() << " gave "
                    << script::DebugString(got).toStdString() << ", expected "
                    << script::DebugString(r.expected).toStdString();
            } catch (const std::exception& e) {
                ADD_FAILURE() << r.expression.toStdString() << " failed: " << e.what();
            }
        }
    }

    struct ErrorRow {
        QString expression;
        QString message_part;
    };

    void ExpectErrors(std::initializer_list<ErrorRow> rows) {
        for (const ErrorRow& r : rows) {
            EXPECT_THAT(ErrorOf(r.expression).toStdString(),
                        HasSubstr(r.message_part.toStdString()))
                << r.expression.toStdString();
        }
    }

    // A Pascal string literal.
    static QString Quoted(const QString& text) {
        // Quotes inside the text are doubled, or the literal would end early: it's.txt becomes
        // 'it''s.txt'. The text is copied first because replace() changes the string it is called
        // on.
        return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
    }

    // The order of these members matters: they are destroyed in reverse, so the program goes
    // before the adapter it was built on, and the format settings are released last.
    rtl::ScopedDefaultFormatSettings settings_;
    script::Adapter adapter_;
    std::unique_ptr<script::Program> program_;
};

// Decimal comma, and dots between date and time parts.
rtl::FormatSettings DottedSettings() {
    rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
    fs.decimalSeparator = u',';
    fs.thousandSeparator = u'.';
    fs.dateSeparator = u'.';
    fs.timeSeparator = u'.';
    return fs;
}

TEST_F(ZubFunctionsTest, NamesCountsAndConversions) {
    ExpectAll({
        {"UPPERCASE('abc') + uppercase('d') + UpperCase('e')", QString("ABCDE")},
        {"IntegerToString(7)", QString("7")},
        {"UpperCase(EMPTYV)", QString("")},
        {"Iif(1, 'a', 'b')", QString("a")},
        {"Iif('false', 1, 2.5)", Variant(2.5)},
        {"Iif(0.5, True, False)", Variant(true)},
        // No failure leaves GetExcelCellValue, not even a null argument's.
        {"GetExcelCellValue('', 'Sheet1', 'A1')", QString("")},
        {"GetExcelCellValue(NULLV, 'Sheet1', 'A1')", QString("")},
    });
    // The value cannot be known beforehand, so its length is checked: 32 hexadecimal digits, four
    // hyphens and two braces make 38. GUID without parentheses is a call with no arguments.
    EXPECT_EQ(Eval("GUID").AsString().size(), 38);
    // Iif is an ordinary function, so both of its values are computed before the call: 1 div 0
    // raises even though the condition is True.
    ExpectErrors({
        {"GUID(1)", "Too many actual parameters"},
        {"Replace('a', 'b')", "Not enough parameters"},
        {"UpperCase(NULLV)", "Could not convert variant of type (Null) into type (UnicodeString)"},
        {"Iif(True, 1, 1 div 0)", "Division by zero"},
        {"Year('01012003', 'DDMMYYYY')", "Undeclared Identifier 'Year'"},
    });
}

// In a run of `+` the case functions map the text the run builds, where it
// is; what they give there must be what they give alone.
TEST_F(ZubFunctionsTest, CaseInARunOfPlusGivesWhatItGivesAlone) {
    // The long text has 18 units, enough for the path that maps four ASCII units at a time, which
    // it leaves at the sharp s; the shorter ones go through the table from the start. It also
    // holds a letter whose capital would take two units and so stays as it is, a surrogate pair,
    // and a micro sign whose capital lies in another page of the table. The last argument is
    // itself a run of plus with a case call inside.
    const QString arguments[] = {
        "'Widget'",
        "'ab'",
        "''",
        "12",
        "1.5",
        "True",
        "EMPTYV",
        "NULLV",
        Quoted(u"stra\u00dfe \u00c9cole \U00010428x \u00b5"_qs),
        "'a' + LowerCase('XyZ') + 'Q'",
    };
    for (const char* function : {"UpperCase", "LowerCase"}) {
        for (const QString& argument : arguments) {
            const QString alone = QString("%1(%2)").arg(function, argument);
            const QString joined = "'<' + " + alone + " + '>'";
            // What the call does alone decides what the joined form must do, so a null argument is
            // covered as well: there the two error messages are compared instead of two values.
            if (ErrorOf(alone).startsWith("<no error")) {
                EXPECT_EQ(Eval(joined), Variant("<" + Eval(alone).AsString() + ">"))
                    << alone.toStdString();
            } else {
                // Raised at the call, six columns on.
                EXPECT_EQ(ErrorOf(joined), ErrorOf(alone).replace("column 1", "column 7"))
                    << alone.toStdString();
            }
        }
    }
}

TEST_F(ZubFunctionsTest, StringFunctions) {
    // Positions count from 1. SubString with start 0 begins at the first character and still takes
    // three, and start 7 in a text of six gives an empty text. Replace goes from left to right
    // without overlap, so 'aaa' with 'aa' to 'b' gives 'ba'. EscapeString writes a carriage return
    // as \n and a line feed as \l, and UnEscapeString leaves escapes it does not know, and a
    // backslash at the end, as they are. The prefix and suffix functions ignore case when they
    // compare.
    ExpectAll({
        {"LowerCase('ÀB')", QString("àb")},
        // A fresh text is mapped in place; a variable's or a literal's stays.
        {"LowerCase(SubString('  AB  ', 3, 2)) + LowerCase(UpperCase('xY'))", QString("abxy")},
        {"var s: string; begin s := 'ab'; Result := UpperCase(s) + s + UpperCase(s) end;",
         QString("ABabAB")},
        {"UpperCase('ab') + UpperCase('ab') + LowerCase(12)", QString("ABAB12")},
        {"ProperCase('hELLO wORLD') + '|' + FirstUp(' jean-luc o''neil')",
         QString("Hello World| Jean-luc O'neil")},
        {"SubString('abcdef', 0, 3)", QString("abc")},
        {"SubString('abcdef', 7, 2)", QString("")},
        {"SubString('abcdef', 5, 10)", QString("ef")},
        {"SubString(123456, '2', 2.5)", QString("23")},  // 2.5 rounds to even
        {"LeftString('abc', 5) + RightString('abc', 2)", QString("abcbc")},
        {"LeftDelete('abcdef', '2')", QString("cdef")},
        {"RightDelete('abc', 2.5)", QString("a")},
        {"Delete('abcdef', 2, '3')", QString("aef")},
        {"Delete('abcdef', '$2', '0x02')", QString("adef")},
        {"Replace('aaa', 'aa', 'b')", QString("ba")},
        {"AddCharLeft('0', 42, 5) + AddCharRight('xy', 'a', 3)", QString("00042axx")},
        {"LeftPad('7', 3, '0') + RightPad('7', 3, '-')", QString("0077--")},
        {"MakeString('ab', 3) + MakeString('', 3)", QString("aaa")},
        {"DeleteSpaces('  a   b')", QString(" a b")},
        {"DeleteCharacters('a-b_c', '-_')", QString("abc")},
        {"KeepCharacters('a1b2', '0123456789')", QString("12")},
        {"DeleteLeadingCharacters('00120', '0') + '|' + DeleteTrailingCharacters('00120', '0')",
         QString("120|0012")},
        {"EnsureNoPrefix('ABCdef', 'abc') + '|' + EnsurePrefix('def', 'abc')",
         QString("def|abcdef")},
        {"EnsureSuffix('DATA.CSV', '.csv') + '|' + EnsureSuffix('DATA', '.csv')",
         QString("DATA.CSV|DATA.csv")},
        {"EnsureNoSuffix('x.TXT', '.txt')", QString("x")},
        {"EscapeString(CRLF + ',\\')", QString("\\n\\l,\\\\")},
        {"UnEscapeString('\\n\\l') = CRLF", Variant(true)},
        {"UnEscapeString('\\c\\x\\''a\\')", QString("\\c\\x'a\\")},
        {"StrGetLine('a;b', 3, ';', '')", QString("")},
        {"StrGetLine('\"x;y\";z', 1, ';', ' \" ')", QString("x;y")},
        {"StrGetLine('a;b', 0, ';', '')", QString("")},
        {"Sign(-2.5) + Sign('3') * 10", Variant(9)},
        {"StringToNumber('1.5')", Variant(1.5)},
        {"NumberToString(0.1) + '|' + NumberToString(1E20)", QString("0.1|1E20")},
        {"StringToInteger(' -0x1F')", Variant(-31)},
        {"IntegerToString(7.25)", QString("7.25")},
    });
    // The functions differ in how they take a fraction: LeftDelete refuses 1.5, while RightDelete
    // above rounds 2.5 to 2. The kind of overflow error differs too: a text too large for an
    // integer is "not a valid integer value", a number such as 1E12 is a "Range check error".
    ExpectErrors({
        {"LeftDelete('abc', '1.5')", "'1.5' is not a valid integer value"},
        {"LeftDelete('abc', 1.5)", "'1.5' is not a valid integer value"},
        {"Delete('abc', 'x', 1)", "'x' is not a valid integer value"},
        {"StringToInteger('99999999999')", "'99999999999' is not a valid integer value"},
        {"StringToNumber('1,5')", "'1,5' is not a valid floating point value"},
        {"SubString('abc', 1, 1E12)", "Range check error"},
    });
}

TEST_F(ZubFunctionsTest, NumbersFollowTheFormatSettings) {
    // The functions were registered while the fixture's invariant settings were in force, so the
    // commas expected below require the routines to read the settings when they are called.
    rtl::ScopedDefaultFormatSettings dotted(DottedSettings());
    ExpectAll({
        {"IntegerToString(7.25)", QString("7,25")},
        {"StringToNumber('1,5')", Variant(1.5)},
        {"NumberToString(StringToNumber('-0,125'))", QString("-0,125")},
    });
}

TEST_F(ZubFunctionsTest, DateParts) {
    const int year = QDate::currentDate().year();
    // Pads to two digits, since 'YY' expects them: 2007 gives "07", not "7".
    auto two_digits = [](int y) { return QString::number(y % 100).rightJustified(2, u'0'); };
    // The parts are read without building a date, so month 13 comes back as it stands, while
    // FormatStrToDate raises for the same text. A part the format lacks counts as 0 for seconds
    // and as the current year for years. For the window, take 2030 as the current year: '30' gives
    // 2030, '80' gives 1980, the oldest year reached, and '79' moves on to 2079, which is the
    // current year plus 49.
    ExpectAll({
        {"Month('31/13/2020', 'DD/MM/YYYY')", Variant(13)},
        {"Day('1/2/20', 'D/M/YY') * 10 + Day('01/02/20', 'D/M/YY')", Variant(11)},
        {"Hour('12/25/2015 11:30:00 PM', 'MM/DD/YYYY HH:NN:SS TT')", Variant(23)},
        {"Minute('0930', 'HHNN') + Second('0930', 'HHNN')", Variant(30)},
        {"MonthS('25-SEP-15', 'DD-MMM-YY') + DayS('05/07', 'DD/MM')", QString("95")},
        {"HourS('07:08:09', 'HH:NN:SS') + MinuteS('07:08:09', 'HH:NN:SS') + "
         "SecondS('07:08:09', 'HH:NN:SS')",
         QString("789")},
        // The edges of the 50-year window around the current year.
        {"YearS('01/02/" + two_digits(year) + "', 'DD/MM/YY')", QString::number(year)},
        {"YearS('01/02/" + two_digits(year - 50) + "', 'DD/MM/YY')", QString::number(year - 50)},
        {"YearS('01/02/" + two_digits(year - 51) + "', 'DD/MM/YY')", QString::number(year + 49)},
        {"YearS('01/02', 'DD/MM')", QString::number(year)},
    });
    // Format letters count by case here: 'dd/mm/yyyy' does not match a date that 'DD/MM/YYYY'
    // would. GetSystemDate, in contrast, accepts 'yyyy'. Hour 24 is refused and not carried into
    // the next day.
    ExpectErrors({
        {"Month('01/02/2020', 'dd/mm/yyyy')",
         "'01/02/2020' is not a valid date and/or time (format: dd/mm/yyyy)"},
        {"FormatStrToDate('31/13/2020', 'DD/MM/YYYY')", "Invalid argument to date encode"},
        {"FormatStrToDate('31/12/2020 24:00', 'DD/MM/YYYY HH:NN')",
         "Invalid argument to time encode"},
    });
}

TEST_F(ZubFunctionsTest, ShiftsDifferencesAndEpochs) {
    // A day the target month lacks is cut to its last day: 31 January plus a month is 29 February
    // in 2020. The result is written in the input's format, but FFF is read without being written
    // back, so its letters remain. Differences count whole units: 1 January to 31 December 2021 is
    // 0 years, 11 months, and 364 days or 364 * 24 = 8736 hours. The MONTH_EXACT row has the later
    // date first and still gives a positive 11.
    ExpectAll({
        {"IncDateS('31/01/2020', 'DD/MM/YYYY', 'MONTH', 1)", QString("29/02/2020")},
        {"IncDateS('29/02/2020', 'DD/MM/YYYY', 'YEAR', '1')", QString("28/02/2021")},
        {"IncDateS('2020-01-31 10:00:00.123', 'YYYY-MM-DD HH:NN:SS.FFF', 'SECOND', 1)",
         QString("2020-01-31 10:00:01.FFF")},
        {"IncDateS('2020-01-31 23:30', 'YYYY-MM-DD HH:NN', 'MINUTE', 45)",
         QString("2020-02-01 00:15")},
        {"DecDateS('31/01/2020', 'DD/MM/YYYY', 'DAY', -1) = "
         "IncDateS('31/01/2020', 'DD/MM/YYYY', 'DAY', 1)",
         Variant(true)},
        {"DecDateS('01/03/2020', 'DD/MM/YYYY', 'WEEK', 1)", QString("23/02/2020")},
        {"DateDiffS('20210101', 'YYYYMMDD', '20211231', 'YYYYMMDD', 'YEAR')", Variant(0)},
        {"DateDiffS('20211231', 'YYYYMMDD', '01/01/2021', 'DD/MM/YYYY', 'MONTH_EXACT')",
         Variant(11)},
        {"DateDiffS('20210101', 'YYYYMMDD', '20211231', 'YYYYMMDD', 'MONTH')", Variant(11)},
        {"DateDiffS('20210101', 'YYYYMMDD', '20211231', 'YYYYMMDD', 'HOUR')", Variant(8736LL)},
        {"DateToEpoch('1970-01-01 00:00:01', 'YYYY-MM-DD HH:NN:SS')", QString("1")},
        {"DateToEpoch('31/12/1969', 'DD/MM/YYYY')", QString("-86400")},
        {"EpochToDate(0)", QString("1970-01-01 00:00:00.000")},
        {"EpochToDate('2147483647')", QString("2038-01-19 03:14:07.000")},
        {"FormatStrToDate('25-DEC-15', 'DD-MMM-YY')",
         Variant::FromDate(rtl::EncodeDate(2015, 12, 25))},
        {"GetSystemDate('yyyy')", QString::number(QDate::currentDate().year())},
    });
    // Unit names count by case, and MONTH_EXACT is known to DateDiffS but not to DecDateS. An
    // amount of 1.5E10 is beyond a 32-bit integer, and 31/12/9999 is the last date that can be
    // encoded.
    ExpectErrors({
        // An unknown unit raises instead of giving 30 December 1899.
        {"IncDateS('31/01/2020', 'DD/MM/YYYY', 'month', 1)", "Unknown change type 'month'"},
        {"DecDateS('31/01/2020', 'DD/MM/YYYY', 'MONTH_EXACT', 1)",
         "Unknown change type 'MONTH_EXACT'"},
        {"DateDiffS('2021', 'YYYY', '2022', 'YYYY', 'Year')", "Unknown change type 'Year'"},
        {"IncDateS('31/01/2020', 'DD/MM/YYYY', 'DAY', 1.5E10)", "Range check error"},
        {"IncDateS('31/12/9999', 'DD/MM/YYYY', 'DAY', 1)", "Invalid argument to date encode"},
        {"EpochToDate('1.5')", "'1.5' is not a valid integer value"},
    });
}

TEST_F(ZubFunctionsTest, DatesWrittenWithTheUsersSeparators) {
    rtl::ScopedDefaultFormatSettings dotted(DottedSettings());
    // The input is still read with the slashes of its format; in the output a slash becomes the
    // date separator and a colon the time separator. The hyphens of EpochToDate are plain
    // characters and stay.
    ExpectAll({
        {"IncDateS('31/01/2020', 'DD/MM/YYYY', 'MONTH', 1)", QString("29.02.2020")},
        {"EpochToDate(0)", QString("1970-01-01 00.00.00.000")},
    });
}

// Runs with the system time zone set to Berlin and restores it afterwards.
class ZubFunctionsBerlinTest : public ZubFunctionsTest {
  private:
    // A member of the derived class is built after the fixture's constructor and destroyed before
    // the fixture's members, so the zone covers the whole test body but not the registration.
    kestrava::testing::ScopedTimeZone berlin_{"Europe/Berlin"};
};

TEST_F(ZubFunctionsBerlinTest, UtcAndLocalTime) {
    // Gives script source, not a date, so that the comparison with the expected time also takes
    // place in the script.
    auto at = [](const char* text) {
        return "FormatStrToDate('" + QString(text) + "', 'YYYY-MM-DD HH:NN')";
    };
    // Berlin is two hours ahead of UTC in July and one in January. On 27 October 2024 the time
    // 02:30 occurs twice; the expected 01:30 UTC takes the second one, in standard time, where the
    // first would give 00:30.
    ExpectAll({
        {"UTCToLocalDateTime(" + at("2024-07-01 12:00") + ") = " + at("2024-07-01 14:00"),
         Variant(true)},
        {"LocalDateTimeToUTC(" + at("2024-01-15 13:00") + ") = " + at("2024-01-15 12:00"),
         Variant(true)},
        {"LocalDateTimeToUTC(" + at("2024-10-27 02:30") + ") = " + at("2024-10-27 01:30"),
         Variant(true)},
    });
    // On 31 March 2024 the clocks go from 02:00 straight to 03:00, so 02:30 does not exist and is
    // an error instead of being moved.
    ExpectErrors({
        {"LocalDateTimeToUTC(" + at("2024-03-31 02:30") + ")",
         "local time is invalid (situated within the missing period prior to DST)."},
        {"UTCToLocalDateTime('noon')", "Could not convert variant of type (UnicodeString)"},
    });
}

TEST_F(ZubFunctionsTest, Checksums) {
    // The second argument chooses the form of the result: 0, also as the text '0', gives
    // hexadecimal digits, and the other values used here, 1, 2 and -1, give Base64.
    ExpectAll({
        {"CRC16('123456789', 0) + ' ' + crc16(123456789, 1)", QString("31c3 wzE=")},
        {"CRC24('123456789', 0) + ' ' + CRC24('123456789', 1)", QString("21cf02 Ic8C")},
        {"CRC32('123456789', '0') + ' ' + CRC32('123456789', -1)", QString("cbf43926 Jjn0yw==")},
        {"Adler32('123456789', 0) + ' ' + Adler32('123456789', 2)", QString("091e01de 3gEeCQ==")},
        {"CRC64('123456789', 0) + ' ' + CRC64('123456789', 1)",
         QString("0af0a4f1e359ec62 CvCk8eNZ7GI=")},
        {"eDonkey('', 0) + eMule('', 0)",
         QString("31d6cfe0d16ae931b73c59d7e0c089c031d6cfe0d16ae931b73c59d7e0c089c0")},
        {"MD5('123456789', 0)", QString("25f9e794323b453885f5181f1b624d0b")},
        // Characters the code page lacks are hashed as question marks.
        {"SHA1('Ж', 0) = SHA1('?', 0)", Variant(true)},
    });
    // Text goes through the ANSI code page: the euro sign is byte 0x80.
    const QByteArray euro_md5 =
        QCryptographicHash::hash(QByteArray("\x80"), QCryptographicHash::Md5).toHex();
    EXPECT_EQ(Eval("MD5('€', 0)"), Variant(QString::fromLatin1(euro_md5)));
    ExpectErrors({{"MD5(NULLV, 0)", "Could not convert variant of type (Null)"}});
}

TEST_F(ZubFunctionsTest, FilesAndSystem) {
    QTemporaryDir dir;
    // The apostrophe in the name makes the path depend on Quoted doubling it.
    const QString q = Quoted(dir.filePath("it's.txt"));
    const QString qc = Quoted(dir.filePath("copy.txt"));
    ExpectAll({
        {"StringToFile(" + q + ", 'Grüße' + CRLF + 'line 2')", Variant()},
        {"FileToString(" + q + ")", QString("Grüße\r\nline 2")},
        {"FileSize(" + q + ")", Variant(13)},
        {"FileLine(" + q + ", 0) + '|' + FileLine(" + q + ", 1) + '|' + FileLine(" + q + ", 2)",
         QString("Grüße|line 2|")},
        {"FileToString('')", QString("")},
        {"FileSize(" + Quoted(dir.filePath("none")) + ")", Variant(0)},
        {"CopyFile(" + q + ", " + qc + ", True)", Variant(true)},
        {"CopyFile(" + q + ", " + qc + ", 'True')", Variant(false)},
        {"CopyFile(" + q + ", " + qc + ", 0)", Variant(true)},
        {"FileMD5(" + q + ", 0) = MD5(FileToString(" + q + "), 0)", Variant(true)},
        {"FileCRC32(" + qc + ", 1) = CRC32(FileToString(" + q + "), 1)", Variant(true)},
        {"CommandLineParameter(0) = CommandLineParameter(0.4)", Variant(true)},
        {"CommandLineParameter(-1)", QString("")},
        {"ReleaseMemory", Variant()},
    });
    // Reads the bytes back without the library: a wrong encoding used for both writing and reading
    // would not show in the FileToString row.
    QFile written(dir.filePath("it's.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), rtl::StringToAnsi(u"Grüße\r\nline 2"));
    const QString missing = dir.filePath("missing.bin");
    // A missing file is an error for these functions, whereas FileSize gives 0 for it.
    ExpectErrors({
        {"FileToString(" + Quoted(missing) + ")", "Cannot open file \"" + missing + "\". "},
        {"FileSHA256(" + Quoted(missing) + ", 0)", "Cannot open file \"" + missing + "\". "},
        {"FileLine(" + Quoted(missing) + ", 0)", "File not found"},
        {"StringToFile(" + Quoted(dir.filePath("no/dir/x")) + ", 'x')", "Cannot create file"},
    });
}

// The file functions' failures are EInOutError, which a script catches by
// that class.
TEST_F(ZubFunctionsTest, FileErrorsAreInOutErrors) {
    QTemporaryDir dir;
    const QString missing = Quoted(dir.filePath("missing.txt"));
    // A folder exists but cannot be read or written as a file. FileSize raises for it, although it
    // gives 0 for a path where nothing exists.
    const QString folder = Quoted(dir.path());
    for (const QString& call : {"FileLine(" + missing + ", 0)", "FileToString(" + missing + ")",
                                "FileSHA1(" + missing + ", 0)", "FileCRC32(" + folder + ", 0)",
                                "FileSize(" + folder + ")", "FileToString(" + folder + ")",
                                "StringToFile(" + folder + ", 'x')"}) {
        // An error of another class would pass the handler by and leave Eval as an exception, so
        // 'caught' proves the class as well as the failure.
        EXPECT_EQ(Eval("begin try Result := " + call +
                       " except on E: EInOutError do Result := 'caught' end end;"),
                  Variant("caught"))
            << call.toStdString();
    }
}

// A match the engine gives up on is an error, never a silent False.
TEST_F(ZubFunctionsTest, RegularExpressionsThatTheEngineGivesUpOn) {
    // The subject does contain a match, the 'ab' at its end, so False would be a wrong answer.
    // Before reaching it the engine tries the many ways of dividing the long run of a's between
    // the two nested repeats, and runs into its limit. The shorter subject below has the same 'ab'
    // and is matched.
    EXPECT_EQ(ErrorOf("RegularExpression('aaaaaaaaaaaaaaaaaaaaaaaaaaaacab', '(a+)+b')"),
              "Error matching regular expression: match limit exceeded at line 1, column 1");
    EXPECT_EQ(Eval("RegularExpression('aacab', '(a+)+b')"), Variant(true));
}

// Compiled expressions are kept per text: more expressions than are kept,
// used in turn, and texts edited between calls still give their own answers.
TEST_F(ZubFunctionsTest, RegularExpressionsAlternate) {
    // The later rounds return to expressions that have been pushed out by others since their last
    // use.
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i <= 40; ++i) {
            // Each expression accepts one exact length, so a mix-up shows: if the one for 5 were
            // used for 6, six x's would give False, and if the one for 6 were used for 5, the
            // subject with an extra x would give True.
            const QString pattern = Quoted("^x{" + QString::number(i) + "}$");
            const QString subject = Quoted(QString(i, u'x'));
            EXPECT_EQ(Eval("RegularExpression(" + subject + ", " + pattern + ")"), Variant(true))
                << i;
            EXPECT_EQ(Eval("RegularExpression(" + subject + "+'x', " + pattern + ")"),
                      Variant(false))
                << i;
        }
        // An expression that fails to compile must raise again in every round, not be taken for a
        // kept one.
        EXPECT_THAT(ErrorOf("RegularExpression('abc', 'a(b')").toStdString(),
                    HasSubstr("Error in regular expression at offset 3: "));
    }
    QString edited = "[0-9]";
    EXPECT_TRUE(RegularExpression("5", edited));
    // The edit turns [0-9] into [a-z] inside the same string object and keeps its length, so an
    // expression looked up by address or size would be the old one. '5' must stop matching and 'q'
    // must match.
    edited[1] = u'a';
    edited[3] = u'z';
    EXPECT_FALSE(RegularExpression("5", edited));
    EXPECT_TRUE(RegularExpression("q", edited));
}

// As start-up registers them: Delete of this library serves the name, and a
// statement that calls it shortens its variable as the standard procedure
// would.
TEST(ZubFunctionsWithStandardSets, DeleteAsAStatementChangesItsVariable) {
    script::Adapter adapter;
    // The order matters: both sets have a Delete, and the set registered later serves the name.
    script::RegisterSystemFunctions(adapter);
    RegisterZubFunctions(adapter);
    script::Program program(adapter);
    const auto run = [&](const QString& source) {
        program.SetSource(source);
        return program.Run();
    };
    // Used as a statement, the call has its result stored back into its first argument, so s
    // itself becomes 'cdef'.
    EXPECT_EQ(run("var s: string; begin s := 'abcdef'; Delete(s, 1, 2); Result := s end;"),
              Variant("cdef"));
    // Used as a value, the same call leaves s alone: the result is 'aef' and s is still 'abcdef'.
    EXPECT_EQ(run("var s: string; begin s := 'abcdef'; Result := Delete(s, 2, 3) + '|' + s end;"),
              Variant("aef|abcdef"));
    EXPECT_EQ(run("Delete('abcdef', 2, 3)"), Variant("aef"));
    try {
        // A literal leaves the statement nothing to store into, so it is refused before it runs.
        // Column 14 is where the literal starts: "begin " takes 6 columns and "Delete(" 7.
        run("begin Delete('abcdef', 1, 2) end;");
        ADD_FAILURE() << "no error";
    } catch (const script::SyntaxError& e) {
        EXPECT_EQ(e.message(), "Variable required at line 1, column 14");
    }
}

TEST_F(ZubFunctionsTest, XmlAndRegularExpressions) {
    // Decoding undoes one level: '&lt;' is encoded as '&amp;lt;' and comes back as '&lt;', not as
    // '<'. The attribute name counts by case, so with 'ID' the opening part stays and just the
    // closing quote is removed. An empty match does not count as one: 'x?' could match nothing at
    // the start of 'abc', yet the answer is False. A number is matched as its text, 12.5 as
    // '12.5'.
    ExpectAll({
        {"EncodeXMLString('a<b & \"c''')", QString("a&lt;b &amp; &quot;c&apos;")},
        {"DecodeXMLString(EncodeXMLString('&lt;'))", QString("&lt;")},
        {"EncodeXMLAttribute('v', 'id') + '|' + DecodeXMLAttribute('id=\"v\"', 'id')",
         QString("id=\"v\"|v")},
        {"DecodeXMLAttribute('id=\"v\"', 'ID')", QString("id=\"v")},
        {"DecodeXMLElement('<n a=\"1\">text</n>', 'n') + DecodeXMLElement('<n/>', 'n')",
         QString("text")},
        {"DecodeXMLElement(EncodeXMLElement('x&y', 'n'), 'n')", QString("x&y")},
        {"RegularExpression('abc123', '\\d+')", Variant(true)},
        {"RegularExpression('abc', 'x?')", Variant(false)},
        {"RegularExpression('ABC', 'abc')", Variant(false)},
        {"RegularExpression(12.5, '^\\d+\\.\\d$')", Variant(true)},
    });
    ExpectErrors(
        {{"RegularExpression('abc', 'a(b')", "Error in regular expression at offset 3: "}});
}

}  // namespace
}  // namespace kestrava::zub
