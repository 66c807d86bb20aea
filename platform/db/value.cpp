/*
 * Checks, stores and writes out typed values as the text or bytes a server receives. The factories
 * throw Error for malformed decimals and impossible dates or times, so the writers format what
 * they find without checking again. Byte output takes two steps that must agree: an upper bound is
 * asked for, then the value is written into that much room and its real end returned. Integers,
 * dates and times share one ASCII writer for byte and QString output; UTF-16 text goes through a
 * UTF-8 converter of its own. Writers add no terminating zero, so the returned end is what gives
 * the length.
 */
#include "platform/db/value.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/db/error.h"

namespace kestrava::db {

namespace {

// An optional sign, then digits with at most one point and at least one
// digit ("-12.50", ".5", "5."). ASCII digits only: the text goes to servers.
// `Char` is char16_t for UTF-16 text, char for UTF-8.
template <class Char>
bool isPlainDecimal(const Char* v, qsizetype n) {
    // A sign counts only as the first character. An empty text skips both the sign and the loop
    // and fails at the end for want of a digit, as do "-" and ".".
    qsizetype i = 0;
    if (i < n && (v[i] == '+' || v[i] == '-'))
        ++i;
    bool digits = false, point = false;
    for (; i < n; ++i) {
        const Char c = v[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Room for the longest text the writers below produce: a date and a time of
// day with every part a 32-bit number and its sign.
constexpr int kMaxAscii = 64;

// `v` in decimal, filled with zeros after the sign to `width` characters.
char* putNumber(char* p, qint64 v, int width) {
    // Through the unsigned magnitude, so the smallest int64 keeps its digits.
    quint64 magnitude = quint64(v);
    if (v < 0) {
        *p++ = '-';
        // Unsigned subtraction wraps: -44 arrives as 2^64 - 44, and 0 minus that is 44.
        magnitude = 0 - magnitude;
        // The sign uses up one character of the width, so -44 at width 4 becomes "-044".
        --width;
    }
    // The largest quint64 has 20 digits, so to_chars cannot run out of room and its error code
    // needs no look.
    char digits[20];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    for (qsizetype n = end - digits; n < width; ++n)
        *p++ = '0';
    for (const char* d = digits; d != end; ++d)
        *p++ = *d;
    return p;
}

// Two digits for 0 to 99 without the general path; other numbers are written in full, so 123 stays
// "123" and -5 becomes "-5".
char* putTwo(char* p, int v) {
    if (v >= 0 && v < 100) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
        return p;
    }
    return putNumber(p, v, 2);
}

// Years 0 to 9999 get exactly four digits, 33 giving "0033". Later years keep all their digits and
// negative ones go through putNumber() with their sign.
char* putYear(char* p, int v) {
    if (v >= 0 && v < 10000) {
        *p++ = char('0' + v / 1000);
        *p++ = char('0' + v / 100 % 10);
        *p++ = char('0' + v / 10 % 10);
        *p++ = char('0' + v % 10);
        return p;
    }
    return putNumber(p, v, 4);
}

char* putDate(char* p, int year, int month, int day) {
    p = putYear(p, year);
    *p++ = '-';
    p = putTwo(p, month);
    *p++ = '-';
    return putTwo(p, day);
}

char* putTimeOfDay(char* p, int hour, int minute, int second, int micros) {
    p = putTwo(p, hour);
    *p++ = ':';
    p = putTwo(p, minute);
    *p++ = ':';
    p = putTwo(p, second);
    if (micros != 0) {
        *p++ = '.';
        // The fraction is first written as six digits, since leading zeros carry its value, then
        // trailing zeros go until three digits are left: 500000 gives "500", 123400 gives "1234"
        // and 1 stays "000001".
        char* fraction = p;
        p = putNumber(p, micros, 6);
        while (p - fraction > 3 && p[-1] == '0')
            --p;
    }
    return p;
}

char* putTime(char* p, const QTime& t) {
    const int ms = t.msecsSinceStartOfDay();  // one look at the time, not four
    // 07:08:09.010 is 25689010 ms, which splits into 7, 8, 9 and 10 ms. The 10 ms become 10000
    // microseconds, written "010000" and cut to "010".
    return putTimeOfDay(p, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000 * 1000);
}

// A null QTime counts as 0 ms since the start of the day, so putTime() would write it as midnight.
// This must run before a time is stored.
void requireValid(const QTime& t) {
    if (!t.isValid())
        throw Error(QStringLiteral("A time of day that does not exist cannot be bound"));
}

}  // namespace

namespace {

// One code point from `c` (a lone surrogate as '?'); the unit after it.
[[gnu::always_inline]] inline const char16_t* putCodePoint(char*& p, const char16_t* c,
                                                           const char16_t* end) {
    // Moves `p` past the bytes written and returns the next unit to read. A high surrogate without
    // its partner consumes one unit only, so the unit after it is still converted in its own
    // right.
    const char16_t u = *c++;
    if (u < 0x80) {
        *p++ = char(u);
    } else if (u < 0x800) {
        *p++ = char(0xC0 | (u >> 6));
        *p++ = char(0x80 | (u & 0x3F));
    } else if (!QChar::isSurrogate(u)) {
        *p++ = char(0xE0 | (u >> 12));
        *p++ = char(0x80 | ((u >> 6) & 0x3F));
        *p++ = char(0x80 | (u & 0x3F));
    } else if (QChar::isHighSurrogate(u) && c != end && QChar::isLowSurrogate(*c)) {
        // The test for `end` came before the look at `*c`, so a text ending in a high surrogate is
        // not read past. A pair makes 4 bytes from 2 units, within the 3 bytes a unit the caller
        // provides.
        const char32_t cp = QChar::surrogateToUcs4(u, *c++);
        *p++ = char(0xF0 | (cp >> 18));
        *p++ = char(0x80 | ((cp >> 12) & 0x3F));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    } else {
        *p++ = '?';
    }
    return c;
}

}  // namespace

char* writeUtf8(char* p, QStringView s) {
    const char16_t* c = s.utf16();
    const char16_t* const end = c + s.size();
#if defined(__SSE2__)
    // ASCII runs, the usual case, 8 units at a time; a step that meets
    // another unit writes the ASCII before it and goes on after it. The
    // room of 3 bytes a unit holds a whole step's 8 bytes while 8 units
    // are left.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    while (end - c >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        // A unit is ASCII when none of the bits in 0xFF80 is set. Each unit yields two mask bits,
        // so 0xFFFF means all eight are ASCII.
        const int ascii =
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128()));
        // Stored before the mask is looked at: if a unit is not ASCII, `p` moves only past the
        // good bytes and the rest are overwritten or left beyond the returned end.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
        if (ascii == 0xFFFF) {
            c += 8;
            p += 8;
            continue;
        }
        // With "abc" before an "ü" the mask's lowest six bits are set, the first clear one is bit
        // 6, and half of that is the run of 3.
        const int run = __builtin_ctz(unsigned(~ascii)) / 2;
        c += run;
        p += run;
        // Takes the end of the text, not of the step, so a surrogate pair split across two steps
        // is still read as one code point.
        c = putCodePoint(p, c, end);
    }
    // The tail: a last step over the 8 units before the end, whose earlier
    // units were written already; ASCII all, they are the bytes before `p`.
    if (c != end && s.size() >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 8));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) ==
            0xFFFF) {
            // With 11 ASCII units, 8 are done and 3 are left: the store starts 5 bytes before `p`,
            // repeats those 5 bytes and adds 3. This holds only because the repeated units are
            // ASCII too, one byte each.
            const qsizetype left = end - c;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p - (8 - left)),
                             _mm_packus_epi16(units, units));
            return p + left;
        }
    }
    // A short text 4 units at a time.
    while (end - c >= 4) {
        const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
        // The load fills the lower four units and zeroes the upper four, so only the low eight
        // mask bits speak for the text.
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) &
             0xFF) != 0xFF)
            break;
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(units, units));
        std::memcpy(p, &bytes, 4);
        c += 4;
        p += 4;
    }
#endif
    // Does the whole conversion where SSE2 is not available; otherwise it takes the fewer than
    // eight units the steps above left.
    while (c != end)
        c = putCodePoint(p, c, end);
    return p;
}

// A null QString gives an empty text, not a null value, because isNull() looks at the type alone.
Value Value::text(const QString& v) {
    return Value(Type::Text, v);
}

// The type Text over a QByteArray is what lets heldUtf8() tell these bytes from a Bytes value.
Value Value::utf8Text(const QByteArray& v) {
    return Value(Type::Text, v);
}

Value Value::utf8Decimal(const QByteArray& v) {
    if (!isPlainDecimal(v.constData(), v.size()))
        throw Error(QStringLiteral("'%1' is not a decimal number").arg(QString::fromUtf8(v)));
    return Value(Type::Decimal, v);
}

Value Value::utf8DecimalView(QByteArrayView v) {
    if (!isPlainDecimal(v.data(), v.size()))
        throw Error(QStringLiteral("'%1' is not a decimal number").arg(QString::fromUtf8(v)));
    return Value(Type::Decimal, v);
}

// Requires an owned QString or QByteArray, which release() ensures by comparing against
// Held::String; that relies on the order of the enumerators. Going back to Plain keeps a second
// release from destroying the object again.
void Value::releaseOwned() {
    if (held_ == Held::String)
        std::launder(reinterpret_cast<QString*>(storage_))->~QString();
    else
        std::launder(reinterpret_cast<QByteArray*>(storage_))->~QByteArray();
    held_ = Held::Plain;
}

// scalar() copies raw bytes back, so the type stored here must be the one toInteger() and
// writeAscii() read.
Value Value::integer(qint64 v) {
    return Value(Type::Integer, v);
}

Value Value::decimal(const QString& v) {
    if (!isPlainDecimal(QStringView(v).utf16(), v.size()))
        throw Error(QStringLiteral("'%1' is not a decimal number").arg(v));
    return Value(Type::Decimal, v);
}

Value Value::floating(double v) {
    return Value(Type::Float, v);
}

Value Value::boolean(bool v) {
    return Value(Type::Boolean, v);
}

// dayOf() calls this only when the parts alone do not settle the matter: 2024-02-29 passes,
// 2023-02-29 throws.
void Value::requireOnCalendar(int year, int month, int day) {
    if (!QDate::isValid(year, month, day))
        throw Error(QStringLiteral("A date that is not on the calendar cannot be bound"));
}

Value Value::date(const QDate& v) {
    // An invalid QDate yields 0 for all three parts, and year 0 sends them to the calendar check,
    // which throws.
    int year = 0, month = 0, day = 0;
    v.getDate(&year, &month, &day);  // one calendar conversion, not three
    return date(year, month, day);
}

Value Value::date(int year, int month, int day) {
    return Value(Type::Date, dayOf(year, month, day));
}

Value Value::time(const QTime& v) {
    requireValid(v);
    return Value(Type::Time, v);
}

Value Value::dateTime(const QDate& date, const QTime& time) {
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    return dateTime(year, month, day, time);
}

Value Value::dateTime(int year, int month, int day, const QTime& time) {
    const Day d = dayOf(year, month, day);
    requireValid(time);
    return Value(Type::DateTime, Stamp{d, time});
}

Value Value::dateTime(const QDateTime& v) {
    return dateTime(v.date(), v.time());
}

Value Value::bytes(const QByteArray& v) {
    return Value(Type::Bytes, v);
}

QDate Value::toDate() const {
    int year = 0, month = 0, day = 0;
    toDateParts(&year, &month, &day);
    return QDate(year, month, day);
}

void Value::toDateParts(int* year, int* month, int* day) const {
    // The type decides which struct the bytes are read as, so a value that is neither a Date nor a
    // DateTime must not get here.
    const Day d = type_ == Type::DateTime ? scalar<Stamp>().date : scalar<Day>();
    *year = d.year;
    *month = d.month;
    *day = d.day;
}

QTime Value::toTime() const {
    if (type_ == Type::DateTime)
        return scalar<Stamp>().time;
    return scalar<QTime>();
}

char* Value::writeAscii(char* buf) const {
    switch (type_) {
        case Type::Integer:
            // Width 1 means no padding.
            return putNumber(buf, scalar<qint64>(), 1);
        case Type::Date: {
            const Day d = scalar<Day>();
            return putDate(buf, d.year, d.month, d.day);
        }
        case Type::Time:
            return putTime(buf, scalar<QTime>());
        case Type::DateTime: {
            const Stamp s = scalar<Stamp>();
            char* p = putDate(buf, s.date.year, s.date.month, s.date.day);
            *p++ = ' ';
            return putTime(p, s.time);
        }
        // The default branches of toText() and writeTo() pass on only the four types handled
        // above, so they can use the result without a null test.
        default:
            return nullptr;
    }
}

QString Value::toText() const {
    switch (type_) {
        case Type::Null:
        case Type::Bytes:
            return {};
        case Type::Text:
        case Type::Decimal:
            if (held_ == Held::String)
                return string();
            // Bytes that are not valid UTF-8 turn into replacement characters here, whereas
            // writeTo() passes them on unchanged.
            return QString::fromUtf8(heldUtf8());
        case Type::Float:
            return QString::number(scalar<double>(), 'g', QLocale::FloatingPointShortest);
        case Type::Boolean:
            return scalar<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        default: {
            char buf[kMaxAscii];
            return QString::fromLatin1(buf, writeAscii(buf) - buf);
        }
    }
}

QByteArray Value::toBytes() const {
    if (type_ == Type::Bytes)
        return byteArray();
    QByteArray out;
    appendTo(out);
    return out;
}

void Value::appendTo(QByteArray& out) const {
    // Grows to the upper bound, writes, then cuts back to the real end. Appending "ü" to "x" grows
    // to 1 + 3 bytes, writes 2 and ends at 3.
    const qsizetype start = out.size();
    out.resize(start + maxBytes());
    out.resize(writeTo(out.data() + start) - out.constData());
}

// Must stay an upper bound for each branch of writeTo(), which does no bounds checks. Three bytes
// a unit is enough for UTF-16, since a single unit needs at most 3 and a surrogate pair 4.
qsizetype Value::maxBytes() const {
    switch (type_) {
        case Type::Null:
            return 0;
        case Type::Bytes:
            return byteArray().size();
        case Type::Text:
        case Type::Decimal:
            if (held_ == Held::String)
                return 3 * string().size();
            return heldUtf8().size();
        default:
            return kMaxAscii;  // the shortest form of a double included
    }
}

char* Value::writeTo(char* out) const {
    switch (type_) {
        case Type::Null:
            return out;
        case Type::Bytes: {
            const QByteArray& b = byteArray();
            return std::copy(b.cbegin(), b.cend(), out);
        }
        case Type::Text:
        case Type::Decimal: {
            if (held_ == Held::String)
                return writeUtf8(out, string());
            const QByteArrayView utf8 = heldUtf8();
            return std::copy(utf8.cbegin(), utf8.cend(), out);
        }
        case Type::Float:
            // The number's text is ASCII, one byte a unit, so it fits the bound maxBytes() gives.
            return writeUtf8(out, toText());
        case Type::Boolean: {
            const std::string_view b = scalar<bool>() ? "true" : "false";
            return std::copy(b.cbegin(), b.cend(), out);
        }
        default:
            return writeAscii(out);
    }
}

// The parts are not checked against the calendar here; callers get whatever numbers they pass.
QString formatDate(int year, int month, int day) {
    char buf[kMaxAscii];
    return QString::fromLatin1(buf, putDate(buf, year, month, day) - buf);
}

QString formatTimeOfDay(int hour, int minute, int second, int micros) {
    char buf[kMaxAscii];
    return QString::fromLatin1(buf, putTimeOfDay(buf, hour, minute, second, micros) - buf);
}

}  // namespace kestrava::db
