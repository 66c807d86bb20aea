#include "engine/validation/field_validation.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"

namespace kestrava {
namespace {

TZUBFieldDef Field(const QString& name, const QString& dataType, TZubFieldType type,
                   const QString& value) {
    TZUBFieldDef f;
    f.FieldNo = 3;
    f.FieldName = name;
    f.DataType = dataType;
    f.ValFieldType = type;
    f.MappingType = TFieldMapingType::fmtMappedTo;
    f.StrValue = value;
    f.ValueIsNull = value.isEmpty();
    return f;
}

class FieldValidationTest : public ::testing::Test {
  protected:
    std::vector<TLogMessage> log;
    std::int64_t recNo = 7;
    TFieldValidation v{[this](const TLogMessage& m) { log.push_back(m); }, recNo};
};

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
        log.clear();
        TZUBFieldDef f = Field("F", c.dataType, c.type, QString::fromUtf8(c.value));
        f.Length = c.length;
        f.Mandatory = c.mandatory;
        EXPECT_EQ(v.Choose(f)(f), c.accepted);
        EXPECT_EQ(f.StrValue, QString::fromUtf8(c.storedValue));
        if (*c.logLine == '\0') {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].Status, QStringLiteral("Error"));
            EXPECT_EQ(log[0].MessageText, QString::fromUtf8(c.logLine));
            EXPECT_EQ(log[0].FieldNo, 3);
            EXPECT_EQ(log[0].FieldName, QStringLiteral("F"));
            EXPECT_EQ(log[0].DataType, QString::fromLatin1(c.dataType));
        }
    }
}

TEST_F(FieldValidationTest, AMandatoryColumnTheDatabaseFillsAcceptsNull) {
    TZUBFieldDef withDefault = Field("F", "INTEGER", TZubFieldType::dftInteger, "");
    withDefault.Mandatory = true;
    withDefault.DBDefault = QStringLiteral("0");
    TZUBFieldDef notMapped = withDefault;
    notMapped.DBDefault.clear();
    notMapped.MappingType = TFieldMapingType::fmtNotMapped;
    TZUBFieldDef blob = Field("F", "VARBINARY", TZubFieldType::dftBinary, "");
    blob.IsBlob = true;
    EXPECT_TRUE(v.Choose(withDefault)(withDefault));
    EXPECT_TRUE(v.Choose(notMapped)(notMapped));
    EXPECT_TRUE(v.Choose(blob)(blob));
    blob.Mandatory = true;
    EXPECT_FALSE(v.Choose(blob)(blob));
}

TEST_F(FieldValidationTest, NumbersReadWithTheLocaleSeparator) {
    rtl::FormatSettings comma;
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    rtl::ScopedDefaultFormatSettings scoped(comma);
    TZUBFieldDef f = Field("Price", "FLOAT", TZubFieldType::dftFloat, " 1 234,5 ");
    EXPECT_TRUE(v.Choose(f)(f));
    EXPECT_DOUBLE_EQ(f.VarValue.toDouble(), 1234.5);
    EXPECT_EQ(f.StrValue, QStringLiteral("1234,5"));

    TZUBFieldDef scaled = Field("Amount", "NUMERIC", TZubFieldType::dftInteger, "2,25");
    scaled.Scale = 2;
    EXPECT_TRUE(v.Choose(scaled)(scaled));
    EXPECT_DOUBLE_EQ(scaled.VarValue.toDouble(), 2.25);
}

TEST_F(FieldValidationTest, ANonNumberRaisesForTheMappingToReport) {
    // The text stays as it came, for the mapping's message.
    for (const char* text : {"12a", " 1 2a ", "3000000000"}) {
        TZUBFieldDef f = Field("Qty", "INTEGER", TZubFieldType::dftInteger, text);
        EXPECT_THROW(v.Choose(f)(f), rtl::ConvertError) << text;
        EXPECT_EQ(f.StrValue, QString::fromLatin1(text));
    }
    TZUBFieldDef f = Field("Price", "FLOAT", TZubFieldType::dftFloat, "1.2.3");
    EXPECT_THROW(v.Choose(f)(f), rtl::ConvertError);
    EXPECT_EQ(f.StrValue, QStringLiteral("1.2.3"));
}

TEST_F(FieldValidationTest, FloatTextsAreTheTextsOfTheirNumbers) {
    // Whatever the text, StrValue ends as FloatToStr of the number it reads
    // as: plain decimals of every length and place, and what is not plain.
    const char* fixed[] = {"0",
                           "-0",
                           "0.000",
                           "+7",
                           "007.50",
                           "-12.5",
                           "0.1",
                           "0.0001",
                           "0.00001",
                           "0.000001",
                           "123456789012345",
                           "1234567890123456",
                           "999999999999999",
                           "9999999999999999",
                           "1000000000000000",
                           "10000000000000000",
                           "0.123456789012345",
                           "0.1234567890123456",
                           "1e5",
                           "1.5E-3",
                           "5.",
                           ".5",
                           "1,5"};
    std::uint64_t state = 42;
    const auto next = [&state](int n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    };
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        rtl::FormatSettings fs;
        fs.decimalSeparator = separator;
        fs.thousandSeparator = separator == u'.' ? u',' : u'.';
        rtl::ScopedDefaultFormatSettings scoped(fs);
        QStringList texts;
        for (const char* t : fixed) {
            texts << QString::fromLatin1(t).replace(u'.', separator);
        }
        for (int k = 0; k < 5000; ++k) {
            QString t = next(4) == 0 ? QStringLiteral("-") : QString();
            for (int d = next(18); d >= 0; --d) {
                t += QChar(u'0' + (next(3) == 0 ? 0 : next(10)));
            }
            if (next(3) != 0) {
                t += separator;
                for (int d = next(9); d >= 0; --d) {
                    t += QChar(u'0' + (next(3) == 0 ? 0 : next(10)));
                }
            }
            texts << t;
        }
        for (const QString& text : texts) {
            double number = 0;
            if (!rtl::TryStrToFloat(text, number, fs)) {
                continue;
            }
            TZUBFieldDef f = Field("Price", "FLOAT", TZubFieldType::dftFloat, text);
            EXPECT_TRUE(v.Choose(f)(f));
            EXPECT_EQ(f.StrValue, rtl::FloatToStr(number, fs)) << text.toStdString();
            EXPECT_EQ(f.VarValue.toDouble(), number) << text.toStdString();
        }
    }
}

TEST_F(FieldValidationTest, ByLengthOnlyChecksEveryFieldWithALength) {
    TZUBFieldDef f = Field("Code", "INTEGER", TZubFieldType::dftInteger, "12345");
    f.Length = 3;
    EXPECT_FALSE(v.Choose(f, true)(f));
    TZUBFieldDef unbounded = Field("Code", "INTEGER", TZubFieldType::dftInteger, "x");
    EXPECT_THROW(v.Choose(unbounded, true)(unbounded), rtl::ConvertError);
}

TEST_F(FieldValidationTest, WriteMandatoryOnlyLogs) {
    recNo = 12;
    v.WriteMandatory(Field("Name", "VARCHAR", TZubFieldType::dftString, ""));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(
        log[0].MessageText,
        QStringLiteral("Record/Line:12 Record Rejected: Field: Mandatory field Name is missing"));
}

}  // namespace
}  // namespace kestrava
