/*
 * Runs short Pascal sources through the interpreter and checks what comes back, so the standard
 * sets are tested as scripts meet them, argument conversion and error classes included. A test
 * hands a table of sources to ExpectValues, ExpectTexts or ExpectErrors, which run them in turn on
 * the fixture's one Program. Dates and decimals are written under invariant format settings, which
 * the fixture holds while it lives. StandardFilesTest adds a temporary folder, in which the file
 * cases build on one another. The last test stands outside the fixture because it needs its own
 * settings and Program for each locale.
 */
#include "platform/script/stdlib/standard_sets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/script/program.h"
#include "platform/script/testing/standard_adapter.h"

namespace kestrava::script {
namespace {

struct SetValueCase {
    QString source;
    Variant expected;
};

// The expected text of the result, for floats compared at 15 digits.
struct TextCase {
    QString source;
    QString expected;
};

// The message (without its place) and the exception class a source fails with.
struct SetErrorCase {
    QString source;
    QString message;
    QString class_name;
};

using testing::StandardAdapter;

// GoogleTest builds a fresh fixture for each test, so a Program is shared by the rows of one test
// but not between tests.
class StandardSetsTest : public ::testing::Test {
  protected:
    Variant Run(const QString& source) {
        program_.SetSource(source);
        return program_.Run();
    }

    // The try block sits inside the loop, so a row that raises is reported with its source and the
    // rows after it still run. Only ScriptError is caught; another exception type would end the
    // test.
    void ExpectValues(std::initializer_list<SetValueCase> cases) {
        for (const SetValueCase& c : cases) {
            try {
                EXPECT_EQ(Run(c.source), c.expected) << c.source.toStdString();
            } catch (const ScriptError& e) {
                ADD_FAILURE() << c.source.toStdString() << " raised " << e.what();
            }
        }
    }

    // Compares through ToText, so a rounding error past the 15th digit does not matter: Ln(Exp(1))
    // has to read "1", not equal 1.0 bit for bit.
    void ExpectTexts(std::initializer_list<TextCase> cases) {
        for (const TextCase& c : cases) {
            try {
                EXPECT_EQ(Run(c.source).ToText(), c.expected) << c.source.toStdString();
            } catch (const ScriptError& e) {
                ADD_FAILURE() << c.source.toStdString() << " raised " << e.what();
            }
        }
    }

    // The ADD_FAILURE after Run is reached only when nothing was raised. A row must match in both
    // message and class name, since several errors share a class. The texts are turned into
    // std::string so that a mismatch prints readably.
    void ExpectErrors(std::initializer_list<SetErrorCase> cases) {
        for (const SetErrorCase& c : cases) {
            try {
                Run(c.source);
                ADD_FAILURE() << c.source.toStdString() << " did not fail";
            } catch (const ScriptError& e) {
                EXPECT_EQ(e.Text().toStdString(), c.message.toStdString())
                    << c.source.toStdString();
                EXPECT_EQ(e.ClassName().toStdString(), c.class_name.toStdString())
                    << c.source.toStdString();
            }
        }
    }

    // Declared before program_, so the settings are in place when the Program is built and are
    // released only after it is destroyed.
    rtl::ScopedDefaultFormatSettings settings_{rtl::FormatSettings::Invariant()};
    Program program_{StandardAdapter()};
};

TEST_F(StandardSetsTest, Strings) {
    // Most rows sit on an edge of the 1-based indexing. Copy('abc', 0, 2) moves the index to 1 but
    // keeps the count, giving "ab", while Copy('abc', 3, 100) is cut to the one character left. A
    // number is taken as its text, so Length(12.5) counts the four characters of "12.5". The
    // AnsiExtractQuotedStr rows append s after the call, which shows both the extracted text and
    // what the routine left in the variable.
    ExpectValues({
        {"Copy('abcdef', 2, 3)", "bcd"},
        {"Copy('abc', 0, 2)", "ab"},
        {"Copy('abc', -5, 2)", "ab"},
        {"Copy('abc', 3, 100)", "c"},
        {"Copy('abc', 4, 1)", ""},
        {"Copy('abc', 2, -1)", ""},
        {"Copy(12345, 2, 2)", "23"},
        {"Pos('c', 'abcabc')", 3},
        {"Pos('x', 'abc')", 0},
        {"Pos('', 'abc')", 0},
        {"AnsiPos('bc', 'abcabc')", 2},
        {"Length('h\u00e9llo')", 5},
        {"Length('')", 0},
        {"Length(12.5)", 4},
        {"Trim(#9' a b '#13#10)", "a b"},
        {"TrimLeft('  a ')", "a "},
        {"TrimRight('  a ')", "  a"},
        {"QuotedStr('it''s')", "'it''s'"},
        {"AnsiQuotedStr('a\"b', '\"')", "\"a\"\"b\""},
        {"AnsiUpperCase('stra\u00dfe \u00e9')", "STRA\u00dfE \u00c9"},
        {"AnsiLowerCase('\u00c4BC')", "\u00e4bc"},
        {"AnsiCompareText('abc', 'ABC')", 0},
        {"AnsiCompareText('a', 'B')", -1},
        {"AnsiCompareStr('b', 'a')", 1},
        {"AnsiCompareStr('abc', 'abc')", 0},
        {"AnsiStrLIComp('abcX', 'ABCy', 3)", 0},
        {"AnsiStrLIComp('abcX', 'ABCy', 4)", -1},
        {"AnsiLastChar('abc')", "c"},
        {"AnsiLastChar('')", ""},
        {"Chr(65) + Chr(228)", "A\u00e4"},
        {"High('abc')", 3},
        {"Low('abc')", 1},
        {"var i: integer; begin Result := High(i) end;", 2147483647},
        {"var s: string; begin s := 'abef'; Insert('cd', s, 3); Result := s end;", "abcdef"},
        {"var s: string; begin s := 'bc'; Insert('a', s, 0); Result := s end;", "abc"},
        {"var s: string; begin s := 'ab'; Insert('c', s, 99); Result := s end;", "abc"},
        {"var s: string; begin s := 'abcdef'; SetLength(s, 3); Result := s end;", "abc"},
        {"var s: string; begin s := 'abcdef'; Delete(s, 2, 3); Result := s end;", "aef"},
        {"var s: string; begin s := 'abcdef'; Delete(s, 5, 99); Result := s end;", "abcd"},
        {"var s: string; begin s := 'abc'; Delete(s, 0, 2); Delete(s, 4, 1); Result := s end;",
         "abc"},
        {"Ord('A') + Ord(True) + Ord(7)", 73},
        {"var s: string; begin s := 'ab'; SetLength(s, 4); Result := Length(s) end;", 4},
        {"var s: string; begin s := '\"a\"\"b\" rest'; "
         "Result := AnsiExtractQuotedStr(s, '\"') + '|' + s end;",
         "a\"b| rest"},
        {"var s: string; begin s := 'plain'; "
         "Result := AnsiExtractQuotedStr(s, '\"') + '|' + s end;",
         "|plain"},
    });
    // 70000 is above 65535, the highest code Chr accepts, and Ord takes a text only if it is one
    // character long. Insert writes to its second argument, so a literal there is refused as a
    // syntax error.
    ExpectErrors({
        {"Chr(70000)", "Range check error", "ERangeError"},
        {"Ord('ab')", "Could not convert variant of type (UnicodeString) into type (Char)",
         "EVariantTypeCastError"},
        {"Length(Null)", "Could not convert variant of type (Null) into type (UnicodeString)",
         "EVariantTypeCastError"},
        {"Insert('a', 'literal', 1)", "Variable required", "ESyntaxError"},
    });
}

TEST_F(StandardSetsTest, Conversions) {
    // The IntToHex rows show that the type sets the width: -1 is a 32-bit integer and gives eight
    // digits although two were asked for, while 4294967296 is 2 to the 32nd, needs an Int64 and
    // gives nine. FloatToStr changes to an exponent between 0.00001 and 0.000001.
    ExpectValues({
        {"IntToStr(-42)", "-42"},
        {"IntToStr(2.5)", "2"},
        {"IntToStr(3000000000)", "3000000000"},
        {"IntToHex(255, 4)", "00FF"},
        {"IntToHex(-1, 2)", "FFFFFFFF"},
        {"IntToHex(4294967296, 1)", "100000000"},
        {"StrToInt(' 12')", 12},
        {"StrToInt('$1F')", 31},
        {"StrToInt('-0x10')", -16},
        {"StrToIntDef('x', 7)", 7},
        {"StrToIntDef('8', 7)", 8},
        {"FloatToStr(2.5)", "2.5"},
        {"FloatToStr(1 / 3)", "0.333333333333333"},
        {"FloatToStr(1e20)", "1E20"},
        {"FloatToStr(0.00001)", "0.00001"},
        {"FloatToStr(0.000001)", "1E-6"},
        {"FloatToStr(100)", "100"},
        {"StrToFloat('1.5e3')", 1500.0},
        {"StrToFloat(' -2.25 ')", -2.25},
        {"DateToStr(EncodeDate(2024, 2, 29))", "02/29/2024"},
        {"TimeToStr(EncodeTime(13, 5, 9, 0))", "13:05:09"},
        {"DateTimeToStr(EncodeDate(2024, 2, 29))", "02/29/2024"},
        {"DateTimeToStr(EncodeDate(2024, 2, 29) + EncodeTime(1, 2, 3, 0))", "02/29/2024 01:02:03"},
        {"DateToStr(StrToDate('2/29/2024'))", "02/29/2024"},
        {"TimeToStr(StrToTime('1:02 PM'))", "13:02:00"},
        {"DateTimeToStr(StrToDateTime('02/29/2024 13:05:09'))", "02/29/2024 13:05:09"},
    });
    // 99999999999 consists of digits only but lies above 2147483647, so it fails as a 32-bit
    // integer. '1,5' fails because these settings use a point for decimals.
    ExpectErrors({
        {"StrToInt('1.5')", "'1.5' is not a valid integer value", "EConvertError"},
        {"StrToInt('99999999999')", "'99999999999' is not a valid integer value", "EConvertError"},
        {"StrToFloat('1,5')", "'1,5' is not a valid floating point value", "EConvertError"},
        {"StrToDate('02/30/2024')", "'02/30/2024' is not a valid date", "EConvertError"},
        {"StrToTime('25:00')", "'25:00' is not a valid time", "EConvertError"},
        {"IntToStr('abc')", "Could not convert variant of type (UnicodeString) into type (Int64)",
         "EVariantTypeCastError"},
    });
}

TEST_F(StandardSetsTest, Numbers) {
    // Round takes halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Integer results
    // widen instead of wrapping: Abs(-2147483648) is one more than a 32-bit integer holds. A text
    // argument is not integral, so Abs('-3') takes the floating path and gives 3.0. With a
    // deviation of 0, RandG has to return its mean, which makes a random routine testable.
    ExpectValues({
        {"Round(2.5)", 2},
        {"Round(3.5)", 4},
        {"Round(-2.5)", -2},
        {"Round(2.51)", 3},
        {"Round(1e10)", 10000000000LL},
        {"Trunc(-2.7)", -2},
        {"Trunc(2.7)", 2},
        {"Floor(-2.5)", -3},
        {"Floor(2)", 2},
        {"Ceil(-2.5)", -2},
        {"Ceil(2.1)", 3},
        {"Abs(-5)", 5},
        {"Abs(-2147483648)", 2147483648LL},
        {"Abs(-2.5)", 2.5},
        {"Abs('-3')", 3.0},
        {"Sqr(3)", 9},
        {"Sqr(100000)", 10000000000LL},
        {"Sqr(1.5)", 2.25},
        {"Max(3, 7)", 7},
        {"Min(3, 7)", 3},
        {"Max(2, 2.5)", 2.5},
        {"Min(-1, '5')", -1.0},
        {"RandomRange(5, 5)", 5},
        {"RandG(10, 0)", 10.0},
        // Both orders of the bounds give From..To-1 (or To..From-1).
        {"var i, r: integer; begin Result := True; for i := 1 to 200 do begin "
         "r := RandomRange(8, 5); if (r < 5) or (r >= 8) then Result := False end end;",
         true},
    });
    // The limit for whole results is the Int64 maximum, about 9.22e18. 1e19 is past it, and so is
    // the square of 4000000000, which is 1.6e19; the first counts as an invalid floating
    // operation, the second as an integer overflow.
    ExpectErrors({
        {"Round(1e300)", "Invalid floating point operation", "EInvalidOp"},
        {"Trunc(1e19)", "Invalid floating point operation", "EInvalidOp"},
        {"Sqr(4000000000)", "Integer overflow", "EIntOverflow"},
        {"Round('x')", "Could not convert variant of type (UnicodeString) into type (Double)",
         "EVariantTypeCastError"},
    });
}

TEST_F(StandardSetsTest, Dates) {
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2. DayOfWeek counts from Sunday as 1 to
    // Saturday as 7. IncMonth keeps the day where it can and otherwise takes the last day of the
    // month: 31 January 2024 plus one month is 29 February, and 31 March 2024 minus 13 months is
    // 28 February 2023.
    ExpectValues({
        {"FormatDateTime('yyyy-mm-dd hh:nn:ss', EncodeDate(2024, 2, 29) + "
         "EncodeTime(13, 5, 9, 0))",
         "2024-02-29 13:05:09"},
        {"FormatDateTime('dddd d mmmm yy', EncodeDate(2024, 3, 1))", "Friday 1 March 24"},
        {"FormatDateTime('h:nn am/pm', EncodeTime(13, 5, 0, 0))", "1:05 pm"},
        {"FormatDateTime('', EncodeDate(2024, 3, 1))", "03/01/2024"},
        {"DayOfWeek(EncodeDate(2024, 3, 3))", 1},
        {"DayOfWeek(EncodeDate(2024, 3, 9))", 7},
        {"DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1))", "02/29/2024"},
        {"DateToStr(IncMonth(EncodeDate(2024, 3, 31), -13))", "02/28/2023"},
        {"IsLeapYear(1900)", false},
        {"IsLeapYear(2000)", true},
        {"IsLeapYear(2024)", true},
        {"EncodeDate(1899, 12, 30)", Variant::FromDate(0)},
        {"EncodeDate(1900, 1, 1)", Variant::FromDate(2)},
        {"(Now - Date >= 0) and (Now - Date < 1) and (Time < 1)", true},
    });
    // 2023 is not a leap year, and hours end at 23.
    ExpectErrors({
        {"EncodeDate(2023, 2, 29)", "Invalid argument to date encode", "EConvertError"},
        {"EncodeTime(24, 0, 0, 0)", "Invalid argument to time encode", "EConvertError"},
    });
}

TEST_F(StandardSetsTest, Math) {
    // Many rows are scaled to land on a known number: ArcCot(1) is a quarter of Pi, hence the
    // factor 4. ArcCotH(2) is half of Ln(3), and ArcCscH(1) is Ln(1 + Sqrt(2)). A cycle is a full
    // turn of 360 degrees or 400 grads, so half a cycle gives 180 and 200. LogN takes the base
    // first.
    ExpectTexts({
        {"Pi", "3.14159265358979"},
        {"ArcTan(1) * 4", "3.14159265358979"},
        {"Sqrt(16)", "4"},
        {"Ln(Exp(1))", "1"},
        {"Sin(Pi / 2) + Cos(0) + Tan(0)", "2"},
        {"ArcSin(1) * 2", "3.14159265358979"},
        {"ArcCos(1)", "0"},
        {"ArcCot(0) * 2", "3.14159265358979"},
        {"ArcCot(1) * 4", "3.14159265358979"},
        {"ArcCsc(1) * 2", "3.14159265358979"},
        {"ArcSec(1)", "0"},
        {"ArcSinh(0) + ArcCosh(1) + ArcTanh(0)", "0"},
        {"ArcCotH(2)", "0.549306144334055"},
        {"ArcCscH(1)", "0.881373587019543"},
        {"ArcSecH(1)", "0"},
        {"Cot(Pi / 4)", "1"},
        {"Cotan(Pi / 4)", "1"},
        {"Csc(Pi / 2) + Cosecant(Pi / 2)", "2"},
        {"Sec(0)", "1"},
        {"Cosh(0) + Sinh(0) + Tanh(0)", "1"},
        {"CotH(1)", "1.31303528549933"},
        {"CscH(1)", "0.850918128239322"},
        {"SecH(0)", "1"},
        {"CycleToDeg(0.5)", "180"},
        {"CycleToGrad(0.5)", "200"},
        {"CycleToRad(0.5)", "3.14159265358979"},
        {"DegToCycle(90)", "0.25"},
        {"DegToGrad(90)", "100"},
        {"DegToRad(180)", "3.14159265358979"},
        {"GradToCycle(100)", "0.25"},
        {"GradToDeg(100)", "90"},
        {"GradToRad(200)", "3.14159265358979"},
        {"RadToCycle(Pi)", "0.5"},
        {"RadToDeg(Pi)", "180"},
        {"RadToGrad(Pi)", "200"},
        {"Hypot(3, 4)", "5"},
        {"IntPower(2, 10)", "1024"},
        {"IntPower(2, -2)", "0.25"},
        {"Ldexp(1.5, 3)", "12"},
        {"LnXP1(0)", "0"},
        {"Log10(1000)", "3"},
        {"Log2(8)", "3"},
        {"LogN(2, 8)", "3"},
        {"Power(2, 0.5)", "1.4142135623731"},
        {"Power(-2, 3)", "-8"},
        {"Power(0, 0)", "1"},
        {"Power(0, 2.5)", "0"},
    });
    // The rows fall into three groups: arguments outside the domain, poles, and results above the
    // largest double, about 1.8e308. Power(-8, 1 / 3) belongs to the first, because a negative
    // base needs a whole exponent. LogN(1, 8) belongs to the second, because it divides by Ln(1),
    // which is 0.
    ExpectErrors({
        {"Sqrt(-1)", "Invalid floating point operation", "EInvalidOp"},
        {"ArcCos(2)", "Invalid floating point operation", "EInvalidOp"},
        {"Power(-8, 1 / 3)", "Invalid floating point operation", "EInvalidOp"},
        {"Ln(0)", "Floating point division by zero", "EZeroDivide"},
        {"Log10(0)", "Floating point division by zero", "EZeroDivide"},
        {"LnXP1(-1)", "Floating point division by zero", "EZeroDivide"},
        {"LogN(1, 8)", "Floating point division by zero", "EZeroDivide"},
        {"Cot(0)", "Floating point division by zero", "EZeroDivide"},
        {"CotH(0)", "Floating point division by zero", "EZeroDivide"},
        {"IntPower(0, -1)", "Floating point division by zero", "EZeroDivide"},
        {"Exp(1000)", "Floating point overflow", "EOverflow"},
        {"Power(10, 400)", "Floating point overflow", "EOverflow"},
    });
}

// Files and folders, in a temporary folder; the current folder is restored.
class StandardFilesTest : public StandardSetsTest {
  protected:
    StandardFilesTest() : previous_(QDir::currentPath()) {}
    // The destructor body runs before the members are destroyed, so the process has left the
    // temporary folder by the time dir_ removes it.
    ~StandardFilesTest() override { QDir::setCurrent(previous_); }

    // `source` with every %D replaced by the temporary folder.
    QString In(QString source) const { return source.replace("%D", dir_.path()); }

    // Creates a one-byte file, with a chosen modification time if one is given; the default
    // QDateTime is invalid and leaves the time alone. A failed ASSERT returns from this helper
    // only, not from the test that called it.
    static void Write(const QString& name, const QDateTime& modified = QDateTime()) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Written out before the time is set, since a buffered byte written at close would move
        // the modification time on again.
        file.flush();
        if (modified.isValid()) {
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(StandardFilesTest, FileNames) {
    // These paths need not exist on disk. A dot in a folder name starts no extension, so '/a.d/b'
    // gains '.csv' instead of losing '.d/b'. For ExtractRelativePath the base counts up to its
    // last separator, which is why '/a/b/base.txt' and '/a/b/' stand for the same folder.
    ExpectValues({
        {"ChangeFileExt('/a/b.txt', '.csv')", "/a/b.csv"},
        {"ChangeFileExt('/a.d/b', '.csv')", "/a.d/b.csv"},
        {"ExtractFilePath('/a/b.txt')", "/a/"},
        {"ExtractFileDir('/a/b.txt')", "/a"},
        {"ExtractFileName('/a/b.txt')", "b.txt"},
        {"ExtractFileName('C:\\data\\in.csv')", "in.csv"},
        {"ExtractFileExt('/a/b.tar.gz')", ".gz"},
        {"ExtractFileDrive('\\\\srv\\share\\x.txt')", "\\\\srv\\share"},
        {"ExtractRelativePath('/a/b/', '/a/c/f.txt')", "../c/f.txt"},
        {"ExtractRelativePath('/a/b/base.txt', '/a/b/d/f.txt')", "d/f.txt"},
        {"ExtractRelativePath('/a/b/', '/a/b/f.txt')", "f.txt"},
    });
}

TEST_F(StandardFilesTest, FilesAndFolders) {
    ASSERT_TRUE(dir_.isValid());
    Write(dir_.filePath("a.txt"), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 10)));
    Write(dir_.filePath("taken.txt"));
    // The rows run from top to bottom and depend on that order. a.txt cannot be renamed to
    // taken.txt, which exists, but can become b.txt, which is then deleted once and missing the
    // second time. RemoveDir('%D') fails because taken.txt is still inside. The final
    // SetCurrentDir prepares the next table.
    ExpectValues({
        {In("FileExists('%D/a.txt')"), true},
        {In("FileExists('%D')"), false},
        {In("FileExists('%D/missing.txt')"), false},
        // 2024-02-29 13:05:10 packed as a DOS date and time.
        {In("FileAge('%D/a.txt')"), 1482516645},
        {In("FileAge('%D/missing.txt')"), -1},
        {In("FileAge('%D')"), -1},
        {In("RenameFile('%D/a.txt', '%D/taken.txt')"), false},
        {In("RenameFile('%D/a.txt', '%D/b.txt')"), true},
        {In("FileExists('%D/a.txt')"), false},
        {In("DeleteFile('%D/b.txt')"), true},
        {In("DeleteFile('%D/b.txt')"), false},
        {In("CreateDir('%D/sub')"), true},
        {In("CreateDir('%D/sub')"), false},
        {In("CreateDir('%D/x/y')"), false},
        {In("DeleteFile('%D/sub')"), false},
        {In("RemoveDir('%D/sub')"), true},
        {In("RemoveDir('%D')"), false},
        {In("SetCurrentDir('%D/missing')"), false},
        {In("SetCurrentDir('%D')"), true},
    });
    // The expected names are built once the current folder has changed.
    ExpectValues({
        {"GetCurrentDir", QDir::currentPath()},
        {"ExpandFileName('x/../y.txt')", QDir::current().filePath("y.txt")},
        {"ExpandFileName('sub/')", QDir::current().filePath("sub") + "/"},
        {In("ExpandFileName('%D/./a.txt')"), dir_.filePath("a.txt")},
        {"ExpandUNCFileName('y.txt')", QDir::current().filePath("y.txt")},
        {"DiskFree(0) > 0", true},
        {"DiskSize(0) >= DiskFree(0)", true},
        {"DiskFree(3)", -1LL},
        {"DiskSize(3)", -1LL},
    });
}

}  // namespace
}  // namespace kestrava::script

namespace kestrava::script {
namespace {

// A date written as text, by the conversions or by a variant becoming text,
// reads back with its century in the user's locale.
TEST(DatesAsText, KeepTheirCentury) {
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Built inside the loop and ahead of the Program, so each pass starts with its own locale
        // and puts the previous settings back at its end.
        rtl::ScopedDefaultFormatSettings settings(rtl::FormatSettings::FromLocale(locale));
        Program program(StandardAdapter());
        const auto run = [&](const char* source) {
            program.SetSource(QString::fromLatin1(source));
            return program.Run();
        };
        // A half is exact in a double, so the round trips can be compared with plain equality. The
        // value is 8767.5: day 8767 and half a day. 1 January reads the same with the month or the
        // day first, which leaves the year as the part under test.
        const double noon = rtl::EncodeDate(1924, 1, 1) + 0.5;
        EXPECT_EQ(run("StrToDateTime(DateTimeToStr(EncodeDate(1924, 1, 1) + 0.5))"),
                  Variant::FromDate(noon));
        EXPECT_EQ(run("StrToDate(DateToStr(EncodeDate(1924, 1, 1)))"),
                  Variant::FromDate(rtl::EncodeDate(1924, 1, 1)));
        // Takes the variant's own conversion to text and back, without the script routines.
        const QString text = Variant::FromDate(noon).ToText();
        EXPECT_EQ(Variant(text).ToDate(), noon) << text.toStdString();
        // The round trip alone could pass with a two-digit year that happens to be read as 1924,
        // so the text itself must hold all four digits.
        EXPECT_TRUE(text.contains(QStringLiteral("1924"))) << text.toStdString();
    }
}

}  // namespace
}  // namespace kestrava::script
