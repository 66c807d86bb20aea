/*
 * Decides how ODBC columns are fetched and how parameters are bound. DescribeODBCColumn asks the
 * driver about one result column, fills a descriptor and hands it to MapResultColumnType, which
 * picks the C type and the buffer size in bytes; a size of 0 means there is no fixed buffer.
 * AdjustODBCParamTypes then derives parameter types from the Size and Length already in the
 * descriptor, so these must be filled in before it runs.
 */
#include "dbclients/odbc/odbc_columns.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_messages.h"

namespace kestrava {

namespace {

// Wider character columns are read in pieces: a block of 500 rows of them
// would need hundreds of megabytes.
constexpr SQLULEN kMaxBoundCharacters = 65535;
// Room for the digits of exact numbers whose driver reports no useful size
// (an unconstrained NUMERIC, for instance).
constexpr SQLULEN kMinNumericDigits = 64;

// The comparison is made in the unsigned type before narrowing, so a driver reporting 4294967295
// for an unlimited column gives 2147483647 and not -1.
std::int32_t Clamp32(SQLULEN value) {
    return std::int32_t(std::min<SQLULEN>(value, std::numeric_limits<std::int32_t>::max()));
}

void SetFetch(TODBCFieldDesc& desc, SQLSMALLINT cType, SQLULEN size) {
    desc.ODBCDataType = cType;
    desc.Size = Clamp32(size);
}

}  // namespace

void MapResultColumnType(SQLSMALLINT sqlType, SQLULEN columnSize, TODBCFieldDesc& desc) {
    // Two units per character leave room for surrogate pairs, and one more holds the terminator.
    // With two-byte units a VARCHAR(30) gets 61 units, or 122 bytes; a size of 0 or above the
    // limit gives 0.
    const auto wideCharacters = [&](SQLULEN characters) {
        SetFetch(desc, SQL_C_WCHAR,
                 characters == 0 || characters > kMaxBoundCharacters
                     ? 0
                     : (characters * 2 + 1) * sizeof(SQLWCHAR));
    };
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            wideCharacters(columnSize);
            break;
        // Fetched as text, since a double cannot hold every digit. A DECIMAL(10,2) still gets the
        // minimum of 64 digits: 67 units, or 134 bytes when a unit has two.
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_BIGINT:
            // Sign, decimal point and terminator besides the digits.
            SetFetch(desc, SQL_C_WCHAR,
                     (std::max(columnSize, kMinNumericDigits) + 3) * sizeof(SQLWCHAR));
            break;
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            SetFetch(desc, SQL_C_DOUBLE, sizeof(double));
            break;
        case SQL_INTEGER:
            SetFetch(desc, SQL_C_LONG, sizeof(SQLINTEGER));
            break;
        // A short holds both signed and unsigned tiny integers, up to 255.
        case SQL_SMALLINT:
        case SQL_TINYINT:
            SetFetch(desc, SQL_C_SHORT, sizeof(SQLSMALLINT));
            break;
        // Length changes its meaning here, from the column size to the bytes of the structure; the
        // timestamp cases do the same.
        case SQL_DATE:
        case SQL_TYPE_DATE:
            SetFetch(desc, SQL_C_DATE, sizeof(SQL_DATE_STRUCT));
            desc.Length = desc.Size;
            desc.Scale = 0;
            break;
        // A driver reporting 8 characters still gets room for 20.
        case SQL_TIME:
        case SQL_TYPE_TIME:
            // As text: the time structure holds neither fractions nor the
            // durations beyond a day or below zero that some databases keep.
            wideCharacters(std::max<SQLULEN>(columnSize, 20));
            break;
        // ODBC gives these two SQL types and their C types the same codes, so sqlType can serve as
        // the fetch type. The offset type has no such twin, and the structure has no field for the
        // offset.
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP:
        case kSqlSsTimestampOffset:
            SetFetch(desc, sqlType == kSqlSsTimestampOffset ? SQL_C_TIMESTAMP : sqlType,
                     sizeof(SQL_TIMESTAMP_STRUCT));
            desc.Length = desc.Size;
            desc.Scale = 0;
            break;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
        case kSqlSsUdt:
        case kSqlSsXml:
            SetFetch(desc, SQL_C_WCHAR, 0);
            break;
        // The type code alone is ambiguous here, so the driver's type name decides. It is compared
        // in upper case and must be set before this function is called.
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
        case kSqlSsVariant:
            if (desc.DataType == QLatin1String("DATETIMEOFFSET")) {
                SetFetch(desc, SQL_C_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
                desc.Length = desc.Size;
                desc.Scale = 0;
            } else if (desc.DataType == QLatin1String("TIMESTAMP")) {
                // A row-version column: the driver's hexadecimal text.
                SetFetch(desc, SQL_C_WCHAR, 0);
            } else {
                SetFetch(desc, SQL_C_BINARY, 0);
            }
            break;
        case SQL_BIT:
            SetFetch(desc, SQL_C_BIT, 2);
            break;
        // A GUID has 36 characters, so with the terminator it needs 74 bytes in two-byte units.
        case SQL_GUID:
            SetFetch(desc, SQL_C_WCHAR, 80);
            break;
        case kSqlSsTime2:
            wideCharacters(20);
            break;
        default:
            // Intervals and driver-specific types: the driver's text form.
            SetFetch(desc, SQL_C_WCHAR, 0);
            break;
    }
}

bool DescribeODBCColumn(SQLHSTMT stmt, SQLUSMALLINT column, TODBCFieldDesc& desc, QString& error,
                        SQLSMALLINT* sqlType) {
    // SQLColAttributeW takes its buffer length in bytes, 512 here, while SQLDescribeColW below
    // counts characters, 256. Mixing them up would overrun or halve a buffer.
    std::vector<SQLWCHAR> typeName(256);
    SQLSMALLINT typeNameBytes = 0;
    if (!ODBCSucceeded(ODBC().SQLColAttributeW(stmt, column, SQL_DESC_TYPE_NAME, typeName.data(),
                                               SQLSMALLINT(typeName.size() * sizeof(SQLWCHAR)),
                                               &typeNameBytes, nullptr))) {
        SetODBCError(error, odbcmsg::kColAttribute, stmt, SQL_HANDLE_STMT);
        return false;
    }
    desc.DataType = FromODBCText(typeName.data()).toUpper();

    std::vector<SQLWCHAR> name(256);
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT dataType = 0;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    for (;;) {
        if (!ODBCSucceeded(ODBC().SQLDescribeColW(stmt, column, name.data(),
                                                  SQLSMALLINT(name.size()), &nameLength, &dataType,
                                                  &columnSize, &digits, &nullable))) {
            SetODBCError(error, odbcmsg::kDescribeCol, stmt, SQL_HANDLE_STMT);
            return false;
        }
        // The length excludes the terminator, so a name of exactly 256 characters does not fit
        // either. One of 300 grows the buffer to 301 and is read whole in the second round.
        if (std::size_t(nameLength) < name.size()) {
            break;
        }
        name.resize(std::size_t(nameLength) + 1);
    }
    // The terminator decides: some drivers count the name's UTF-8 bytes.
    desc.FieldName = FromODBCText(name.data());
    desc.ODBCDataType = dataType;
    desc.Length = Clamp32(columnSize);
    // Taken before the mapping, so for dates and timestamps Precision keeps the column size when
    // Length is overwritten.
    desc.Precision = desc.Length;
    desc.Scale = digits;
    // A driver that cannot tell whether the column takes nulls makes it mandatory too.
    desc.Mandatory = nullable != SQL_NULLABLE;
    desc.FieldNo = column;
    // The mapping below replaces the SQL type in the descriptor with the fetch type, so a caller
    // who needs the original gets it here.
    if (sqlType) {
        *sqlType = dataType;
    }
    MapResultColumnType(dataType, columnSize, desc);
    desc.ParamType = desc.ValueType = desc.ODBCDataType;
    return true;
}

// Call it once per descriptor, because the sizes grow in place. A narrow column with Size and
// Length 30 gets Size 31; a second call would find the two unequal and turn it into wide text.
void AdjustODBCParamTypes(SQLSMALLINT sqlType, TODBCFieldDesc& desc) {
    const auto set = [&](SQLSMALLINT fetch, SQLSMALLINT value, SQLSMALLINT param) {
        desc.ODBCDataType = fetch;
        desc.ValueType = value;
        desc.ParamType = param;
    };
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
            // A Size other than Length is a buffer measured for wide text, such as 122 bytes for
            // VARCHAR(30). Equal values mean one byte per character, and 0 means a long value.
            if (desc.Size != 0 && desc.Size != desc.Length) {
                set(SQL_C_WCHAR, SQL_C_WCHAR, SQL_C_WCHAR);
            } else {
                set(SQL_C_CHAR, SQL_C_CHAR, desc.Size == 0 ? SQL_LONGVARCHAR : sqlType);
                if (desc.Size != 0) {
                    desc.Size += 1;
                }
            }
            break;
        // Replaces the larger fetch buffer: 10 digits count as 20 and give 23 units, 38 digits
        // give 41. A negative Length counts as 0.
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_BIGINT:
            set(SQL_C_WCHAR, SQL_C_WCHAR, sqlType);
            desc.Size = Clamp32((std::max<SQLULEN>(SQLULEN(std::max(desc.Length, 0)), 20) + 3) *
                                sizeof(SQLWCHAR));
            break;
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            set(SQL_C_DOUBLE, SQL_C_DOUBLE, SQL_DOUBLE);
            desc.Size = sizeof(double);
            break;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case kSqlSsXml:
            set(SQL_C_WCHAR, SQL_C_WCHAR, desc.Size == 0 ? SQL_WLONGVARCHAR : sqlType);
            if (desc.Size != 0) {
                desc.Size += 2;
            }
            break;
        case SQL_GUID:
            set(SQL_C_CHAR, SQL_C_CHAR, SQL_GUID);
            break;
        case SQL_WLONGVARCHAR:
            set(SQL_C_WCHAR, SQL_C_WCHAR, SQL_WLONGVARCHAR);
            desc.Size = 0;
            break;
        // The value is bound as bytes although the fetch type is character.
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            set(SQL_C_CHAR, SQL_C_BINARY, SQL_LONGVARBINARY);
            desc.Size = 0;
            break;
        case SQL_LONGVARCHAR:
            set(SQL_C_CHAR, SQL_C_CHAR, SQL_LONGVARCHAR);
            desc.Size = 0;
            break;
        // Integers, dates, timestamps and bits keep the types they came with.
        default:
            break;
    }
}

}  // namespace kestrava
