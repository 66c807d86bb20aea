/*
 * Runs field checks through the public interface and compares three outcomes: the returned
 * verdict, the text and value left in the field, and the entry sent to the log sink. Most tests
 * build a field, set its limits, let Choose pick a check from them and then call that check on the
 * same field, so the limits have to be in place before Choose. A verdict of false goes with one
 * logged entry, while text that does not convert is expected to throw instead. The fixture's log
 * and row number are shared by a whole test, so table-driven loops that inspect the log clear it
 * per case.
 */
#include "engine/validation/field_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"

namespace kestrava {
namespace {

// Builds a mapped field with number 3, the number the log assertions look for. Length, Precision,
// Scale, Mandatory and DBDefault are left as TZUBFieldDef initialises them; a test that depends on
// one sets it afterwards and before calling Choose.
TZUBFieldDef Field(const QString& name, const QString& dataType, TZubFieldType type,
                   const QString& value) {
    TZUBFieldDef f;
    f.FieldNo = 3;
    f.FieldName = name;
    f.DataType = dataType;
    f.ValFieldType = type;
    f.MappingType = TFieldMapingType::fmtMappedTo;
    f.StrValue = value;
    // An empty text doubles as null here, which is how the mandatory cases supply a missing value.
    f.ValueIsNull = value.isEmpty();
    return f;
}

// GoogleTest constructs a new fixture for each TEST_F, so neither the log nor a changed row number
// carries over from one test to the next.
class FieldValidationTest : public ::testing::Test {
  protected:
    std::vector<TLogMessage> log;
    // Has to be exactly std::int64_t: a counter of another type would select the deleted
    // constructor template. It is declared before the validator, which keeps a reference to it, so
    // it is initialised first and destroyed later.
    std::int64_t recNo = 7;
    // The sink captures the fixture and appends to its log, so a rejection can be inspected as
    // soon as the check returns.
    TFieldValidation v{[this](const TLogMessage& m) { log.push_back(m); }, recNo};
};

// One row for a check that returns normally; conversions that throw have their own test. Where a
// rejection is expected, storedValue equals the input, because a refused value keeps its text.
struct Case {
    const char* what;
    const char* dataType;
    TZubFieldType type;
    int length;
    bool mandatory;
    const char* value;
    bool accepted;
    const char* storedValue;  // StrValue afterwards
    const char* logLine;      // empty when nothing is logged
};

TEST_F(FieldValidationTest, ChecksByTypeAndMandatoryFlag) {
    using T = TZubFieldType;
    // Limits are probed from both sides: SMALLINT takes -32768 and refuses -32769. The wide string
    // is two letters in four UTF-8 bytes but two UTF-16 units, so it fits length 2; counting bytes
    // would refuse it. The mandatory string "abc" with length 2 shows that a mandatory field still
    // gets its length check.
    const Case cases[] = {
        {"string fits", "VARCHAR", T::dftString, 5, false, "abcde", true, "abcde", ""},
        {"string too long", "VARCHAR", T::dftString, 5, false, "abcdef", false, "abcdef",
         "Record/Line:7 Record Rejected: Field: Value 'abcdef' is too long for field F"},
        {"length 0 is unbounded", "VARCHAR", T::dftString, 0, false, "abcdef", true, "abcdef", ""},
        {"wide string counts UTF-16 units", "NVARCHAR", T::dftWideString, 2, false,
         "\xc3\xa4\xc3\xb6", true, "\xc3\xa4\xc3\xb6", ""},
        {"smallint too big", "SMALLINT", T::dftSmallInt, 0, false, "40000", false, "40000",
         "Record/Line:7 Record Rejected: Field: Value '40000' is too big for type SMALLINT for  "
         "field F"},
        {"smallint lowest", "SMALLINT", T::dftSmallInt, 0, false, "-32768", true, "-32768", ""},
        {"smallint below", "SMALLINT", T::dftSmallInt, 0, false, "-32769", false, "-32769",
         "Record/Line:7 Record Rejected: Field: Value '-32769' is too big for type SMALLINT for  "
         "field F"},
        {"tinyint negative", "TINYINT", T::dftTinyInt, 0, false, "-1", false, "-1",
         "Record/Line:7 Record Rejected: Field: Value '-1' is too big for type TINYINT for  field "
         "F"},
        {"tinyint top", "TINYINT", T::dftTinyInt, 0, false, "255", true, "255", ""},
        {"integer blanks removed", "INTEGER", T::dftInteger, 0, false, " 1 000 ", true, "1000", ""},
        // Only a number written as its own text is kept as it came.
        {"integer plus sign", "INTEGER", T::dftInteger, 0, false, "+5", true, "5", ""},
        {"integer leading zeros", "INTEGER", T::dftInteger, 0, false, "007", true, "7", ""},
        {"integer minus zero", "INTEGER", T::dftInteger, 0, false, "-0", true, "0", ""},
        {"integer hexadecimal", "INTEGER", T::dftInteger, 0, false, "$1F", true, "31", ""},
        {"integer ten digits", "INTEGER", T::dftInteger, 0, false, "-2147483648", true,
         "-2147483648", ""},
        {"bigint nineteen digits", "BIGINT", T::dftInteger, 0, false, "-9223372036854775808", true,
         "-9223372036854775808", ""},
        {"bigint beyond 32 bits", "BIGINT", T::dftInteger, 0, false, "9000000000", true,
         "9000000000", ""},
        {"float trailing zero", "FLOAT", T::dftFloat, 0, false, "1.50", true, "1.5", ""},
        {"empty number is empty", "INTEGER", T::dftInteger, 0, false, "", true, "", ""},
        {"mandatory null", "INTEGER", T::dftInteger, 0, true, "", false, "",
         "Record/Line:7 Record Rejected: Field: Mandatory field F is missing"},
        {"mandatory date null", "DATETIME", T::dftTimeStamp, 0, true, "", false, "",
         "Record/Line:7 Record Rejected: Field: Mandatory field F is missing"},
        {"mandatory string checked for length", "VARCHAR", T::dftString, 2, true, "abc", false,
         "abc", "Record/Line:7 Record Rejected: Field: Value 'abc' is too long for field F"},
        {"date not checked", "DATETIME", T::dftTimeStamp, 0, false, "whatever", true, "whatever",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, an entry from an earlier rejection would break the empty-log and
        // single-entry expectations below.
        log.clear();
        TZUBFieldDef f = Field("F", c.dataType, c.type, QString::fromUtf8(c.value));
        f.Length = c.length;
        f.Mandatory = c.mandatory;
        // The field is used twice: Choose reads its definition, then the returned check reads and
        // may rewrite its value. Length and Mandatory must therefore be assigned above this line.
        EXPECT_EQ(v.Choose(f)(f), c.accepted);
        EXPECT_EQ(f.StrValue, QString::fromUtf8(c.storedValue));
        if (*c.logLine == '\0') {
            EXPECT_TRUE(log.empty());
        } else {
            // An ASSERT rather than an EXPECT, because log[0] below would be out of bounds on an
            // empty log.
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].Status, QStringLiteral("Error"));
            EXPECT_EQ(log[0].MessageText, QString::fromUtf8(c.logLine));
            EXPECT_EQ(log[0].FieldNo, 3);
            EXPECT_EQ(log[0].FieldName, QStringLiteral("F"));
            EXPECT_EQ(log[0].DataType, QString::fromLatin1(c.dataType));
        }
    }
}

// Null passes in a mandatory column when there is a database default or when the field is not
// mapped. The binary field passes while it is optional and is refused once it becomes mandatory.
TEST_F(FieldValidationTest, AMandatoryColumnTheDatabaseFillsAcceptsNull) {
    TZUBFieldDef withDefault = Field("F", "INTEGER", TZubFieldType::dftInteger, "");
    withDefault.Mandatory = true;
    withDefault.DBDefault = QStringLiteral("0");
    // The copy keeps Mandatory set. Its default is cleared next, so that the missing mapping alone
    // accounts for the null being accepted.
    TZUBFieldDef notMapped = withDefault;
    notMapped.DBDefault.clear();
    notMapped.MappingType = TFieldMapingType::fmtNotMapped;
    TZUBFieldDef blob = Field("F", "VARBINARY", TZubFieldType::dftBinary, "");
    blob.IsBlob = true;
    EXPECT_TRUE(v.Choose(withDefault)(withDefault));
    EXPECT_TRUE(v.Choose(notMapped)(notMapped));
    EXPECT_TRUE(v.Choose(blob)(blob));
    // The flag changes after a check was already chosen, so Choose is called again below to take
    // it into account.
    blob.Mandatory = true;
    EXPECT_FALSE(v.Choose(blob)(blob));
}

// A whole number's VarValue is the number whatever it held before (the last
// row's, a value of another type, one shared elsewhere); a decimal's is null.
TEST_F(FieldValidationTest, NumbersReplaceWhatVarValueHeld) {
    using T = TZubFieldType;
    // `before` is put into VarValue ahead of the check and `after` is compared by type as well as
    // by value.
    struct VarCase {
        const char* what;
        const char* dataType;
        TZubFieldType type;
        QVariant before;
        const char* value;
        QVariant after;
    };
    // The expected types differ by column: INTEGER and SMALLINT leave an int, BIGINT a qlonglong
    // even for a number as small as 12. The rows that go from narrow to wide and back show that
    // the type follows the column and not the value held before.
    const VarCase cases[] = {
        {"nothing before", "INTEGER", T::dftInteger, QVariant(), "42", QVariant(42)},
        {"the last row's", "INTEGER", T::dftInteger, QVariant(7), "-42", QVariant(-42)},
        {"a text", "INTEGER", T::dftInteger, QVariant(QStringLiteral("x")), "5", QVariant(5)},
        {"wide after narrow", "BIGINT", T::dftInteger, QVariant(3), "1234567890123",
         QVariant(qlonglong(1234567890123))},
        {"narrow after wide", "INTEGER", T::dftInteger, QVariant(qlonglong(3)), "12", QVariant(12)},
        {"with blanks", "BIGINT", T::dftInteger, QVariant(qlonglong(3)), " 1 2",
         QVariant(qlonglong(12))},
        {"leading zero", "SMALLINT", T::dftSmallInt, QVariant(9), "007", QVariant(7)},
        {"empty", "INTEGER", T::dftInteger, QVariant(3), "", QVariant()},
        {"decimal", "FLOAT", T::dftFloat, QVariant(5), "1.5", QVariant()},
        {"decimal with blanks", "FLOAT", T::dftFloat, QVariant(5), " 1.5", QVariant()},
    };
    for (const VarCase& c : cases) {
        TZUBFieldDef f = Field("F", c.dataType, c.type, c.value);
        f.VarValue = c.before;
        // A second QVariant made from the same value. It must still equal `before` after the
        // check, which proves that the check replaced the field's value without altering copies of
        // it.
        const QVariant shared = f.VarValue;
        EXPECT_TRUE(v.Choose(f)(f)) << c.what;
        // Compared separately because QVariant's equality converts between numeric types: an int
        // 12 equals a qlonglong 12, so the value comparison alone would miss a wrong type.
        EXPECT_EQ(f.VarValue.metaType(), c.after.metaType()) << c.what;
        EXPECT_EQ(f.VarValue, c.after) << c.what;
        EXPECT_EQ(shared, c.before) << c.what;
    }
}

// The separator is the one of the settings when the check was chosen: a
// job's checks read every row alike.
TEST_F(FieldValidationTest, TheSeparatorIsTakenWhenTheCheckIsChosen) {
    rtl::FormatSettings comma;
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    TZUBFieldDef f = Field("Price", "FLOAT", TZubFieldType::dftFloat, "1,50");
    // Declared outside the block so that the check outlives the scoped settings it was chosen
    // under.
    TValidateField check;
    {
        rtl::ScopedDefaultFormatSettings scoped(comma);
        check = v.Choose(f);
    }
    // The comma settings have gone out of scope by now, yet "1,50" still reads as one and a half
    // and is stored as "1,5".
    EXPECT_TRUE(check(f));
    EXPECT_EQ(f.StrValue, QStringLiteral("1,5"));
    // Reuses the same check with a point. It throws because the check still holds the comma,
    // although "1.5" is a valid number under the settings now in force.
    f.StrValue = QStringLiteral("1.5");
    EXPECT_THROW(check(f), rtl::ConvertError);
}

TEST_F(FieldValidationTest, NumbersReadWithTheLocaleSeparator) {
    rtl::FormatSettings comma;
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    rtl::ScopedDefaultFormatSettings scoped(comma);
    TZUBFieldDef f = Field("Price", "FLOAT", TZubFieldType::dftFloat, " 1 234,5 ");
    EXPECT_TRUE(v.Choose(f)(f));
    EXPECT_EQ(f.StrValue, QStringLiteral("1234,5"));

    // An integer type with Scale 2 is treated as a decimal: "2,250" converts and loses its
    // trailing zero, where a whole-number check would not accept a separator.
    TZUBFieldDef scaled = Field("Amount", "NUMERIC", TZubFieldType::dftInteger, "2,250");
    scaled.Scale = 2;
    EXPECT_TRUE(v.Choose(scaled)(scaled));
    EXPECT_EQ(scaled.StrValue, QStringLiteral("2,25"));
    // A point is no separator here.
    TZUBFieldDef point = Field("Price", "FLOAT", TZubFieldType::dftFloat, "1.5");
    EXPECT_THROW(v.Choose(point)(point), rtl::ConvertError);
}

// The third text is a well-formed number, but 3000000000 exceeds the 32-bit maximum of 2147483647,
// so an INTEGER without an explicit range throws. Compare SMALLINT 40000, which converts and is
// then rejected with a log entry.
TEST_F(FieldValidationTest, ANonNumberRaisesForTheMappingToReport) {
    // The text stays as it came, for the mapping's message.
    for (const char* text : {"12a", " 1 2a ", "3000000000"}) {
        TZUBFieldDef f = Field("Qty", "INTEGER", TZubFieldType::dftInteger, text);
        EXPECT_THROW(v.Choose(f)(f), rtl::ConvertError) << text;
        // For " 1 2a " this means the blanks may not be stripped from StrValue before the
        // conversion has succeeded.
        EXPECT_EQ(f.StrValue, QString::fromLatin1(text));
    }
    TZUBFieldDef f = Field("Price", "FLOAT", TZubFieldType::dftFloat, "1.2.3");
    EXPECT_THROW(v.Choose(f)(f), rtl::ConvertError);
    EXPECT_EQ(f.StrValue, QStringLiteral("1.2.3"));
}

// Decimals keep every digit they are written with: no double stands between
// the text and the column.
TEST_F(FieldValidationTest, DecimalsKeepTheirDigits) {
    // 9007199254740993 is 2^53 + 1, which a double would turn into 9007199254740992, so it exposes
    // a detour through floating point. Moderate exponents are written out, 12345e-2 becoming
    // 123.45, while 1E300 keeps its exponent form. Zero loses its sign in every spelling listed.
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"123456789012345.67", "123456789012345.67"},
        {"9007199254740993", "9007199254740993"},
        {"-0012345678901234567890.1234567890", "-12345678901234567890.123456789"},
        {"0", "0"},
        {"-0", "0"},
        {"0.000", "0"},
        {"+7", "7"},
        {"007.50", "7.5"},
        {"-12.5", "-12.5"},
        {"-0.5", "-0.5"},
        {"100", "100"},
        {"0.05", "0.05"},
        {"10.0", "10"},
        {"-0.0", "0"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.000001", "0.000001"},
        {"1e5", "100000"},
        {"1.5E-3", "0.0015"},
        {"-2.5e+1", "-25"},
        {"12345e-2", "123.45"},
        {"1E300", "1E300"},
        {"-1.25e-300", "-1.25E-300"},
    };
    for (const auto& c : cases) {
        TZUBFieldDef f = Field("Price", "NUMERIC", TZubFieldType::dftFloat, c.text);
        EXPECT_TRUE(v.Choose(f)(f)) << c.text;
        EXPECT_EQ(f.StrValue, QString::fromLatin1(c.stored)) << c.text;
    }
    // Texts that must throw, apart from the empty one, which is a null and passes. "1,5" fails
    // because the separator is a point here, and "0x10" fails although whole numbers accept the
    // "$1F" notation.
    for (const char* text : {"", "-", ".", "1e", "1e+", "1,5", "0x10", "1.2.3", "NaN", "Inf"}) {
        TZUBFieldDef f = Field("Price", "NUMERIC", TZubFieldType::dftFloat, text);
        if (*text == '\0') {
            EXPECT_TRUE(v.Choose(f)(f));
            continue;
        }
        EXPECT_THROW(v.Choose(f)(f), rtl::ConvertError) << text;
    }
}

// Whatever the text, StrValue reads as the same number; where the number
// has at most 15 digits in FloatToStr's fixed range, it is FloatToStr's text.
TEST_F(FieldValidationTest, DecimalTextsAreTheirNumbers) {
    // A constant seed makes the sequence of texts the same on each run, so a failure can be
    // reproduced.
    std::uint64_t state = 42;
    // A linear congruential generator; the unsigned multiplication wraps by definition. The shift
    // drops the low 33 bits, which are the least random in such a generator, and leaves 31 bits,
    // so the result fits an int. Returns 0 to n - 1, hence n must be positive.
    const auto next = [&state](int n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    };
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        rtl::FormatSettings fs;
        fs.decimalSeparator = separator;
        // The thousand separator takes the other character, so the two never coincide.
        fs.thousandSeparator = separator == u'.' ? u',' : u'.';
        rtl::ScopedDefaultFormatSettings scoped(fs);
        for (int k = 0; k < 5000; ++k) {
            QString text = next(4) == 0 ? QStringLiteral("-") : QString();
            // next(18) yields 0 to 17 and the loop counts down through 0, giving 1 to 18 digits
            // before the separator.
            for (int d = next(18); d >= 0; --d) {
                // A third of the digits are forced to zero on top of the random ones, about 40
                // percent in total, so leading and trailing zeros, the part that normalizing has
                // to remove, turn up often.
                text += QChar(u'0' + (next(3) == 0 ? 0 : next(10)));
            }
            if (next(3) != 0) {
                text += separator;
                for (int d = next(9); d >= 0; --d) {
                    text += QChar(u'0' + (next(3) == 0 ? 0 : next(10)));
                }
            }
            const double number = rtl::StrToFloat(text, fs);
            TZUBFieldDef f = Field("Price", "FLOAT", TZubFieldType::dftFloat, text);
            ASSERT_TRUE(v.Choose(f)(f));
            // Both texts go through the same conversion, so exact equality of the doubles is the
            // right test. A negative zero stored as "0" passes too, since -0.0 equals 0.0.
            EXPECT_EQ(rtl::StrToFloat(f.StrValue, fs), number) << text.toStdString();
            // Reduces the text to its significant digits to count them: "-00120,50" becomes
            // "0012050", then "12050", then "1205", which is four digits. A zero ends up empty,
            // which also stops both loops.
            QString digits = text;
            digits.remove(u'-').remove(separator);
            while (digits.startsWith(u'0')) {
                digits.remove(0, 1);
            }
            while (digits.endsWith(u'0')) {
                digits.chop(1);
            }
            const double magnitude = std::abs(number);
            // A double preserves up to 15 significant decimal digits, so beyond that FloatToStr
            // could differ from the stored text. Zero is admitted explicitly because its magnitude
            // lies below the lower bound.
            if (digits.size() <= 15 && magnitude < 1e15 && (magnitude >= 1e-5 || number == 0)) {
                EXPECT_EQ(f.StrValue, rtl::FloatToStr(number, fs)) << text.toStdString();
            }
        }
    }
}

// What a column holds decides: its declared digits, the whole number a
// decimal is stored in, or a double that must keep the digits.
TEST_F(FieldValidationTest, DecimalsBeyondTheColumnAreRefused) {
    using D = TColumnCapacity::TDecimals;
    // NUMERIC(10,2) leaves 8 digits before the point, so 1e7 fits and 1e8 does not; 1.230 fits
    // once its last zero is dropped. The integer widths count scaled units: with scale 2, 327.67
    // is 32767 and fits 16 bits despite Precision 4, while 327.68 is 32768 and does not. Under
    // Double, 9007199254740993 passes as a 64-bit whole number although a double cannot hold it.
    const struct {
        D decimals;
        int precision;
        int scale;
        const char* text;
        bool accepted;
    } cases[] = {
        {D::Declared, 30, 10, "123456789012345.67", true},
        {D::Declared, 30, 10, "12345678901234567890.0123456789", true},
        {D::Declared, 30, 10, "123456789012345678901", false},
        {D::Declared, 30, 10, "1.00000000001", false},
        {D::Declared, 10, 2, "1.230", true},
        {D::Declared, 10, 2, "1.234", false},
        {D::Declared, 10, 2, "-99999999.99", true},
        {D::Declared, 10, 2, "100000000", false},
        {D::Declared, 10, 2, "0.01", true},
        {D::Declared, 10, 2, "-0.001", false},
        {D::Declared, 10, 2, "1e7", true},
        {D::Declared, 10, 2, "1e8", false},
        {D::Declared, 10, 0, "0.0", true},
        {D::Int16, 4, 2, "327.67", true},
        {D::Int16, 4, 2, "-327.68", true},
        {D::Int16, 4, 2, "327.68", false},
        {D::Int16, 4, 2, "0.001", false},
        {D::Int32, 5, 2, "12345.67", true},
        {D::Int64, 18, 4, "922337203685477.5807", true},
        {D::Int64, 18, 4, "922337203685477.5808", false},
        {D::Int64, 18, 4, "0.00005", false},
        {D::Double, 30, 10, "123456789012345.67", true},
        {D::Double, 30, 10, "9007199254740993", true},
        {D::Double, 30, 10, "0.1", true},
        {D::Double, 30, 10, "12345678901234567890.123", false},
        {D::Double, 30, 10, "1e400", false},
        {D::Unchecked, 0, 0, "1e400", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        TZUBFieldDef f = Field("Price", "NUMERIC", TZubFieldType::dftFloat, c.text);
        f.Precision = c.precision;
        f.Scale = c.scale;
        // Precision and Scale are copied from the field at this point, so both are assigned first.
        // The storage kind is then overridden to make the same NUMERIC field stand for different
        // columns.
        TColumnCapacity capacity = TFieldValidation::DefaultCapacity(f);
        capacity.Decimals = c.decimals;
        EXPECT_EQ(v.Choose(f, capacity)(f), c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(log.size(), 1u);
            // A double has no digits of its own to name.
            const QString type =
                c.decimals == D::Double
                    ? QStringLiteral("NUMERIC")
                    : QStringLiteral("NUMERIC(%1,%2)").arg(c.precision).arg(c.scale);
            // The message quotes the text as it came, such as '1e8', and not an expanded form.
            EXPECT_EQ(log[0].MessageText, QStringLiteral("Record/Line:7 Record Rejected: Field: "
                                                         "Value '%1' does not fit type %2 for  "
                                                         "field Price")
                                              .arg(c.text, type));
        }
    }
    // By default, the declared digits of an exact type with a precision.
    TZUBFieldDef f = Field("Price", "DECIMAL", TZubFieldType::dftFloat, "1.234");
    f.Precision = 10;
    f.Scale = 2;
    EXPECT_FALSE(v.Choose(f)(f));
    // DOUBLE is not an exact type, so its Precision and Scale impose no limit and three decimals
    // pass with Scale 2.
    TZUBFieldDef d = Field("Price", "DOUBLE", TZubFieldType::dftFloat, "1.234");
    d.Precision = 15;
    d.Scale = 2;
    EXPECT_TRUE(v.Choose(d)(d));
}

TEST_F(FieldValidationTest, WholeNumbersWithinTheColumnsRange) {
    constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();
    // Has to be a compile-time constant: the table below puts it into an unsigned member, and
    // brace initialisation permits that conversion only for a constant that fits. The lowest
    // 64-bit value is written as -kI64 - 1 because its positive counterpart would overflow.
    constexpr std::int64_t kI64 = std::numeric_limits<std::int64_t>::max();
    // Separates numbers outside the column from numbers outside 64 bits. 4294967296 converts but
    // exceeds INT UNSIGNED, so it is rejected; 18446744073709551616 is 2^64 and throws. With a
    // signed range, 9223372036854775808 throws as well, while under BIGINT UNSIGNED "-1" is a
    // rejection and not a conversion error.
    const struct {
        const char* what;
        const char* dataType;
        TZubFieldType type;
        std::int64_t low;
        std::uint64_t high;
        const char* text;
        int result;  // 1 accepted, 0 rejected as too big, -1 raises
    } cases[] = {
        {"INT UNSIGNED", "INT", TZubFieldType::dftInteger, 0, 4294967295u, "3000000000", 1},
        {"INT UNSIGNED", "INT", TZubFieldType::dftInteger, 0, 4294967295u, "4294967296", 0},
        {"INT UNSIGNED", "INT", TZubFieldType::dftInteger, 0, 4294967295u, "-1", 0},
        {"BIGINT UNSIGNED", "BIGINT", TZubFieldType::dftInteger, 0, kU64, "18446744073709551615",
         1},
        {"BIGINT UNSIGNED", "BIGINT", TZubFieldType::dftInteger, 0, kU64, "18446744073709551616",
         -1},
        {"BIGINT UNSIGNED", "BIGINT", TZubFieldType::dftInteger, 0, kU64, "-1", 0},
        {"64-bit INTEGER", "INTEGER", TZubFieldType::dftInteger, -kI64 - 1, kI64, "3000000000", 1},
        {"64-bit INTEGER", "INTEGER", TZubFieldType::dftInteger, -kI64 - 1, kI64,
         "9223372036854775808", -1},
        {"signed TINYINT", "TINYINT", TZubFieldType::dftTinyInt, -128, 127, "-5", 1},
        {"signed TINYINT", "TINYINT", TZubFieldType::dftTinyInt, -128, 127, "128", 0},
        {"SMALLINT UNSIGNED", "SMALLINT", TZubFieldType::dftSmallInt, 0, 65535, "40000", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.text);
        log.clear();
        TZUBFieldDef f = Field("Qty", c.dataType, c.type, c.text);
        TColumnCapacity capacity;
        capacity.HasRange = true;
        capacity.Low = c.low;
        capacity.High = c.high;
        const TValidateField check = v.Choose(f, capacity);
        if (c.result < 0) {
            EXPECT_THROW(check(f), rtl::ConvertError);
            continue;
        }
        EXPECT_EQ(check(f), c.result == 1);
        // Holds for accepted and rejected rows alike, since the texts in the table are already in
        // plain form.
        EXPECT_EQ(f.StrValue, QString::fromLatin1(c.text));
        EXPECT_EQ(log.size(), c.result == 1 ? 0u : 1u);
    }
}

TEST_F(FieldValidationTest, LengthsInCodePointsWhereTheDatabaseCountsThem) {
    TColumnCapacity codePoints;
    codePoints.CodePoints = true;
    // Two emoji and one letter: 3 code points, but 5 UTF-16 units, as each emoji takes a surrogate
    // pair. With length 3 the same text passes by code points and fails by units.
    TZUBFieldDef f = Field("Name", "VARCHAR", TZubFieldType::dftString,
                           QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xc3\xa4"));
    f.Length = 3;
    EXPECT_TRUE(v.Choose(f, codePoints)(f));
    EXPECT_FALSE(v.Choose(f)(f));
    // Makes it 4 code points, one over the limit, so counting by code points still enforces the
    // length.
    f.StrValue += u'x';
    EXPECT_FALSE(v.Choose(f, codePoints)(f));
}

// With the flag set, "12345" is refused for its length although it is a valid INTEGER. A field
// without a Length falls back to the check of its type, which is why "x" throws.
TEST_F(FieldValidationTest, ByLengthOnlyChecksEveryFieldWithALength) {
    TZUBFieldDef f = Field("Code", "INTEGER", TZubFieldType::dftInteger, "12345");
    f.Length = 3;
    EXPECT_FALSE(v.Choose(f, true)(f));
    TZUBFieldDef unbounded = Field("Code", "INTEGER", TZubFieldType::dftInteger, "x");
    EXPECT_THROW(v.Choose(unbounded, true)(unbounded), rtl::ConvertError);
}

TEST_F(FieldValidationTest, WriteMandatoryOnlyLogs) {
    // Changed after the validator was constructed; the 12 in the expected message shows that the
    // row number is read when the entry is written.
    recNo = 12;
    v.WriteMandatory(Field("Name", "VARCHAR", TZubFieldType::dftString, ""));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(
        log[0].MessageText,
        QStringLiteral("Record/Line:12 Record Rejected: Field: Mandatory field Name is missing"));
}

}  // namespace
}  // namespace kestrava
