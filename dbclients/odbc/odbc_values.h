// Text forms of fetched ODBC values, shared by the record reader and
// GetODBCFieldValue:
//   SQL_C_WCHAR, other character types   the UTF-16 text
//   SQL_C_CHAR                           8-bit text from the ANSI code page
//   SQL_C_BINARY, other binary types     one character per byte (U+0000 to
//                                        U+00FF), as the database sources
//                                        give binary values
//   SQL_C_SHORT, SQL_C_LONG,
//   SQL_C_SBIGINT, SQL_C_BIT             decimal
//   SQL_C_DOUBLE                         FloatToStr (15 digits)
//   DATE                                 "YYYY-MM-DD 00:00:00.000"
//   TIME                                 "HH:NN:SS.000"
//   TIMESTAMP                            "YYYY-MM-DD HH:NN:SS.ZZZ"
// Dates and times are written digit by digit, without validation, so any
// stored combination comes out as it is.
//
// Threading: stateless; a statement is used by one thread at a time.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "dbclients/odbc/odbc_driver_manager.h"

namespace kestrava {

// Turns a bound value (`size` bytes of buffer, `indicator` as the driver set
// it, not null) into its text, written into `into`, whose buffer it reuses.
using ODBCValueConverter = void (*)(const std::byte* data, SQLLEN indicator, std::int32_t size,
                                    QString& into);

// The converter for C type `cType`; nullptr for a type outside the list above.
ODBCValueConverter BoundValueConverter(SQLSMALLINT cType);

// Reads column `column` of the current row in pieces, as UTF-16 text, or as
// bytes (one character per byte) when `binary`. The first piece holds
// `firstPiece` characters or bytes; later pieces follow what the driver
// reports as left, so a value of any length arrives whole. False when a piece
// cannot be read (the statement's diagnostics tell why; `value` is empty).
// `isNull` is set for a null value.
bool ReadLongODBCValue(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, QString& value,
                       bool& isNull, SQLLEN firstPiece = 8192);

// `size` bytes of UTF-8 as QString::fromUtf8 decodes them, written into
// `into`'s own buffer: well-formed text is decoded in place, anything else
// (and a leading byte order mark) by QString::fromUtf8.
void Utf8Text(const char* bytes, qsizetype size, QString& into);

// A TIME value as the driver's text gives it, in the form "HH:NN:SS.ZZZ" when
// that form holds it whole (from 00:00:00 to 23:59:59, at most milliseconds);
// a value beyond a day, negative or with finer fractions keeps the driver's
// text.
QString ODBCTimeText(const QString& driverText);

}  // namespace kestrava
