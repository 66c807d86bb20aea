/*
 * Converts numbers to text and back, with the separators taken from FormatSettings. For writing, a
 * double is turned into decimal digits and an exponent, rounded half away from zero, and then laid
 * out either by FloatToStr in its general form or by FormatSection along a format's placeholders.
 * For reading, the Try functions do the work and report failure as false; their counterparts throw
 * ConvertError with the text as it was given. Round is separate from both and sends halves to the
 * even neighbour.
 */
#include "platform/rtl/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/messages.h"

namespace kestrava::rtl {
namespace {

// A non-negative decimal value 0.d1d2d3... x 10^exponent; no digits is zero.
struct Decimal {
    // ASCII digits without a point: 12.5 is "125" with exponent 2, and 0.05 is "5" with exponent
    // -1.
    std::string digits;
    int exponent = 0;
};

void TrimTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    // Gives zero a single form, so that a leftover exponent cannot make a caller write integer
    // digits for it.
    if (d.digits.empty()) {
        d.exponent = 0;
    }
}

// The significant digits of |value| (finite, not zero) written with
// `precision` digits after the first, untrimmed.
Decimal Scientific(double value, int precision) {
    char buffer[800];
    // The sign is dropped here, and callers add it themselves. to_chars ignores the C locale, so
    // the point is '.' on every machine.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific, precision);
    const std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
    const auto e = text.find('e');
    Decimal d;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            d.digits += text[i];
        }
    }
    int exponent = 0;
    // from_chars does not accept a leading plus, so "e+01" is read from the 0; a minus is left for
    // it to read.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                    exponent);
    // The point moves in front of the first digit: 12.5 is written as 1.25e+01, and its exponent 1
    // becomes 2.
    d.exponent = exponent + 1;
    return d;
}

// The exact decimal expansion of |value| (finite).
Decimal ExactDecimal(double value) {
    if (value == 0) {
        return {};
    }
    // 767 significant digits hold every double exactly.
    Decimal d = Scientific(value, 770);
    TrimTrailingZeros(d);
    return d;
}

// Keeps `count` leading digits, rounding half away from zero.
void RoundToDigits(Decimal& d, int count) {
    if (count >= static_cast<int>(d.digits.size())) {
        return;
    }
    // The first digit lies at least two places past the last one kept, so the value is less than a
    // tenth of that place and rounds to zero.
    if (count < 0) {
        d = {};
        return;
    }
    // count may be 0, where the first digit alone decides: 0.7 loses its only digit, and the carry
    // below then makes it "1" with exponent 1, which is 1.
    const bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up) {
        int i = count - 1;
        // Carries through nines. 9.96 kept to two digits goes from "99" to "00", gets a 1 in front
        // and a raised exponent, and is trimmed to "1" with exponent 2, which is 10.
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    }
    TrimTrailingZeros(d);
}

// |value| rounded half away from zero to `count` significant digits (none
// when the first digit lies more than one place beyond them). Ten
// guard digits decide the rounding; only a tail that reads as an exact half
// needs the full expansion.
Decimal RoundedDigits(double value, int count) {
    if (value == 0 || count < 0) {
        return {};
    }
    constexpr int kGuard = 10;
    // Yields count + 10 digits in all, because the precision leaves out the first.
    Decimal d = Scientific(value, count + kGuard - 1);
    // Scientific has already rounded the last guard digit, so this tail may stand for a value
    // slightly below the half. Rounding it again would wrongly go up, so the exact digits decide.
    // A tail on either side of this one cannot have crossed the half.
    if (d.digits.compare(count, kGuard, "5000000000") == 0) {
        d = ExactDecimal(value);
    }
    RoundToDigits(d, count);
    TrimTrailingZeros(d);
    return d;
}

// `count` digits of d from digit index `from` (0 is d1), zeros where d has
// none.
std::string DigitsAt(const Decimal& d, int from, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The index is negative for values below 0.1: two decimals of 0.05 start at index -1 and
        // give "05".
        const int k = from + i;
        out += k >= 0 && k < static_cast<int>(d.digits.size()) ? d.digits[k] : '0';
    }
    return out;
}

QString Latin(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// What one section of a format asks for, collected before anything is written. "#,##0.00#" has 4
// integer placeholders with the first zero at index 3, 3 decimal placeholders with the last zero
// at 2, and thousands set.
struct Picture {
    int intPlaceholders = 0;
    // Index among the integer placeholders, -1 when none of them is a "0".
    int firstIntZero = -1;
    int decPlaceholders = 0;
    // Counted from 1, so it is also the number of decimals that must be written even when they are
    // zeros.
    int lastDecZero = 0;
    bool thousands = false;
    bool scientific = false;
};

// Index past the quoted text that starts at i (the quote itself).
qsizetype SkipQuoted(const QString& s, qsizetype i) {
    const QChar q = s[i];
    ++i;
    while (i < s.size() && s[i] != q) {
        ++i;
    }
    // An unclosed quote runs to the end of the text, and the result is then its size.
    return i < s.size() ? i + 1 : i;
}

// Number of "0"s after an "E+" style marker at i; 0 when it is no exponent.
int ExponentZeros(const QString& s, qsizetype i) {
    if (!(s[i] == u'E' || s[i] == u'e') || i + 1 >= s.size() ||
        !(s[i + 1] == u'+' || s[i + 1] == u'-')) {
        return 0;
    }
    int n = 0;
    // A marker without any zero counts as 0 and is therefore ordinary text.
    while (i + 2 + n < s.size() && s[i + 2 + n] == u'0') {
        ++n;
    }
    return n;
}

// Must agree with the loop in FormatSection about what a placeholder is: quoted text is skipped in
// both, and the exponent ends the counting here just as exponentDone does there.
Picture Analyse(const QString& s) {
    Picture p;
    bool point = false;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\'') {
            i = SkipQuoted(s, i);
            continue;
        }
        // Set by the marker one character earlier, so the zeros of the exponent are not taken for
        // placeholders.
        if (p.scientific) {
            break;
        }
        if (c == u'0' || c == u'#') {
            if (point) {
                ++p.decPlaceholders;
                if (c == u'0') {
                    p.lastDecZero = p.decPlaceholders;
                }
            } else {
                if (c == u'0' && p.firstIntZero < 0) {
                    p.firstIntZero = p.intPlaceholders;
                }
                ++p.intPlaceholders;
            }
        } else if (c == u'.' && !point) {
            point = true;
        } else if (c == u',' && !point) {
            p.thousands = true;
        } else if (ExponentZeros(s, i) > 0) {
            p.scientific = true;
        }
        ++i;
    }
    return p;
}

// Works out the digits first and then walks the section a second time to place them. The digits
// carry no sign; a minus is written only when the caller asks for it.
QString FormatSection(const QString& section, double value, bool minus, const FormatSettings& fs) {
    const Picture p = Analyse(section);
    // From here on the placeholders are ignored: 1e17 comes out as 1E17. Scientific sections can
    // hold such values and go on.
    if (!p.scientific && std::fabs(value) >= 1e17) {
        return FloatToStr(value, fs);
    }
    Decimal d;
    std::string intDigits;
    std::string decDigits;
    int exponent = 0;
    if (p.scientific) {
        // At least one digit stands before the point. With "0.00E+00", 12345 is rounded to "123"
        // with exponent 5, and taking off the one leading digit leaves 4: 1.23E+04.
        const int lead = std::max(1, p.intPlaceholders);
        d = RoundedDigits(value, lead + p.decPlaceholders);
        // Zero has no digits and keeps the exponent 0.
        if (!d.digits.empty()) {
            exponent = d.exponent - lead;
        }
        intDigits = DigitsAt(d, 0, lead);
        decDigits = DigitsAt(d, lead, p.decPlaceholders);
    } else {
        if (value != 0) {
            // Twenty-one digits never carry into the next power of ten.
            d = RoundedDigits(value, Scientific(value, 20).exponent + p.decPlaceholders);
        }
        // Below 1 there are no integer digits, so "#.##" writes 0.5 as .5.
        if (d.exponent > 0) {
            intDigits = DigitsAt(d, 0, d.exponent);
        }
        decDigits = DigitsAt(d, d.exponent, p.decPlaceholders);
        // Every placeholder from the first "0" on needs a digit: "#00" asks for two, so 7 becomes
        // 07.
        const int required = p.firstIntZero < 0 ? 0 : p.intPlaceholders - p.firstIntZero;
        if (static_cast<int>(intDigits.size()) < required) {
            intDigits.insert(0, required - intDigits.size(), '0');
        }
    }
    // Zeros under a trailing "#" are dropped, those up to the last "0" stay: 1.5 in "0.0##" is
    // 1.5, in "0.00" it is 1.50.
    while (static_cast<int>(decDigits.size()) > p.lastDecZero && decDigits.back() == '0') {
        decDigits.pop_back();
    }

    const int n = static_cast<int>(intDigits.size());
    QString out;
    if (minus) {
        out += u'-';
    }
    auto emitInt = [&](int k) {
        out += QChar::fromLatin1(intDigits[k]);
        const int left = n - 1 - k;
        // Counts the digits still to come, so groups are formed from the right: 1234567 gets its
        // separators with 6 and 3 left.
        if (p.thousands && left > 0 && left % 3 == 0) {
            out += fs.thousandSeparator;
        }
    };
    int intIndex = 0;
    int decIndex = 0;
    bool point = false;
    bool exponentDone = false;
    for (qsizetype i = 0; i < section.size();) {
        const QChar c = section[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = SkipQuoted(section, i);
            // A lone quote at the very end must not count as its own closing quote, hence the test
            // against i. For an unclosed quote the last character is kept as text.
            const bool closed = end - 1 > i && section[end - 1] == c;
            out += section.mid(i + 1, (closed ? end - 1 : end) - i - 1);
            i = end;
            continue;
        }
        if ((c == u'0' || c == u'#') && !exponentDone) {
            if (point) {
                if (decIndex < static_cast<int>(decDigits.size())) {
                    out += QChar::fromLatin1(decDigits[decIndex]);
                }
                ++decIndex;
            } else {
                // A number longer than its placeholders puts the surplus out at the first of them:
                // 12345 in "0,0" writes 123 there and then one digit for each placeholder, giving
                // 12,345.
                if (intIndex == 0) {
                    for (int k = 0; k < n - p.intPlaceholders; ++k) {
                        emitInt(k);
                    }
                }
                const int k = n - p.intPlaceholders + intIndex;
                // A negative index means that the number is shorter than the placeholders, and
                // this one writes nothing.
                if (k >= 0) {
                    emitInt(k);
                }
                ++intIndex;
            }
        } else if (c == u'.' && !point && !exponentDone) {
            point = true;
            // Without an integer placeholder the whole part goes in front of the point, so ".0"
            // still writes 12.5 in full.
            if (p.intPlaceholders == 0) {
                for (int k = 0; k < n; ++k) {
                    emitInt(k);
                }
            }
            // No separator is left dangling: 3 in "0.##" is written as 3.
            if (!decDigits.empty()) {
                out += fs.decimalSeparator;
            }
        } else if (c == u',' && !exponentDone) {
            // Only switches thousand separators on.
        } else if (p.scientific && !exponentDone && ExponentZeros(section, i) > 0) {
            // Pads the exponent to four digits at most, though a longer run of zeros is skipped
            // whole below. A negative exponent shows its minus with either marker, a plus appears
            // only for "E+".
            const int zeros = std::min(4, ExponentZeros(section, i));
            out += c;
            if (exponent < 0) {
                out += u'-';
            } else if (section[i + 1] == u'+') {
                out += u'+';
            }
            out += QString::number(std::abs(exponent)).rightJustified(zeros, u'0');
            i += 2 + ExponentZeros(section, i);
            // From here on "0", "#", "." and "," are copied as ordinary text.
            exponentDone = true;
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

// A semicolon inside quotes does not split. The result holds at least one section, possibly empty,
// so FormatFloat may index the first without a check.
std::vector<QString> Sections(const QString& format) {
    std::vector<QString> sections;
    qsizetype start = 0;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == u'"' || format[i] == u'\'') {
            i = SkipQuoted(format, i);
        } else if (format[i] == u';') {
            sections.push_back(format.mid(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    sections.push_back(format.mid(start));
    return sections;
}

bool IsSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

int DecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return DecimalDigit(c);
}

[[noreturn]] void ThrowInvalidInteger(const QString& text) {
    throw ConvertError(QString::fromLatin1(messages::kInvalidInteger).arg(text));
}

// Reads the integer; `limit` is the largest magnitude a decimal value may
// have when positive (one more is allowed when negative), `hexMask` the bits
// a hexadecimal value may use.
bool ParseInteger(const QString& text, std::uint64_t limit, std::uint64_t hexMask,
                  std::uint64_t& magnitude, bool& negative) {
    // Blanks are skipped only in front; one after the digits is no digit and makes the text fail.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsSpaceOrTab(text[i])) {
        ++i;
    }
    negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Catches an empty text and one that ends after its sign or hexadecimal prefix.
    if (i >= n) {
        return false;
    }
    std::uint64_t v = 0;
    for (; i < n; ++i) {
        const int digit = hex ? HexDigit(text[i]) : DecimalDigit(text[i]);
        if (digit < 0) {
            return false;
        }
        if (hex) {
            // Tested before the shift, so v cannot lose its top bits. With a 32-bit mask that
            // allows eight digits, leading zeros not counted.
            if (v > (hexMask >> 4)) {
                return false;
            }
            v = v * 16 + static_cast<unsigned>(digit);
        } else {
            // Keeps the multiplication within 64 bits; the exact limit is tested after it. For 32
            // bits 214748364 may take one more digit: an 8 then gives 2147483648, which passes
            // only with a minus.
            if (v > (limit + 1) / 10) {
                return false;
            }
            v = v * 10 + static_cast<unsigned>(digit);
            if (v > limit + (negative ? 1 : 0)) {
                return false;
            }
        }
    }
    magnitude = v;
    return true;
}

}  // namespace

QString FloatToStr(double value, const FormatSettings& fs) {
    if (std::isnan(value)) {
        return QStringLiteral("Nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    }
    // A whole number of at most 15 digits is its own rounding: the common
    // result of arithmetic on a number field, spared the digit generation.
    if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
        // Passing through an integer also writes a negative zero as a plain 0.
        return QString::number(static_cast<long long>(value));
    }
    // Fifteen digits hide the binary remainder of a sum: 0.1 + 0.2 is written as 0.3.
    const Decimal d = RoundedDigits(value, 15);
    if (d.digits.empty()) {
        return QStringLiteral("0");
    }
    QString out;
    if (value < 0) {
        out += u'-';
    }
    const int e = d.exponent;
    const int size = static_cast<int>(d.digits.size());
    // Plain notation covers this range and powers of ten the rest: 0.00001234 has exponent -4 and
    // is written out, while 0.000001 has -5 and becomes 1E-6.
    if (e >= -4 && e <= 15) {
        if (e <= 0) {
            out += u'0';
            out += fs.decimalSeparator;
            out += QString(-e, u'0');
            out += Latin(d.digits);
        } else {
            out += Latin(DigitsAt(d, 0, e));
            if (size > e) {
                out += fs.decimalSeparator;
                out += Latin(d.digits.substr(e));
            }
        }
        return out;
    }
    out += QChar::fromLatin1(d.digits[0]);
    if (size > 1) {
        out += fs.decimalSeparator;
        out += Latin(d.digits.substr(1));
    }
    out += u'E';
    out += QString::number(e - 1);
    return out;
}

QString FormatFloat(const QString& format, double value, const FormatSettings& fs) {
    if (format.isEmpty() || !std::isfinite(value)) {
        return FloatToStr(value, fs);
    }
    const std::vector<QString> sections = Sections(format);
    // The sections serve positive, negative and zero values in that order. One that is missing or
    // empty leaves its values to the first.
    auto usable = [&](std::size_t i) { return i < sections.size() && !sections[i].isEmpty(); };
    std::size_t index = 0;
    if (value < 0 && usable(1)) {
        index = 1;
    } else if (value == 0 && usable(2)) {
        index = 2;
    }
    if (sections[index].isEmpty()) {
        return FloatToStr(value, fs);
    }
    // The second section writes its own sign: "0.0;(0.0)" turns -1.5 into (1.5). Only a negative
    // value shown by the first section gets a minus.
    return FormatSection(sections[index], value, value < 0 && index == 0, fs);
}

bool TryStrToFloat(const QString& text, double& value, const FormatSettings& fs) {
    // On failure value is left as it was. Grouped digits are not accepted: with '.' as the decimal
    // separator, "1,234" stops at the comma and fails the test for the end of the text.
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && IsSpaceOrTab(text[b])) {
        ++b;
    }
    while (e > b && IsSpaceOrTab(text[e - 1])) {
        --e;
    }
    // The number as from_chars expects it, with '.' for the locale's separator. The sign is kept
    // apart, since from_chars takes no plus.
    std::string ascii;
    bool negative = false;
    qsizetype i = b;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool digits = false;
    bool separator = false;
    bool nonZero = false;
    // A whole number of up to 15 digits, as most number fields hold, is
    // exact as a double: it needs no decimal conversion.
    std::int64_t whole = 0;
    int wholeDigits = 0;
    for (; i < e; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
            nonZero = nonZero || c != u'0';
            ascii += static_cast<char>(c.unicode());
            // Stops adding after 15 digits, so whole cannot overflow, but goes on counting so that
            // the shortcut below sees the true length.
            if (!separator && ++wholeDigits <= 15) {
                whole = whole * 10 + (c.unicode() - u'0');
            }
        } else if (c == fs.decimalSeparator && !separator) {
            separator = true;
            ascii += '.';
        } else {
            break;
        }
    }
    if (!digits) {
        return false;
    }
    bool negativeExponent = false;
    if (i < e && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < e && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ascii += static_cast<char>(text[i].unicode());
            ++i;
        }
        const qsizetype start = i;
        while (i < e && text[i] >= u'0' && text[i] <= u'9') {
            ascii += static_cast<char>(text[i].unicode());
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    if (i != e) {
        return false;
    }
    // The sizes agree only when neither a separator nor an exponent was added to the text.
    if (!separator && ascii.size() == static_cast<std::size_t>(wholeDigits) && wholeDigits <= 15) {
        const auto v = static_cast<double>(whole);
        value = negative ? -v : v;
        return true;
    }
    double v = 0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // from_chars uses one code for both directions, so the sign of the exponent tells them apart:
    // 1e-400 reads as 0, 1e400 fails.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to hold reads as zero; too large is not a value.
        if (!negativeExponent && nonZero) {
            return false;
        }
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

double StrToFloat(const QString& text, const FormatSettings& fs) {
    double v = 0;
    if (!TryStrToFloat(text, v, fs)) {
        throw ConvertError(QString::fromLatin1(messages::kInvalidFloat).arg(text));
    }
    return v;
}

bool TryStrToInt(const QString& text, std::int32_t& value) {
    std::uint64_t magnitude = 0;
    bool negative = false;
    if (!ParseInteger(text, std::numeric_limits<std::int32_t>::max(), 0xFFFFFFFFULL, magnitude,
                      negative)) {
        return false;
    }
    // Hexadecimal texts may use all 32 bits, so "$FFFFFFFF" reads as -1. The negation is done
    // unsigned because the magnitude of -2147483648 does not fit the signed type.
    const auto bits = static_cast<std::uint32_t>(magnitude);
    value = static_cast<std::int32_t>(negative ? 0U - bits : bits);
    return true;
}

std::int32_t StrToInt(const QString& text) {
    std::int32_t v = 0;
    if (!TryStrToInt(text, v)) {
        ThrowInvalidInteger(text);
    }
    return v;
}

bool TryStrToInt64(const QString& text, std::int64_t& value) {
    std::uint64_t magnitude = 0;
    bool negative = false;
    if (!ParseInteger(text, std::numeric_limits<std::int64_t>::max(),
                      std::numeric_limits<std::uint64_t>::max(), magnitude, negative)) {
        return false;
    }
    // The same scheme in 64 bits, again negated unsigned for the sake of the smallest value.
    value = static_cast<std::int64_t>(negative ? 0ULL - magnitude : magnitude);
    return true;
}

std::int64_t StrToInt64(const QString& text) {
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v)) {
        ThrowInvalidInteger(text);
    }
    return v;
}

std::int64_t Round(double value) {
    // Written as a negated range so that a NaN, for which every comparison is false, throws as
    // well. The upper bound is excluded because 2^63 itself does not fit.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        throw InvalidOpError(QString::fromLatin1(messages::kInvalidOp));
    }
    const double floor = std::floor(value);
    const double diff = value - floor;
    double r = floor;
    // An exact half goes up only from an odd floor: 2.5 gives 2 and 3.5 gives 4. For -2.5 the
    // floor is -3, which is odd, so the result is -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0)) {
        r = floor + 1;
    }
    if (r >= 9223372036854775808.0) {
        throw InvalidOpError(QString::fromLatin1(messages::kInvalidOp));
    }
    return static_cast<std::int64_t>(r);
}

}  // namespace kestrava::rtl
