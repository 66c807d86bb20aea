/*
 * Checks two type-mapping functions against tables of cases: MapResultColumnType, which chooses
 * how a result column is fetched, and AdjustODBCParamTypes, which rewrites a catalog description
 * for binding. A loop applies each row to a fresh description and compares the fields it expects.
 * No statement handle is involved, so no database is needed. The expected sizes are bytes, not
 * characters, and must change together with any buffer rule.
 */
#include "dbclients/odbc/odbc_columns.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(ODBCColumns, ResultColumnsFetchTypesAndBufferSizes) {
    struct Case {
        SQLSMALLINT sqlType;
        SQLULEN columnSize;
        // The driver's type name matters as well as the SQL type: the two SQL_BINARY rows below
        // expect text for TIMESTAMP but a timestamp structure for DATETIMEOFFSET.
        const char* typeName;
        SQLSMALLINT cType;
        std::int32_t size;
    };
    // Bounded character columns take (2 * characters + 1) * 2 bytes, so 20 characters give 41
    // units or 82 bytes. Exact numbers take (digits + 3) * 2 with at least 64 digits, so 20 digits
    // give 134 and 100 digits give 206.
    const Case cases[] = {
        // Two UTF-16 units per character and a terminator.
        {SQL_VARCHAR, 20, "VARCHAR", SQL_C_WCHAR, 82},
        {SQL_WVARCHAR, 20, "NVARCHAR", SQL_C_WCHAR, 82},
        {SQL_CHAR, 1, "CHAR", SQL_C_WCHAR, 6},
        {SQL_VARCHAR, 0, "VARCHAR", SQL_C_WCHAR, 0},      // VARCHAR(MAX)
        {SQL_VARCHAR, 70000, "VARCHAR", SQL_C_WCHAR, 0},  // too wide to bind
        {SQL_LONGVARCHAR, 65536, "TEXT", SQL_C_WCHAR, 0},
        {SQL_WLONGVARCHAR, 0, "NTEXT", SQL_C_WCHAR, 0},
        // Exact numbers as text, never fewer than 64 digits of room.
        {SQL_DECIMAL, 20, "DECIMAL", SQL_C_WCHAR, 134},
        {SQL_NUMERIC, 100, "NUMERIC", SQL_C_WCHAR, 206},
        {SQL_BIGINT, 19, "BIGINT", SQL_C_WCHAR, 134},
        {SQL_DOUBLE, 15, "DOUBLE", SQL_C_DOUBLE, 8},
        {SQL_REAL, 7, "REAL", SQL_C_DOUBLE, 8},
        {SQL_INTEGER, 10, "INTEGER", SQL_C_LONG, 4},
        {SQL_TINYINT, 3, "TINYINT", SQL_C_SHORT, 2},
        {SQL_BIT, 1, "BIT", SQL_C_BIT, 2},
        {SQL_TYPE_DATE, 10, "DATE", SQL_C_DATE, 6},
        {SQL_TYPE_TIME, 8, "TIME", SQL_C_WCHAR, 82},
        {SQL_TYPE_TIMESTAMP, 23, "DATETIME", SQL_C_TYPE_TIMESTAMP, 16},
        {SQL_GUID, 36, "UNIQUEIDENTIFIER", SQL_C_WCHAR, 80},
        {SQL_VARBINARY, 16, "VARBINARY", SQL_C_BINARY, 0},
        // A row-version column gives the driver's hexadecimal text.
        {SQL_BINARY, 8, "TIMESTAMP", SQL_C_WCHAR, 0},
        {SQL_BINARY, 10, "DATETIMEOFFSET", SQL_C_TIMESTAMP, 16},
        {kSqlSsTimestampOffset, 34, "DATETIMEOFFSET", SQL_C_TIMESTAMP, 16},
        {kSqlSsXml, 0, "XML", SQL_C_WCHAR, 0},
        // Types without a getter of their own are read as the driver's text.
        {SQL_INTERVAL_DAY, 2, "INTERVAL", SQL_C_WCHAR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typeName) + " " + std::to_string(c.sqlType));
        TODBCFieldDesc desc;
        desc.DataType = c.typeName;
        MapResultColumnType(c.sqlType, c.columnSize, desc);
        EXPECT_EQ(desc.ODBCDataType, c.cType);
        EXPECT_EQ(desc.Size, c.size);
    }
}

TEST(ODBCColumns, CatalogParameterTypes) {
    struct Case {
        SQLSMALLINT sqlType;
        std::int32_t length, size;  // column size, catalog buffer length
        // The three types can differ within one row: VARBINARY expects SQL_C_CHAR for the fetch,
        // SQL_C_BINARY for the value and SQL_LONGVARBINARY for the parameter.
        SQLSMALLINT fetch, value, param;
        std::int32_t adjustedSize;
    };
    // Wide text gains a two-byte terminator, so 40 becomes 42 for SQL_WVARCHAR. A DECIMAL of 20
    // digits needs 20 + 3 units, which is 46 bytes.
    const Case cases[] = {
        {SQL_CHAR, 10, 10, SQL_C_CHAR, SQL_C_CHAR, SQL_CHAR, 11},
        // A buffer length other than the size means multi-byte characters.
        {SQL_CHAR, 10, 40, SQL_C_WCHAR, SQL_C_WCHAR, SQL_C_WCHAR, 40},
        {SQL_VARCHAR, 0, 0, SQL_C_CHAR, SQL_C_CHAR, SQL_LONGVARCHAR, 0},
        {SQL_WVARCHAR, 20, 40, SQL_C_WCHAR, SQL_C_WCHAR, SQL_WVARCHAR, 42},
        {SQL_WVARCHAR, 0, 0, SQL_C_WCHAR, SQL_C_WCHAR, SQL_WLONGVARCHAR, 0},
        {SQL_DECIMAL, 20, 22, SQL_C_WCHAR, SQL_C_WCHAR, SQL_DECIMAL, 46},
        {SQL_BIGINT, 19, 8, SQL_C_WCHAR, SQL_C_WCHAR, SQL_BIGINT, 46},
        {SQL_DOUBLE, 15, 8, SQL_C_DOUBLE, SQL_C_DOUBLE, SQL_DOUBLE, 8},
        {SQL_GUID, 36, 16, SQL_C_CHAR, SQL_C_CHAR, SQL_GUID, 16},
        {SQL_VARBINARY, 16, 16, SQL_C_CHAR, SQL_C_BINARY, SQL_LONGVARBINARY, 0},
        {SQL_INTEGER, 10, 4, SQL_INTEGER, SQL_INTEGER, SQL_INTEGER, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlType);
        TODBCFieldDesc desc;
        // All three types start as the raw SQL type, so the SQL_INTEGER row also shows that this
        // type comes through unchanged.
        desc.ODBCDataType = desc.ValueType = desc.ParamType = c.sqlType;
        desc.Length = c.length;
        desc.Size = c.size;
        AdjustODBCParamTypes(c.sqlType, desc);
        EXPECT_EQ(desc.ODBCDataType, c.fetch);
        EXPECT_EQ(desc.ValueType, c.value);
        EXPECT_EQ(desc.ParamType, c.param);
        EXPECT_EQ(desc.Size, c.adjustedSize);
    }
}

}  // namespace
}  // namespace kestrava
