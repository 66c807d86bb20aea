/*
 * Turns values fetched through ODBC into QString text. For a bound column, BoundValueConverter
 * picks a function by C type, and that function reads the raw buffer and overwrites the caller's
 * string; it does not test for SQL_NULL_DATA, so nulls have to be handled before the call. Short
 * values are built on the stack and copied once, while wide and binary data go straight into the
 * string's buffer. Long values bypass the converters: ReadLongODBCValue collects them with
 * repeated SQLGetData calls and decodes the whole at the end. Utf8Text and ODBCTimeText work on
 * text already in memory, and no state is kept between calls.
 */
#include "dbclients/odbc/odbc_values.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dbclients/odbc/odbc_calls.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"

namespace kestrava {

namespace {

// Later pieces of a long value are sized by what the driver reports as left,
// or 1 Mi units when it cannot tell.
constexpr SQLLEN kUnknownPieceUnits = 1 << 20;

template <typename T>
T ReadAs(const std::byte* data) {
    // Copying the bytes avoids a cast to T, which would need the buffer to be aligned for that
    // type.
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

QString Digits(long value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

// Writes `value` at `out` as QString::number(value).rightJustified(width,
// u'0') would give it; returns the end.
char16_t* PutDigits(char16_t* out, long long value, int width) {
    char16_t text[24];
    char16_t* const end = std::end(text);
    char16_t* p = end;
    // Subtracting in unsigned arithmetic also gives the right magnitude for the smallest long
    // long, where negating the signed value would overflow.
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits come out lowest first, so they are stored backwards from the end of text. The body
    // runs once even for 0, which gives it its one digit.
    do {
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *--p = u'-';
    }
    // The sign counts towards the width and the zeros go in front of it: -5 at width 4 becomes
    // "00-5".
    for (auto pad = width - (end - p); pad > 0; --pad) {
        *out++ = u'0';
    }
    return std::copy(p, end, out);
}

// Room for a date and time with each of its seven parts at its widest.
constexpr qsizetype kMaxDateTimeUnits = 7 * 21;

// Exactly W digits of `value` (below 10^W).
template <int W>
char16_t* PutFixed(char16_t* out, unsigned value) {
    // Fills from the right, so leading zeros appear by themselves: 7 with W = 2 gives "07". A
    // value of 10^W or more would lose its upper digits, so callers check the range first.
    for (int i = W - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return out + W;
}

char16_t* PutDate(char16_t* out, int year, int month, int day) {
    // PutFixed can show neither a sign nor an extra digit, so a part out of range sends the whole
    // date through PutDigits: year -5, month 13, day 99 gives "00-5-13-99". Within the range both
    // ways give the same text.
    if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
        out = PutFixed<4>(out, unsigned(year));
        *out++ = u'-';
        out = PutFixed<2>(out, unsigned(month));
        *out++ = u'-';
        return PutFixed<2>(out, unsigned(day));
    }
    out = PutDigits(out, year, 4);
    *out++ = u'-';
    out = PutDigits(out, month, 2);
    *out++ = u'-';
    return PutDigits(out, day, 2);
}

char16_t* PutTime(char16_t* out, int hour, int minute, int second, long milliseconds) {
    // The same split as in PutDate; hour 7, minute 5, second 9 and 123 milliseconds give
    // "07:05:09.123".
    if (hour >= 0 && hour <= 99 && minute >= 0 && minute <= 99 && second >= 0 && second <= 99 &&
        milliseconds >= 0 && milliseconds <= 999) {
        out = PutFixed<2>(out, unsigned(hour));
        *out++ = u':';
        out = PutFixed<2>(out, unsigned(minute));
        *out++ = u':';
        out = PutFixed<2>(out, unsigned(second));
        *out++ = u'.';
        return PutFixed<3>(out, unsigned(milliseconds));
    }
    out = PutDigits(out, hour, 2);
    *out++ = u':';
    out = PutDigits(out, minute, 2);
    *out++ = u':';
    out = PutDigits(out, second, 2);
    *out++ = u'.';
    return PutDigits(out, milliseconds, 3);
}

// Writes a text of at most `units` UTF-16 units, made on the stack, into
// `into`'s own buffer with one resize: `put` returns the end of what it wrote.
template <qsizetype units, typename Put>
void WriteShort(QString& into, const Put& put) {
    // The length is known only after put has run, so building the text here saves a second resize.
    // Nothing checks put against units, which must be a true upper bound.
    char16_t text[units];
    const qsizetype length = put(text) - text;
    into.resize(length);
    std::copy_n(text, length, reinterpret_cast<char16_t*>(into.data()));
}

// Writes a text of at most `units` UTF-16 units into `into`'s own buffer:
// `put` returns the end of what it wrote.
template <typename Put>
void WriteInPlace(QString& into, qsizetype units, const Put& put) {
    into.resize(units);
    // The pointer is taken after the resize, because that may move the string to another buffer.
    char16_t* begin = reinterpret_cast<char16_t*>(into.data());
    const qsizetype length = put(begin) - begin;
    if (length != units) {
        into.resize(length);
    }
}

// The driver's length, never past the buffer; up to the terminator when the
// driver could not tell.
template <typename Unit>
qsizetype TextLength(const std::byte* data, SQLLEN indicator, std::int32_t size) {
    // One unit is set aside for the terminator: 42 bytes of 2-byte units leave a capacity of 20. A
    // size too small for one unit gives 0, not a negative count.
    const qsizetype capacity =
        std::max<qsizetype>((size - qsizetype(sizeof(Unit))) / qsizetype(sizeof(Unit)), 0);
    if (indicator >= 0) {
        // For a value cut to fit, the driver reports the full length: an indicator of 100 bytes
        // with a capacity of 20 wide units gives 20, not 50.
        return std::min<qsizetype>(indicator / qsizetype(sizeof(Unit)), capacity);
    }
    // A negative indicator such as SQL_NO_TOTAL carries no length. The search ends at capacity
    // when no terminator turns up.
    const auto* text = reinterpret_cast<const Unit*>(data);
    return std::find(text, text + capacity, Unit(0)) - text;
}

void WideValue(const std::byte* data, SQLLEN indicator, std::int32_t size, QString& into) {
    const qsizetype length = TextLength<char16_t>(data, indicator, size);
    WriteInPlace(into, length, [&](char16_t* out) {
        std::memcpy(out, data, std::size_t(length) * sizeof(char16_t));
        return out + length;
    });
}

void AnsiValue(const std::byte* data, SQLLEN indicator, std::int32_t size, QString& into) {
    into = rtl::AnsiToString(QByteArrayView(reinterpret_cast<const char*>(data),
                                            TextLength<char>(data, indicator, size)));
}

// Binary data has no terminator: the bytes the driver wrote, one character
// each, so a database target writes them back unchanged.
void BinaryValue(const std::byte* data, SQLLEN indicator, std::int32_t size, QString& into) {
    // No room is set aside for a terminator here, so the whole buffer counts, and all of it is
    // taken when the driver gives no length.
    const qsizetype length =
        indicator >= 0 ? std::min<qsizetype>(indicator, size) : qsizetype(size);
    WriteInPlace(into, length, [&](char16_t* out) {
        // Reading the bytes as unsigned keeps 0x80 and above positive, so 0xE9 becomes U+00E9
        // whether or not plain char is signed.
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        return std::copy(bytes, bytes + length, out);
    });
}

template <typename T>
void IntegerValue(const std::byte* data, SQLLEN, std::int32_t, QString& into) {
    // Width 0 means no padding. The longest 64-bit text has 20 units, a sign and 19 digits.
    WriteShort<21>(into, [&](char16_t* out) { return PutDigits(out, ReadAs<T>(data), 0); });
}

// The significant digits (no trailing zero) and the place of the point
// (FloatToStr's exponent: value = 0.d1d2... x 10^e) of `magnitude` (normal,
// not whole, below 1e15) when a decimal of at most 15 significant digits
// names it: such a decimal is the 15-digit rounding FloatToStr writes, as 15
// decimal digits always survive a double. First the decimals of at most 15
// digits that divide back to the value exactly, then the shortest form that
// reads back as the value.
bool ShortDecimal(double magnitude, char (&digits)[24], int& count, int& e) {
    // These powers are exact as doubles, and so is a whole number below 1e15. The division below
    // therefore rounds only once, and a match means the decimal really reads back as the value.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    for (int k = 1; k <= 15; ++k) {
        const double scaled = std::round(magnitude * kPowers[k]);
        // From 1e15 on the scaled number would need a sixteenth digit, and a larger k only makes
        // it bigger.
        if (scaled >= 1e15) {
            break;
        }
        if (scaled / kPowers[k] == magnitude) {
            auto n = static_cast<unsigned long long>(scaled);
            char reversed[24];
            int length = 0;
            do {
                reversed[length++] = char('0' + n % 10);
                n /= 10;
            } while (n != 0);
            count = 0;
            for (int i = length - 1; i >= 0; --i) {
                digits[count++] = reversed[i];
            }
            while (count > 1 && digits[count - 1] == '0') {
                --count;
            }
            // 602202.17 matches at k = 2 as 60220217, and 8 digits less 2 give e = 6. For 0.05 the
            // match is 5 at k = 2, so e = 1 - 2 = -1, meaning 0.5 x 10^-1.
            e = length - k;
            return true;
        }
    }
    char text[32];
    const auto written =
        std::to_chars(text, std::end(text), magnitude, std::chars_format::scientific);
    // d[.ddd]e±x
    count = 0;
    const char* p = text;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p != '.') {
            // A sixteenth digit settles it: 0.1 + 0.2 comes out as 3.0000000000000004e-01, and the
            // caller turns to FloatToStr.
            if (count == 15) {
                return false;
            }
            digits[count++] = *p;
        }
    }
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    int exponent = 0;
    // p stands on the 'e'. A plus sign has to be skipped because from_chars accepts only a minus.
    std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
    // The text has its point after the first digit, while e counts from a point before it: 2.5e-07
    // gives e = -6.
    e = exponent + 1;
    return true;
}

// FloatToStr's text, written into `into`'s own buffer. NaN, infinities,
// subnormal values (too coarse for ShortDecimal) and values that need more
// than 15 digits take FloatToStr itself.
void DoubleValue(const std::byte* data, SQLLEN, std::int32_t, QString& into) {
    const double value = ReadAs<double>(data);
    // isnormal is false for zero too, so zero is excepted here and goes on to the whole-number
    // branch.
    if (!std::isfinite(value) || (value != 0 && !std::isnormal(value))) {
        into = rtl::FloatToStr(value);
        return;
    }
    // The bound keeps the cast to long long in range. Negative zero comes out as "0" because the
    // cast drops its sign.
    if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
        WriteShort<21>(into, [&](char16_t* out) {
            return PutDigits(out, static_cast<long long>(value), 0);
        });
        return;
    }
    char digits[24];
    int count = 0;
    int e = 0;
    if (!ShortDecimal(std::fabs(value), digits, count, e)) {
        into = rtl::FloatToStr(value);
        return;
    }
    // Read anew for each value, so a change of the default settings shows in the next text.
    const char16_t separator = rtl::DefaultFormatSettings().decimalSeparator.unicode();
    WriteShort<48>(into, [&](char16_t* out) {
        if (value < 0) {
            *out++ = u'-';
        }
        // Plain notation covers e from -4 to 15. 0.0001 has e = -3, so three zeros follow the
        // separator; 2.5e-7 has e = -6 and is written "2.5E-7", with e - 1 as its exponent.
        if (e >= -4 && e <= 15) {
            if (e <= 0) {
                *out++ = u'0';
                *out++ = separator;
                out = std::fill_n(out, -e, u'0');
                return std::copy(digits, digits + count, out);
            }
            for (int i = 0; i < e; ++i) {
                *out++ = i < count ? char16_t(digits[i]) : u'0';
            }
            // For 602202.17, with 8 digits and e = 6, six digits stand before the separator and
            // two after it.
            if (count > e) {
                *out++ = separator;
                out = std::copy(digits + e, digits + count, out);
            }
            return out;
        }
        *out++ = char16_t(digits[0]);
        if (count > 1) {
            *out++ = separator;
            out = std::copy(digits + 1, digits + count, out);
        }
        *out++ = u'E';
        return PutDigits(out, e - 1, 0);
    });
}

void BitValue(const std::byte* data, SQLLEN indicator, std::int32_t size, QString& into) {
    IntegerValue<unsigned char>(data, indicator, size, into);
}

void DateValue(const std::byte* data, SQLLEN, std::int32_t, QString& into) {
    const auto d = ReadAs<SQL_DATE_STRUCT>(data);
    WriteShort<kMaxDateTimeUnits>(into, [&](char16_t* out) {
        out = PutDate(out, d.year, d.month, d.day);
        constexpr char16_t kMidnight[] = u" 00:00:00.000";
        // The - 1 leaves out the literal's terminating zero.
        return std::copy(std::begin(kMidnight), std::end(kMidnight) - 1, out);
    });
}

void TimeValue(const std::byte* data, SQLLEN, std::int32_t, QString& into) {
    const auto t = ReadAs<SQL_TIME_STRUCT>(data);
    // SQL_TIME_STRUCT has no fraction, so the milliseconds are always 000.
    WriteShort<kMaxDateTimeUnits>(
        into, [&](char16_t* out) { return PutTime(out, t.hour, t.minute, t.second, 0); });
}

void TimestampValue(const std::byte* data, SQLLEN, std::int32_t, QString& into) {
    const auto t = ReadAs<SQL_TIMESTAMP_STRUCT>(data);
    WriteShort<kMaxDateTimeUnits>(into, [&](char16_t* out) {
        out = PutDate(out, t.year, t.month, t.day);
        *out++ = u' ';
        // The fraction is in nanoseconds and is cut, not rounded: 999999999 gives 999, where
        // rounding would give 1000 and need a carry into the seconds.
        return PutTime(out, t.hour, t.minute, t.second, long(t.fraction / 1000000));
    });
}

}  // namespace

ODBCValueConverter BoundValueConverter(SQLSMALLINT cType) {
    switch (cType) {
        case SQL_C_CHAR:
            return &AnsiValue;
        // Of the character codes only SQL_C_CHAR stands for 8-bit data here. A column that carries
        // SQL_VARCHAR or SQL_LONGVARCHAR must have been fetched as wide text.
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
            return &IntegerValue<SQLSMALLINT>;
        case SQL_C_LONG:
            return &IntegerValue<SQLINTEGER>;
        case SQL_C_SBIGINT:
            return &IntegerValue<SQLBIGINT>;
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
        default:
            // A caller has to test for this before it calls the result.
            return nullptr;
    }
}

bool ReadLongODBCValue(SQLHSTMT stmt, SQLUSMALLINT column, bool binary, QString& value,
                       bool& isNull, SQLLEN firstPiece) {
    const SQLSMALLINT cType = binary ? SQLSMALLINT(SQL_C_BINARY) : SQLSMALLINT(SQL_C_WCHAR);
    const std::size_t unit = binary ? 1 : sizeof(SQLWCHAR);
    const std::size_t terminator = binary ? 0 : 1;
    value.clear();
    isNull = false;
    QByteArray bytes;
    std::size_t read = 0;  // units
    // A first piece of 0 or less would ask for no data, so each call requests at least one unit.
    SQLLEN piece = std::max<SQLLEN>(firstPiece, 1);
    for (;;) {
        // Growing the array keeps what has been read. The next piece starts at read * unit, on top
        // of the terminator that ended the last wide piece, so no terminator is left inside the
        // text.
        bytes.resize(qsizetype((read + std::size_t(piece) + terminator) * unit));
        SQLLEN indicator = 0;
        const SQLRETURN result =
            ODBC().SQLGetData(stmt, column, cType, bytes.data() + read * unit,
                              SQLLEN((std::size_t(piece) + terminator) * unit), &indicator);
        if (result == SQL_NO_DATA) {
            break;
        }
        if (!ODBCSucceeded(result)) {
            // The value was cleared on entry and is filled only after the loop, so a failure in a
            // later piece leaves it empty.
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        // SQL_SUCCESS_WITH_INFO may carry some other warning, so the length has to exceed the
        // piece as well. A value that fits exactly is complete.
        const bool truncated =
            result == SQL_SUCCESS_WITH_INFO &&
            (indicator == SQL_NO_TOTAL || std::size_t(indicator) / unit > std::size_t(piece));
        if (!truncated) {
            read += std::size_t(indicator) / unit;
            break;
        }
        read += std::size_t(piece);
        // The indicator gives what was left before this call. With a piece of 8192 units and 20000
        // bytes reported, 10000 units were left, so the next piece asks for 1808.
        piece = indicator == SQL_NO_TOTAL ? kUnknownPieceUnits
                                          : SQLLEN(std::size_t(indicator) / unit) - piece;
    }
    if (binary) {
        // Latin-1 maps each byte to the code point of the same number, which matches BinaryValue.
        value = QString::fromLatin1(bytes.constData(), qsizetype(read));
    } else {
        value = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                   qsizetype(read));
    }
    return true;
}

namespace {

// Decodes well-formed UTF-8 without a leading byte order mark into `out`
// (room for `size` units); the end, or nullptr at the first fault.
char16_t* DecodeWellFormedUtf8(const unsigned char* in, qsizetype size, char16_t* out) {
    const unsigned char* const end = in + size;
    // QString::fromUtf8 drops a leading mark, so such text is left to it. A mark further on is
    // decoded like any other character.
    if (size >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) {
        return nullptr;
    }
    const auto tail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (in < end) {
        if (end - in >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in, sizeof word);
            // No high bit in eight bytes means that all are ASCII and can be widened together. The
            // mask is the same in each byte, so byte order does not matter.
            if ((word & 0x8080808080808080ull) == 0) {
                for (int k = 0; k < 8; ++k) {
                    out[k] = in[k];
                }
                in += 8;
                out += 8;
                continue;
            }
        }
        const unsigned char c = *in;
        if (c < 0x80) {
            *out++ = c;
            ++in;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Lead bytes 0xC0 and 0xC1 are not accepted, since they could only spell values below
            // 0x80 in overlong form. 0xC3 0xA3 gives U+00E3.
            if (end - in < 2 || !tail(in[1])) {
                return nullptr;
            }
            *out++ = char16_t(((c & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one
            // above 0x9F would give a surrogate, U+D800 to U+DFFF.
            if (end - in < 3 || !tail(in[1]) || !tail(in[2]) || (c == 0xE0 && in[1] < 0xA0) ||
                (c == 0xED && in[1] > 0x9F)) {
                return nullptr;
            }
            *out++ = char16_t(((c & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F));
            in += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // After 0xF0 a second byte below 0x90 is overlong, and after 0xF4 one above 0x8F lies
            // beyond U+10FFFF.
            if (end - in < 4 || !tail(in[1]) || !tail(in[2]) || !tail(in[3]) ||
                (c == 0xF0 && in[1] < 0x90) || (c == 0xF4 && in[1] > 0x8F)) {
                return nullptr;
            }
            // The constant 0xD7C0 is 0xD800 less 0x40, which already takes off the 0x10000 offset
            // of a surrogate pair: U+1F69A gives 0xD83D and 0xDE9A.
            const char32_t u = (char32_t(c & 0x07) << 18) | (char32_t(in[1] & 0x3F) << 12) |
                               (char32_t(in[2] & 0x3F) << 6) | char32_t(in[3] & 0x3F);
            *out++ = char16_t(0xD7C0 + (u >> 10));
            *out++ = char16_t(0xDC00 | (u & 0x3FF));
            in += 4;
        } else {
            return nullptr;
        }
    }
    return out;
}

}  // namespace

void Utf8Text(const char* bytes, qsizetype size, QString& into) {
    // One unit per byte is enough room, as sequences of one to three bytes give one unit and four
    // bytes give two. The input must not lie in this string's own buffer, which is overwritten.
    into.resize(size);
    char16_t* begin = reinterpret_cast<char16_t*>(into.data());
    char16_t* const end =
        DecodeWellFormedUtf8(reinterpret_cast<const unsigned char*>(bytes), size, begin);
    if (!end) {
        // Decoding may have stopped halfway, so the whole input is decoded again over the partial
        // result.
        into = QString::fromUtf8(bytes, size);
    } else if (end - begin != size) {
        into.resize(end - begin);
    }
}

QString ODBCTimeText(const QString& driverText) {
    // h+:mm:ss with an optional fraction; anything else stays as it is.
    const QStringView t(driverText);
    const qsizetype colon = t.indexOf(u':');
    const auto digits = [](QStringView part) {
        return !part.isEmpty() &&
               std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
    };
    // The size test comes before the fixed positions are read: "7:05:09" has its colon at 1 and
    // exactly 1 + 6 characters. A minus sign fails the digit test, so negative times keep their
    // text.
    if (colon < 1 || t.size() < colon + 6 || t[colon + 3] != u':' || !digits(t.first(colon)) ||
        !digits(t.sliced(colon + 1, 2)) || !digits(t.sliced(colon + 4, 2))) {
        return driverText;
    }
    QStringView fraction = t.sliced(colon + 6);
    if (!fraction.isEmpty()) {
        // A point with nothing after it is refused too, because digits() is false for an empty
        // part.
        if (fraction[0] != u'.' || !digits(fraction.sliced(1))) {
            return driverText;
        }
        fraction = fraction.sliced(1);
    }
    // Zeros past the third decimal carry nothing: ".1230000" shrinks to "123", while ".1234" keeps
    // four digits and returns the driver's text below.
    while (fraction.size() > 3 && fraction.back() == u'0') {
        fraction.chop(1);
    }
    const int hours = t.first(colon).toInt();
    if (hours > 23 || fraction.size() > 3) {
        return driverText;
    }
    // The six characters from the colon on are copied as they stand, so "7:05:09.5" becomes
    // "07:05:09.500".
    return Digits(hours, 2) + t.sliced(colon, 6).toString() + u'.' +
           fraction.toString().leftJustified(3, u'0');
}

}  // namespace kestrava
