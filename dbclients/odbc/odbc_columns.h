// Column descriptions of the ODBC call layer: a result column described from
// a statement, and the parameter types derived from a catalog description.
//
// Character columns of every driver are held as UTF-16 (SQL_C_WCHAR) with room
// for two code units per character, since column sizes count characters and a
// character beyond the basic plane takes a surrogate pair. Exact numbers
// (NUMERIC, DECIMAL, BIGINT) are held as text so no digit passes through a
// double, and so are times (TIME), which may hold fractions and durations
// the time structure cannot.
//
// Threading: stateless; a statement handle is used by one thread at a time.
#pragma once

#include <QString>

#include "core/odbc_field_desc.h"
#include "dbclients/odbc/odbc_driver_manager.h"

namespace kestrava {

// SQL Server specific SQL types.
inline constexpr SQLSMALLINT kSqlSsVariant = -150;
inline constexpr SQLSMALLINT kSqlSsUdt = -151;
inline constexpr SQLSMALLINT kSqlSsXml = -152;
inline constexpr SQLSMALLINT kSqlSsTime2 = -154;
inline constexpr SQLSMALLINT kSqlSsTimestampOffset = -155;

// Fills `desc` from result column `column` (1-based) of an executed statement:
// name, upper-cased type name, SQL type, size, digits, nullability, and the C
// type and buffer size it is fetched with (Size 0: a long value read in
// pieces). `sqlType`, when given, receives the column's SQL type.
// Precondition: the driver manager is loaded.
bool DescribeODBCColumn(SQLHSTMT stmt, SQLUSMALLINT column, TODBCFieldDesc& desc, QString& error,
                        SQLSMALLINT* sqlType = nullptr);

// The fetch type and buffer size for a described result column; exposed for
// the table of cases in the tests. `columnSize` is the driver's column size.
void MapResultColumnType(SQLSMALLINT sqlType, SQLULEN columnSize, TODBCFieldDesc& desc);

// Sets ODBCDataType, ValueType, ParamType and Size of a catalog description
// whose Size holds the catalog's buffer length and Length its column size.
// NUMERIC, DECIMAL and BIGINT are bound as wide text (C type SQL_C_WCHAR, SQL
// type kept, Size for the digits, sign, point and terminator) so exact
// values reach the target unchanged; bind them with Length as column size and
// Scale as decimal digits.
void AdjustODBCParamTypes(SQLSMALLINT sqlType, TODBCFieldDesc& desc);

}  // namespace kestrava
