/*
 * Turns the raw data an ODBC driver writes into texts. For bound columns, BoundValueConverter
 * picks one function per C type, which is then called with the data, the driver's length indicator
 * and the buffer size. ReadLongODBCValue fetches a long value in pieces from the statement's
 * current row and converts it once at the end. The converters do not look for nulls, so the caller
 * must check the indicator for SQL_NULL_DATA first.
 */
#include "reader/odbc/odbc_values.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/number_text.h"
#include "reader/odbc/odbc_calls.h"

namespace kestrava {

namespace {

// First piece of a long value; later pieces are sized by what the driver
// reports as left, or 1 Mi units when it cannot tell.
constexpr SQLLEN kFirstPieceUnits = 8192;
constexpr SQLLEN kUnknownPieceUnits = 1 << 20;

// Copies the bytes because a value may lie at any offset of a row buffer, where reading it through
// a typed pointer would need the right alignment.
template <typename T>
T ReadAs(const std::byte* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Pads but never cuts: 7 with width 2 gives "07", and a value wider than `width` stays whole.
QString Digits(long value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

QString DateText(int year, int month, int day) {
    return Digits(year, 4) + u'-' + Digits(month, 2) + u'-' + Digits(day, 2);
}

QString TimeText(int hour, int minute, int second, int milliseconds) {
    return Digits(hour, 2) + u':' + Digits(minute, 2) + u':' + Digits(second, 2) + u'.' +
           Digits(milliseconds, 3);
}

// The driver's length, never past the buffer; up to the terminator when the
// driver could not tell.
template <typename Unit>
qsizetype TextLength(const std::byte* data, SQLLEN indicator, std::int32_t size) {
    // One unit is set aside for the terminator. A wide buffer of 10 bytes holds (10 - 2) / 2 = 4
    // units, so an indicator of 6 bytes gives 3 units and one of 20 bytes, a truncated value,
    // gives 4.
    const qsizetype capacity =
        std::max<qsizetype>((size - qsizetype(sizeof(Unit))) / qsizetype(sizeof(Unit)), 0);
    if (indicator >= 0) {
        return std::min<qsizetype>(indicator / qsizetype(sizeof(Unit)), capacity);
    }
    const auto* text = reinterpret_cast<const Unit*>(data);
    return std::find(text, text + capacity, Unit(0)) - text;
}

QString WideValue(const std::byte* data, SQLLEN indicator, std::int32_t size) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(data),
                              TextLength<char16_t>(data, indicator, size));
}

QString AnsiValue(const std::byte* data, SQLLEN indicator, std::int32_t size) {
    return rtl::AnsiToString(QByteArrayView(reinterpret_cast<const char*>(data),
                                            TextLength<char>(data, indicator, size)));
}

// Binary data has no terminator: the bytes the driver wrote, as 8-bit text.
QString BinaryValue(const std::byte* data, SQLLEN indicator, std::int32_t size) {
    // The whole buffer counts here, with no unit set aside. A negative indicator gives no length,
    // so all `size` bytes are taken.
    return rtl::AnsiToString(
        QByteArrayView(reinterpret_cast<const char*>(data),
                       indicator >= 0 ? std::min<qsizetype>(indicator, size) : qsizetype(size)));
}

QString ShortValue(const std::byte* data, SQLLEN, std::int32_t) {
    return QString::number(ReadAs<SQLSMALLINT>(data));
}

QString LongValue(const std::byte* data, SQLLEN, std::int32_t) {
    return QString::number(ReadAs<SQLINTEGER>(data));
}

QString BigIntValue(const std::byte* data, SQLLEN, std::int32_t) {
    return QString::number(ReadAs<SQLBIGINT>(data));
}

QString DoubleValue(const std::byte* data, SQLLEN, std::int32_t) {
    // Uses the decimal separator of the default format settings, so 2.5 can become "2,5".
    return rtl::FloatToStr(ReadAs<double>(data));
}

QString BitValue(const std::byte* data, SQLLEN, std::int32_t) {
    return QString::number(unsigned(ReadAs<unsigned char>(data)));
}

QString DateValue(const std::byte* data, SQLLEN, std::int32_t) {
    const auto d = ReadAs<SQL_DATE_STRUCT>(data);
    return DateText(d.year, d.month, d.day) + QStringLiteral(" 00:00:00.000");
}

QString TimeValue(const std::byte* data, SQLLEN, std::int32_t) {
    const auto t = ReadAs<SQL_TIME_STRUCT>(data);
    return TimeText(t.hour, t.minute, t.second, 0);
}

QString TimestampValue(const std::byte* data, SQLLEN, std::int32_t) {
    const auto t = ReadAs<SQL_TIMESTAMP_STRUCT>(data);
    // The fraction counts nanoseconds. Dividing by 1,000,000 cuts to milliseconds without
    // rounding: 123,999,999 gives 123.
    return DateText(t.year, t.month, t.day) + u' ' +
           TimeText(t.hour, t.minute, t.second, int(t.fraction / 1000000));
}

}  // namespace

// SQL_VARCHAR and SQL_LONGVARCHAR are read as UTF-16 like the wide types; only SQL_C_CHAR means
// 8-bit text. A buffer must be bound to match. Date, time and timestamp each have an older and a
// newer code with the same structure.
ODBCValueConverter BoundValueConverter(SQLSMALLINT cType) {
    switch (cType) {
        case SQL_C_CHAR:
            return &AnsiValue;
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_C_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return &WideValue;
        case SQL_C_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return &BinaryValue;
        case SQL_C_SHORT:
            return &ShortValue;
        case SQL_C_LONG:
            return &LongValue;
        case SQL_C_SBIGINT:
            return &BigIntValue;
        case SQL_C_DOUBLE:
            return &DoubleValue;
        case SQL_C_BIT:
            return &BitValue;
        case SQL_C_DATE:
        case SQL_C_TYPE_DATE:
            return &DateValue;
        case SQL_C_TIME:
        case SQL_C_TYPE_TIME:
            return &TimeValue;
        case SQL_C_TIMESTAMP:
        case SQL_C_TYPE_TIMESTAMP:
            return &TimestampValue;
        // The caller must test for null before it calls the converter.
        default:
            return nullptr;
    }
}

// On false, `value` is empty and the diagnostics are still on `stmt`. A null returns true with
// `isNull` set. The driver hands the value out once, so a second call for the same row does not
// get it again.
bool ReadLongODBCValue(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, QString& value,
                       bool& isNull) {
    const SQLSMALLINT cType = binary ? SQLSMALLINT(SQL_C_BINARY) : SQLSMALLINT(SQL_C_WCHAR);
    const std::size_t unit = binary ? 1 : sizeof(SQLWCHAR);
    const std::size_t terminator = binary ? 0 : 1;
    value.clear();
    isNull = false;
    QByteArray bytes;
    std::size_t read = 0;  // units
    SQLLEN piece = kFirstPieceUnits;
    for (;;) {
        // Growing keeps the units already read. The new piece starts at `read`, on top of the
        // terminator that the driver put after the previous one.
        bytes.resize(qsizetype((read + std::size_t(piece) + terminator) * unit));
        SQLLEN indicator = 0;
        const SQLRETURN result =
            ODBC().SQLGetData(stmt, column, cType, bytes.data() + read * unit,
                              SQLLEN((std::size_t(piece) + terminator) * unit), &indicator);
        // Nothing is left to read; what has been collected so far is the value.
        if (result == SQL_NO_DATA) {
            break;
        }
        if (!ODBCSucceeded(result)) {
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        // The indicator tells what was left before this call, not what was written. A text of
        // exactly `piece` units still fits, because the buffer has room for the terminator
        // besides.
        const bool truncated =
            result == SQL_SUCCESS_WITH_INFO &&
            (indicator == SQL_NO_TOTAL || std::size_t(indicator) / unit > std::size_t(piece));
        if (!truncated) {
            read += std::size_t(indicator) / unit;
            break;
        }
        // Example for wide text of 20,000 units: the first call reports 40,000 bytes and fills
        // 8192 units, so the next piece is 20,000 - 8192 = 11,808. The second call reports just
        // that, fits, and brings `read` to 20,000.
        read += std::size_t(piece);
        piece = indicator == SQL_NO_TOTAL ? kUnknownPieceUnits
                                          : SQLLEN(std::size_t(indicator) / unit) - piece;
    }
    if (binary) {
        // Converted only when complete, so a character split between two pieces is whole again.
        value = rtl::AnsiToString(QByteArrayView(bytes.constData(), qsizetype(read)));
    } else {
        value = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                   qsizetype(read));
    }
    return true;
}

}  // namespace kestrava
