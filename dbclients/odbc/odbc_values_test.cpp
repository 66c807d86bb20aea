/*
 * Checks the value conversions without a database, against fixed strings and against the two
 * functions they must agree with, rtl::FloatToStr and QString::fromUtf8. Converted lays a value
 * out as a bound buffer and runs the converter for its C type, while the UTF-8 test calls Utf8Text
 * directly. Target strings often hold old text, because the conversions write over the buffer they
 * are given. The random generators have fixed seeds, so a failing input comes back when the same
 * build runs again.
 */
#include "dbclients/odbc/odbc_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"

namespace kestrava {
namespace {

template <typename T>
QString Converted(SQLSMALLINT cType, const T& value, QString into = QString()) {
    std::byte data[sizeof(T)];
    std::memcpy(data, &value, sizeof value);
    // The converter is called without a null test, so cType must be one that BoundValueConverter
    // knows.
    BoundValueConverter(cType)(data, SQLLEN(sizeof value), std::int32_t(sizeof value), into);
    return into;
}

TEST(ODBCValues, FixedWidthValuesAsText) {
    // The fraction of 123456789 nanoseconds has to be cut to .123.
    const SQL_TIMESTAMP_STRUCT stamp{2024, 2, 29, 7, 5, 9, 123456789};
    const SQL_TIMESTAMP_STRUCT early{12, 1, 2, 0, 0, 0, 0};
    // A value no calendar holds comes out digit by digit, as it is stored.
    const SQL_TIMESTAMP_STRUCT odd{-5, 13, 99, 25, 61, 61, 999999999};
    const struct {
        QString got;
        const char* want;
    } cases[] = {
        {Converted(SQL_C_SHORT, SQLSMALLINT(-32768)), "-32768"},
        {Converted(SQL_C_LONG, SQLINTEGER(0)), "0"},
        {Converted(SQL_C_SBIGINT, std::numeric_limits<SQLBIGINT>::min()),
         "-9223372036854775808"},
        {Converted(SQL_C_SBIGINT, SQLBIGINT(9223372036854775807)), "9223372036854775807"},
        {Converted(SQL_C_BIT, static_cast<unsigned char>(1)), "1"},
        {Converted(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{1999, 12, 31}), "1999-12-31 00:00:00.000"},
        {Converted(SQL_C_TYPE_TIME, SQL_TIME_STRUCT{23, 59, 7}), "23:59:07.000"},
        {Converted(SQL_C_TYPE_TIMESTAMP, stamp), "2024-02-29 07:05:09.123"},
        {Converted(SQL_C_TYPE_TIMESTAMP, early), "0012-01-02 00:00:00.000"},
        {Converted(SQL_C_TYPE_TIMESTAMP, odd), "00-5-13-99 25:61:61.999"},
        // The text written over reuses the old one and keeps none of it.
        {Converted(SQL_C_LONG, SQLINTEGER(7), QStringLiteral("a longer old text")), "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, QString::fromLatin1(c.want));
    }
}

// A double's text is FloatToStr's, digit for digit, whichever way it is made.
TEST(ODBCValues, DoublesAsFloatToStrWritesThem) {
    // The list covers each path of the converter: whole numbers below 1e15, short decimals,
    // exponents on both sides of the change of notation, values that need more than 15 digits,
    // subnormals, infinities and NaN.
    std::vector<double> values = {
        0.0, -0.0, 1.5, -8.3786, 602202.17, 0.1, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1e15, 1e15 + 0.5,
        123456789012345.6, 999999999999999.9, 1e16, 1.5e20, -2.5e-7, 1e-4, 1.2345e-5, 0.00012,
        0.5e-4, 9.99999999999999e14, 0.999999999999999949, 1e308, 5e-324, 2.2250738585072014e-308,
        1e-310, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 4503599627370496.5, 0.30000000000000004};
    std::mt19937_64 random(20261218);
    for (int i = 0; i < 3000; ++i) {
        // Prices and rates as a database keeps them, and doubles of any magnitude.
        values.push_back(double(std::int64_t(random() % 200000000) - 100000000) / 100);
        values.push_back(double(std::int64_t(random() % 2000000) - 1000000) / 10000);
        double any = 0;
        // Random bits taken as a double reach the whole exponent range.
        const std::uint64_t bits = random();
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        // A whole number of up to 53 bits, scaled by a power of two from -90 to 29, gives mostly
        // values with too many digits for the short form.
        values.push_back(std::ldexp(double(random() >> 11), int(random() % 120) - 90));
    }
    // The comma round shows that text the converter builds itself takes its separator from the
    // default settings.
    for (const char16_t separator : {u'.', u','}) {
        rtl::FormatSettings settings = rtl::DefaultFormatSettings();
        settings.decimalSeparator = QChar(separator);
        const rtl::ScopedDefaultFormatSettings scoped(settings);
        QString reused = QStringLiteral("an old text");
        for (const double value : values) {
            // Each result is the target of the next call, so a short text often follows a longer
            // one and any leftover would show.
            reused = Converted(SQL_C_DOUBLE, value, reused);
            ASSERT_EQ(reused, rtl::FloatToStr(value)) << value;
        }
    }
}

// Every code point, the faults a decoder meets and random bytes decode as
// QString::fromUtf8 decodes them, into a buffer that held another text.
TEST(ODBCValues, Utf8TextDecodesAsQtDoes) {
    // Cut-off sequences, stray tail bytes, overlong forms, a surrogate and a value beyond U+10FFFF
    // are among these. The literal with the leading mark is split because the b of "bom" would
    // otherwise count as part of the hex escape.
    std::vector<QByteArray> inputs = {
        "", "plain ascii, longer than one word of eight", "S\xC3\xA3o Paulo",
        "emoji \xF0\x9F\x9A\x9A on the way", "\xEF\xBB\xBF" "bom first", "mid \xEF\xBB\xBF bom",
        "\xC3", "\xE2\x82", "\xF0\x9F\x9A", "bad \x80 tail", "\xC0\xAF overlong",
        "\xE0\x80\xAF", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80 beyond", "\xF8\x88\x80\x80\x80",
        "\xFF\xFE", QByteArray("nul\0inside", 11)};
    // Steps by 1 below 0x10000 and by 97 above it, which keeps the number of four-byte inputs
    // small.
    for (char32_t u = 1; u <= 0x10FFFF; u += (u < 0x10000 ? 1 : 97)) {
        if (u < 0xD800 || u > 0xDFFF) {
            // The letters after the character show that decoding goes on at the right byte.
            inputs.push_back(QString::fromUcs4(&u, 1).toUtf8() + "ab");
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Lengths from 0 to 23 mix the eight-byte ASCII step with the byte-by-byte one.
        QByteArray bytes(int(random() % 24), '\0');
        for (char& b : bytes) {
            // Mostly text, now and then any byte.
            b = char(random() % 4 ? 0x20 + random() % 0x5F : random() % 256);
        }
        inputs.push_back(bytes);
    }
    QString into = QStringLiteral("an old text that was longer");
    for (const QByteArray& bytes : inputs) {
        Utf8Text(bytes.constData(), bytes.size(), into);
        ASSERT_EQ(into, QString::fromUtf8(bytes)) << bytes.toHex().toStdString();
    }
}

}  // namespace
}  // namespace kestrava
