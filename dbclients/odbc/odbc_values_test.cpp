#include "dbclients/odbc/odbc_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace kestrava {
namespace {

template <typename T>
QString Converted(SQLSMALLINT cType, const T& value, QString into = QString()) {
    std::byte data[sizeof(T)];
    std::memcpy(data, &value, sizeof value);
    BoundValueConverter(cType)(data, SQLLEN(sizeof value), std::int32_t(sizeof value), into);
    return into;
}

TEST(ODBCValues, FixedWidthValuesAsText) {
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

}  // namespace
}  // namespace kestrava
