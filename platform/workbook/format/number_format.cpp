#include "platform/workbook/format/number_format.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"
#include "platform/workbook/date_serial.h"
#include "platform/workbook/format/format_parser.h"

namespace kestrava::workbook {
namespace {

using Tokens = std::vector<FormatToken>;

// Decimal digits of a non-negative value rounded, half away from zero, to
// `decimals` places after the point, from its 15 significant digits as the
// application keeps them: `whole` without leading zeros ("" for zero),
// `fraction` exactly `decimals` long.
struct Digits {
    QString whole;
    QString fraction;
};

// The 15 significant digits of `value` (> 0, finite), rounded half up as
// the application keeps them, and the power of ten of the first.
int SignificantDigits(double value, std::string& digits) {
    // "d.dddddddddddddde±x". The standard conversion rounds a tie to even:
    // where the digit after the 15th is a 5 the value may be one, and the
    // rounding half up of QString::number decides.
    char text[40];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 15).ptr;
    if (text[16] == '5') {
        const QByteArray e = QByteArray::number(value, 'e', 14);
        std::copy(e.begin(), e.end(), text);
        end = text + e.size();
    } else {
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14).ptr;
    }
    digits.assign(1, text[0]);
    digits.append(text + 2, 14);
    const char* at = text + 17;
    const bool negative = *at == '-';
    int exponent = 0;
    std::from_chars(at + 1, end, exponent);
    return negative ? -exponent : exponent;
}

// RoundedDigitsInto for a value of at most six decimal places, 0.0001 <=
// value < 1e9, shown with at most nine: its fifteen digits are those of
// m / 10^d, the fewest places d for which that quotient reads back as the
// value (see WriteFewDecimals), so the rounding is the integer's. False,
// with nothing written, otherwise.
bool FewDecimalsInto(double value, int decimals, std::string& digits, size_t& first,
                     size_t& point) {
    constexpr long long kTens[] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};
    if (!(value >= 1e-4 && value < 1e9) || decimals < 0 || decimals > 9) {
        return false;
    }
    for (int d = 1; d <= 6; ++d) {
        const double m = std::nearbyint(value * double(kTens[d]));
        if (m / double(kTens[d]) != value) {
            continue;
        }
        // m with `decimals` places, rounded half up.
        auto shown = static_cast<long long>(m);
        if (d > decimals) {
            const long long unit = kTens[d - decimals];
            const long long rest = shown % unit;
            shown = shown / unit + (rest * 2 >= unit ? 1 : 0);
        } else {
            shown *= kTens[decimals - d];
        }
        char text[24];
        const char* end = std::to_chars(text, text + sizeof text, shown).ptr;
        const auto length = size_t(end - text);
        digits.assign(length <= size_t(decimals) ? size_t(decimals) + 1 - length : 0, '0');
        digits.append(text, length);
        point = digits.size() - size_t(decimals);
        first = 0;
        while (first < point && digits[first] == '0') {
            ++first;
        }
        return true;
    }
    return false;
}

// RoundedDigits into `digits`, whose buffer is reused: the whole part is
// [first, point), the fraction the `decimals` digits from `point`.
void RoundedDigitsInto(double value, int decimals, std::string& digits, size_t& first,
                       size_t& point) {
    first = 0;
    point = 0;
    if (!(value > 0) || !std::isfinite(value)) {
        digits.assign(size_t(decimals), '0');
        return;
    }
    if (value < 1e15 && std::trunc(value) == value) {
        // A whole number of at most 15 digits is its own rounding.
        char text[24];
        const char* end = std::to_chars(text, text + sizeof text, static_cast<long long>(value)).ptr;
        digits.assign(text, size_t(end - text));
        point = digits.size();
        digits.append(size_t(decimals), '0');
        return;
    }
    if (FewDecimalsInto(value, decimals, digits, first, point)) {
        return;
    }
    int pointAt = SignificantDigits(value, digits) + 1;  // digits before the point
    const int keep = pointAt + decimals;
    if (keep < 0) {
        digits.assign(size_t(decimals), '0');
        return;
    }
    if (size_t(keep) < digits.size()) {
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            int k = keep - 1;
            while (k >= 0 && digits[size_t(k)] == '9') {
                digits[size_t(k)] = '0';
                --k;
            }
            if (k >= 0) {
                ++digits[size_t(k)];
            } else {
                digits.insert(digits.begin(), '1');
                ++pointAt;
            }
        }
    }
    // Place the point: pad with zeros on either side as needed.
    if (pointAt <= 0) {
        digits.insert(0, size_t(-pointAt), '0');
        pointAt = 0;
    }
    if (digits.size() < size_t(pointAt + decimals)) {
        digits.append(size_t(pointAt + decimals) - digits.size(), '0');
    }
    while (first < size_t(pointAt) && digits[first] == '0') {
        ++first;
    }
    point = size_t(pointAt);
}

Digits RoundedDigits(double value, int decimals) {
    std::string digits;
    digits.reserve(32);
    size_t first = 0;
    size_t point = 0;
    RoundedDigitsInto(value, decimals, digits, first, point);
    return {QString::fromLatin1(digits.data() + first, qsizetype(point - first)),
            QString::fromLatin1(digits.data() + point, decimals)};
}

bool IsDigitToken(const FormatToken& t) {
    return t.kind == TokenKind::kDigit;
}

// Where the parts of a number section sit in its tokens.
struct NumberLayout {
    qsizetype point = -1;     // decimal point
    qsizetype exponent = -1;  // exponent token
    qsizetype slash = -1;     // fraction bar
    int percents = 0;
    int scaling = 0;  // commas that divide by 1000
    bool grouping = false;
};

NumberLayout LayoutOf(const Tokens& tokens) {
    NumberLayout l;
    const qsizetype n = static_cast<qsizetype>(tokens.size());
    for (qsizetype k = 0; k < n; ++k) {
        const TokenKind kind = tokens[k].kind;
        if (kind == TokenKind::kDecimalPoint && l.point < 0 && l.exponent < 0 && l.slash < 0) {
            l.point = k;
        } else if (kind == TokenKind::kExponent && l.exponent < 0) {
            l.exponent = k;
        } else if (kind == TokenKind::kSlash && l.slash < 0 && l.exponent < 0) {
            l.slash = k;
        } else if (kind == TokenKind::kPercent) {
            ++l.percents;
        }
    }
    // A comma between digits of the whole part groups thousands; commas
    // after the last digit of the whole part or of the fraction divide by
    // 1000 each ("#,.#," shows millions).
    const qsizetype mantissaEnd = l.exponent >= 0 ? l.exponent : n;
    const qsizetype wholeEnd = l.point >= 0 ? l.point : mantissaEnd;
    for (qsizetype k = 0; k < mantissaEnd; ++k) {
        if (tokens[k].kind != TokenKind::kComma) {
            continue;
        }
        const qsizetype partEnd = k < wholeEnd ? wholeEnd : mantissaEnd;
        bool digitAfter = false;
        for (qsizetype j = k + 1; j < partEnd; ++j) {
            digitAfter = digitAfter || IsDigitToken(tokens[j]);
        }
        bool digitBefore = false;
        for (qsizetype j = 0; j < k; ++j) {
            digitBefore = digitBefore || IsDigitToken(tokens[j]);
        }
        if (!digitAfter) {
            ++l.scaling;
        } else if (digitBefore && k < wholeEnd) {
            l.grouping = true;
        }
    }
    return l;
}

// Writes the digit placeholders of [begin, end) with the whole-number digits
// `digits` right-aligned into them; extra digits go before the first one.
// Literals between the placeholders stay where they are.
void WriteWholePart(const Tokens& tokens, qsizetype begin, qsizetype end, const QString& digits,
                    bool grouping, const rtl::FormatSettings& fs, QString& out) {
    int placeholders = 0;
    for (qsizetype k = begin; k < end; ++k) {
        placeholders += IsDigitToken(tokens[k]);
    }
    const int len = static_cast<int>(digits.size());
    // Position from the right of the digit a placeholder shows.
    int position = std::max(placeholders, len) - 1;
    const auto writeDigit = [&](QChar c) {
        out += c;
        if (grouping && position > 0 && position % 3 == 0) {
            out += fs.thousandSeparator;
        }
    };
    bool first = true;
    for (qsizetype k = begin; k < end; ++k) {
        const FormatToken& t = tokens[k];
        if (t.kind == TokenKind::kLiteral) {
            out += t.text;
            continue;
        }
        if (t.kind == TokenKind::kPercent) {
            out += u'%';
            continue;
        }
        if (!IsDigitToken(t)) {
            continue;
        }
        if (first) {
            // Digits beyond the placeholders.
            for (; position >= placeholders; --position) {
                writeDigit(digits[len - 1 - position]);
            }
            first = false;
        }
        if (position < len) {
            writeDigit(digits[len - 1 - position]);
        } else if (t.ch == u'0') {
            writeDigit(u'0');
        } else if (t.ch == u'?') {
            // A blank keeps the place of the digit and of its separator.
            out += u' ';
            if (grouping && position > 0 && position % 3 == 0) {
                out += u' ';
            }
        }
        --position;
    }
    if (first && len > 0) {
        // No placeholder: the digits stand before the point.
        out += digits;
    }
}

// Writes the placeholders of [begin, end) after the decimal point; zeros at
// the end show only for "0" ("?" shows a space, "#" nothing).
void WriteFractionPart(const Tokens& tokens, qsizetype begin, qsizetype end, const QString& digits,
                       QString& out) {
    std::vector<QChar> places;
    for (qsizetype k = begin; k < end; ++k) {
        if (IsDigitToken(tokens[k])) {
            places.push_back(tokens[k].ch);
        }
    }
    qsizetype significant = digits.size();
    while (significant > 0 && digits[significant - 1] == u'0' &&
           places[static_cast<size_t>(significant - 1)] != u'0') {
        --significant;
    }
    qsizetype at = 0;
    for (qsizetype k = begin; k < end; ++k) {
        const FormatToken& t = tokens[k];
        if (t.kind == TokenKind::kLiteral) {
            out += t.text;
        } else if (t.kind == TokenKind::kPercent) {
            out += u'%';
        } else if (IsDigitToken(t)) {
            if (at < significant) {
                out += digits[at];
            } else if (t.ch == u'?') {
                out += u' ';
            }
            ++at;
        }
    }
}

int CountDigits(const Tokens& tokens, qsizetype begin, qsizetype end) {
    int count = 0;
    for (qsizetype k = begin; k < end; ++k) {
        count += IsDigitToken(tokens[k]);
    }
    return count;
}

// The fraction num/den closest to `value` (0 <= value < 1 for mixed
// fractions, any for improper ones) with a denominator up to `maxDen`; the
// smallest denominator wins a tie.
void BestFraction(double value, int maxDen, long long& num, long long& den) {
    num = std::llround(value);
    den = 1;
    double best = std::fabs(value - static_cast<double>(num));
    for (int d = 2; d <= maxDen && best > 0; ++d) {
        const long long n = std::llround(value * d);
        const double error = std::fabs(value - static_cast<double>(n) / d);
        if (error < best - 1e-12) {
            best = error;
            num = n;
            den = d;
        }
    }
}

// A placeholder group showing `number` right-aligned ("?" pads with spaces,
// "0" with zeros, "#" with nothing) or, for `leftAligned`, left-aligned with
// the padding after it.
QString PlaceholderNumber(const Tokens& tokens, qsizetype begin, qsizetype end, long long number,
                          bool leftAligned) {
    const QString digits = QString::number(number);
    QString pad;
    const int places = CountDigits(tokens, begin, end);
    int missing = places - static_cast<int>(digits.size());
    for (qsizetype k = begin; k < end && missing > 0; ++k) {
        if (!IsDigitToken(tokens[k])) {
            continue;
        }
        if (tokens[k].ch == u'?') {
            pad += u' ';
        } else if (tokens[k].ch == u'0') {
            pad += u'0';
        }
        --missing;
    }
    if (leftAligned) {
        return digits + QString(pad).replace(u'0', u' ');
    }
    return pad + digits;
}

// "# ?/?", "0 ??/??", "?/8": a whole part (when there are placeholders
// before the numerator), numerator, bar and denominator.
QString FormatFraction(const Tokens& tokens, const NumberLayout& l, double value,
                       const rtl::FormatSettings& fs) {
    const qsizetype n = static_cast<qsizetype>(tokens.size());
    // The numerator is the run of placeholders right before the bar.
    qsizetype numBegin = l.slash;
    while (numBegin > 0 && IsDigitToken(tokens[numBegin - 1])) {
        --numBegin;
    }
    // A fixed denominator is written as digits (they arrive as the start of
    // a literal); otherwise its placeholders give the largest denominator.
    qsizetype denEnd = l.slash + 1;
    QString fixed;
    if (denEnd < n && tokens[denEnd].kind == TokenKind::kLiteral) {
        const QString& t = tokens[denEnd].text;
        qsizetype k = 0;
        while (k < t.size() && t[k].isDigit()) {
            ++k;
        }
        fixed = t.left(k);
    } else {
        while (denEnd < n && IsDigitToken(tokens[denEnd])) {
            ++denEnd;
        }
    }
    const bool mixed = CountDigits(tokens, 0, numBegin) > 0;
    double whole = 0;
    double part = value;
    if (mixed) {
        whole = std::floor(value);
        part = value - whole;
    }
    long long num = 0;
    long long den = 1;
    if (!fixed.isEmpty() && fixed.toLongLong() > 0) {
        den = fixed.toLongLong();
        num = std::llround(part * static_cast<double>(den));
    } else {
        const int places = std::min(CountDigits(tokens, l.slash + 1, denEnd), 4);
        BestFraction(part, static_cast<int>(std::pow(10, std::max(places, 1))) - 1, num, den);
    }
    if (mixed && num == den) {
        whole += 1;
        num = 0;
    }
    QString out;
    const QString wholeDigits = RoundedDigits(whole, 0).whole;
    // The whole part's tokens end where the literals before the numerator start.
    qsizetype wholeEnd = numBegin;
    while (wholeEnd > 0 && !IsDigitToken(tokens[wholeEnd - 1])) {
        --wholeEnd;
    }
    if (mixed) {
        WriteWholePart(tokens, 0, wholeEnd, wholeDigits, l.grouping, fs, out);
    } else {
        for (qsizetype k = 0; k < numBegin; ++k) {
            if (tokens[k].kind == TokenKind::kLiteral) {
                out += tokens[k].text;
            }
        }
    }
    QString fraction;
    for (qsizetype k = wholeEnd; k < numBegin; ++k) {
        if (mixed && tokens[k].kind == TokenKind::kLiteral) {
            fraction += tokens[k].text;
        }
    }
    fraction += PlaceholderNumber(tokens, numBegin, l.slash, num, false);
    fraction += u'/';
    fraction += fixed.isEmpty() ? PlaceholderNumber(tokens, l.slash + 1, denEnd, den, true) : fixed;
    if (mixed && num == 0) {
        // A whole number: the fraction's place stays blank. With a whole
        // part of 0 too, that 0 shows.
        if (wholeDigits.isEmpty() && !out.contains(u'0')) {
            out += u'0';
        }
        out += QString(fraction.size(), u' ');
    } else {
        out += fraction;
    }
    // What follows the denominator.
    for (qsizetype k = denEnd; k < n; ++k) {
        if (tokens[k].kind == TokenKind::kLiteral) {
            out +=
                k == denEnd && !fixed.isEmpty() ? tokens[k].text.mid(fixed.size()) : tokens[k].text;
        } else if (tokens[k].kind == TokenKind::kPercent) {
            out += u'%';
        }
    }
    return out;
}

QString FormatNumberSection(const Tokens& tokens, double value, const rtl::FormatSettings& fs) {
    const NumberLayout l = LayoutOf(tokens);
    const qsizetype n = static_cast<qsizetype>(tokens.size());
    if (CountDigits(tokens, 0, n) == 0) {
        // A section of literals alone ('"big"') shows no number.
        QString out;
        for (const FormatToken& t : tokens) {
            if (t.kind == TokenKind::kLiteral) {
                out += t.text;
            } else if (t.kind == TokenKind::kPercent) {
                out += u'%';
            }
        }
        return out;
    }
    if (l.percents > 0) {
        value *= std::pow(100.0, l.percents);
    }
    if (l.scaling > 0) {
        value /= std::pow(1000.0, l.scaling);
    }
    if (l.slash >= 0 && CountDigits(tokens, 0, l.slash) > 0) {
        return FormatFraction(tokens, l, value, fs);
    }
    const qsizetype mantissaEnd = l.exponent >= 0 ? l.exponent : n;
    const qsizetype wholeEnd = l.point >= 0 ? l.point : mantissaEnd;
    const int decimals = l.point >= 0 ? CountDigits(tokens, l.point + 1, mantissaEnd) : 0;
    int exponent = 0;
    Digits digits;
    if (l.exponent >= 0) {
        const int wholePlaces = std::max(CountDigits(tokens, 0, wholeEnd), 1);
        bool engineering = false;
        for (qsizetype k = 0; k < wholeEnd; ++k) {
            engineering = engineering || (IsDigitToken(tokens[k]) && tokens[k].ch == u'#');
        }
        engineering = engineering && wholePlaces > 1;
        if (value > 0 && std::isfinite(value)) {
            const int magnitude = static_cast<int>(std::floor(std::log10(value)));
            for (int attempt = 0; attempt < 2; ++attempt) {
                const int base = attempt == 0 ? magnitude : magnitude + 1;
                exponent =
                    engineering
                        ? static_cast<int>(std::floor(static_cast<double>(base) / wholePlaces)) *
                              wholePlaces
                        : base - (wholePlaces - 1);
                digits = RoundedDigits(value / std::pow(10.0, exponent), decimals);
                // Rounding up may add a digit (9.99 to 10.0): the exponent
                // then grows.
                if (digits.whole.size() <= wholePlaces) {
                    break;
                }
            }
        } else {
            digits = RoundedDigits(0, decimals);
        }
    } else {
        digits = RoundedDigits(value, decimals);
    }

    QString out;
    WriteWholePart(tokens, 0, wholeEnd, digits.whole, l.grouping, fs, out);
    if (l.point >= 0) {
        out += fs.decimalSeparator;
        WriteFractionPart(tokens, l.point + 1, mantissaEnd, digits.fraction, out);
    }
    if (l.exponent >= 0) {
        const FormatToken& e = tokens[l.exponent];
        out += e.ch;
        if (exponent < 0) {
            out += u'-';
        } else if (e.plusSign) {
            out += u'+';
        }
        const QString expDigits = QString::number(std::abs(exponent));
        int zeros = 0;
        for (qsizetype k = l.exponent + 1; k < n; ++k) {
            zeros += IsDigitToken(tokens[k]) && tokens[k].ch == u'0';
        }
        out += QString(std::max<qsizetype>(0, zeros - expDigits.size()), u'0') + expDigits;
        for (qsizetype k = l.exponent + 1; k < n; ++k) {
            if (tokens[k].kind == TokenKind::kLiteral) {
                out += tokens[k].text;
            } else if (tokens[k].kind == TokenKind::kPercent) {
                out += u'%';
            }
        }
    }
    return out;
}

// floor(v), held inside the range of long long (0 for NaN): a serial far
// outside any calendar still gives a text.
long long FloorToWhole(double v) {
    constexpr double kLimit = 9.0e18;
    return std::isnan(v) ? 0 : static_cast<long long>(std::floor(std::clamp(v, -kLimit, kLimit)));
}

// Empties `s`, keeping its buffer when no other string shares it.
void ClearKeepingBuffer(QString& s) {
    if (s.isDetached()) {
        s.resize(0);
    } else {
        s = QString();
    }
}

// Units gathered on the stack and appended to a QString in one call:
// appending them one by one costs a call into QString each.
class TextOut {
  public:
    explicit TextOut(QString& out) : out_(out) {}
    ~TextOut() { Flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void operator+=(QChar c) {
        if (n_ == kRoom) {
            Flush();
        }
        units_[n_++] = c.unicode();
    }
    void operator+=(QStringView text) { Put(text.utf16(), text.size()); }
    void operator+=(QLatin1String text) {
        for (const char c : text) {
            *this += QChar(QLatin1Char(c));
        }
    }

  private:
    void Put(const char16_t* units, qsizetype n) {
        if (n > kRoom - n_) {
            Flush();
            if (n > kRoom) {
                out_.append(reinterpret_cast<const QChar*>(units), n);
                return;
            }
        }
        std::copy_n(units, n, units_ + n_);
        n_ += n;
    }
    void Flush() {
        if (n_ > 0) {
            out_.append(reinterpret_cast<const QChar*>(units_), n_);
            n_ = 0;
        }
    }

    static constexpr qsizetype kRoom = 64;
    QString& out_;
    char16_t units_[kRoom];
    qsizetype n_ = 0;
};


// QString::number(value).rightJustified(width, u'0'), appended to `out`.
void AppendNumber(TextOut& out, long long value, int width = 0) {
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    for (auto k = end - text; k < width; ++k) {
        out += u'0';
    }
    out += QLatin1String(text, end - text);
}

// FloatToStr's text of `v` when 0.0001 <= |v| < 1e9 and a decimal of at
// most six places reads back as it, cheaper than finding its digits: the
// fewest places d whose m = round(|v| * 10^d) gives m / 10^d == |v|, an
// exact quotient rounded once, are its shortest digits (WriteShortGeneral).
// False, with `target` untouched, otherwise.
bool WriteFewDecimals(double v, QString& target, const rtl::FormatSettings& fs) {
    constexpr long long kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double a = std::fabs(v);
    if (!(a >= 1e-4 && a < 1e9)) {
        return false;
    }
    for (int d = 1; d <= 6; ++d) {
        const double m = std::nearbyint(a * double(kTens[d]));
        if (m / double(kTens[d]) != a) {
            continue;
        }
        const auto digits = static_cast<long long>(m);
        ClearKeepingBuffer(target);
        TextOut out(target);
        if (v < 0) {
            out += u'-';
        }
        AppendNumber(out, digits / kTens[d]);
        out += fs.decimalSeparator;
        AppendNumber(out, digits % kTens[d], d);
        return true;
    }
    return false;
}

// FloatToStr's text of `v` (finite) when the shortest digits that read
// back as `v` are at most 15: rounding `v` to 15 digits gives those same
// digits, as the double lies within half a unit of its last bit of them.
// False, with `out` untouched, for longer digits, and for a subnormal `v`,
// whose shortest digits can be fewer than its 15 rounded ones.
bool WriteShortGeneral(double v, QString& target, const rtl::FormatSettings& fs) {
    if (std::fabs(v) < std::numeric_limits<double>::min()) {
        return false;
    }
    char text[32];
    const char* end =
        std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific).ptr;
    const char* e = std::find(static_cast<const char*>(text), end, 'e');
    const int size = e - text > 1 ? int(e - text) - 1 : 1;  // digits, without the point
    if (size > 15 || e == end) {
        return false;
    }
    int power = 0;
    std::from_chars(e + 1 + (e[1] == '+'), end, power);
    char digits[16];
    digits[0] = text[0];
    std::copy(text + 2, text + 1 + size, digits + 1);
    // As FloatToStr: 0.d1d2... times ten to `exponent`.
    const int exponent = power + 1;
    ClearKeepingBuffer(target);
    TextOut out(target);
    if (v < 0) {
        out += u'-';
    }
    if (exponent >= -4 && exponent <= 15) {
        if (exponent <= 0) {
            out += u'0';
            out += fs.decimalSeparator;
            for (int k = exponent; k < 0; ++k) {
                out += u'0';
            }
            out += QLatin1String(digits, size);
        } else {
            for (int k = 0; k < exponent; ++k) {
                out += k < size ? QChar(QLatin1Char(digits[k])) : QChar(u'0');
            }
            if (size > exponent) {
                out += fs.decimalSeparator;
                out += QLatin1String(digits + exponent, size - exponent);
            }
        }
        return true;
    }
    out += QChar(QLatin1Char(digits[0]));
    if (size > 1) {
        out += fs.decimalSeparator;
        out += QLatin1String(digits + 1, size - 1);
    }
    out += u'E';
    AppendNumber(out, exponent - 1);
    return true;
}

// The Japanese emperors' eras from 1868 on: where each begins and its name.
struct Era {
    int year;
    int month;
    int day;
    const char16_t* name;  // its two characters; the first is gg
    char16_t letter;       // g
};
constexpr Era kEras[] = {
    {1868, 9, 8, u"明治", u'M'}, {1912, 7, 30, u"大正", u'T'}, {1926, 12, 25, u"昭和", u'S'},
    {1989, 1, 8, u"平成", u'H'}, {2019, 5, 1, u"令和", u'R'},
};

const Era& EraOf(const rtl::DateParts& date) {
    const Era* found = &kEras[0];
    for (const Era& e : kEras) {
        if (std::tie(date.year, date.month, date.day) >= std::tie(e.year, e.month, e.day)) {
            found = &e;
        }
    }
    return *found;
}

// `serial` is the book's own serial, not negative: its calendar starts
// `epoch` days after the 1900 system's day 0 (1462 for a 1904 book), while
// elapsed hours, minutes and seconds count from the serial's own 0. The
// value is rounded once, to the finest unit shown (seconds at least), in
// whole units, so 10:29:59.6 shows as 10:30:00 with seconds and 10:30
// without, whatever the epoch.
void AppendDateSection(const FormatSection& section, double serial, const rtl::FormatSettings& fs,
                       double epoch, TextOut& out) {
    constexpr long long kTens[] = {1, 10, 100, 1000};
    const long long perSecond = kTens[std::clamp(section.secondDecimals, 0, 3)];
    const long long perDay = 86400 * perSecond;
    const long long units = FloorToWhole(serial * static_cast<double>(perDay) + 0.5);
    const long long days = units / perDay;
    const long long unitsOfDay = units % perDay;
    const rtl::TDateTime value = SerialToDateTime(static_cast<double>(days) + epoch, false);
    const rtl::DateParts date = rtl::DecodeDate(value);
    const long long wholeSeconds = unitsOfDay / perSecond;
    const int hour = static_cast<int>(wholeSeconds / 3600);
    const int minute = static_cast<int>(wholeSeconds / 60 % 60);
    const int second = static_cast<int>(wholeSeconds % 60);
    const long long elapsedSeconds = units / perSecond;
    const auto& tokens = section.tokens;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const FormatToken& t = tokens[k];
        switch (t.kind) {
            case TokenKind::kYear:
                t.count <= 2 ? AppendNumber(out, date.year % 100, 2) : AppendNumber(out, date.year);
                break;
            case TokenKind::kMonth:
                if (t.count == 1) {
                    AppendNumber(out, date.month);
                } else if (t.count == 2) {
                    AppendNumber(out, date.month, 2);
                } else if (date.month >= 1 && date.month <= 12) {
                    const QString& name = t.count == 3 ? fs.shortMonthNames[date.month - 1]
                                                       : fs.longMonthNames[date.month - 1];
                    out += t.count == 5 ? name.left(1) : name;
                }
                break;
            case TokenKind::kDay:
                if (t.count == 1) {
                    AppendNumber(out, date.day);
                } else if (t.count == 2) {
                    AppendNumber(out, date.day, 2);
                } else if (const int dow = rtl::DayOfWeek(value) - 1; dow >= 0) {
                    out += t.count == 3 ? fs.shortDayNames[dow] : fs.longDayNames[dow];
                }
                break;
            case TokenKind::kHour: {
                int h = hour;
                if (section.hasAmPm) {
                    h = h % 12 == 0 ? 12 : h % 12;
                }
                AppendNumber(out, h, t.count >= 2 ? 2 : 0);
                break;
            }
            case TokenKind::kMinute: {
                AppendNumber(out, minute, t.count >= 2 ? 2 : 0);
                break;
            }
            case TokenKind::kSecond:
                AppendNumber(out, second, t.count >= 2 ? 2 : 0);
                break;
            case TokenKind::kElapsedHour:
                AppendNumber(out, elapsedSeconds / 3600, t.count);
                break;
            case TokenKind::kElapsedMinute:
                AppendNumber(out, elapsedSeconds / 60, t.count);
                break;
            case TokenKind::kElapsedSecond:
                AppendNumber(out, elapsedSeconds, t.count);
                break;
            case TokenKind::kEra: {
                const Era& era = EraOf(date);
                out += t.count == 1   ? QString(QChar(era.letter))
                       : t.count == 2 ? QString(QChar(era.name[0]))
                                      : QString::fromUtf16(era.name, 2);
                break;
            }
            case TokenKind::kEraYear: {
                const int year = date.year - EraOf(date).year + 1;
                AppendNumber(out, year, t.count >= 2 ? 2 : 0);
                break;
            }
            case TokenKind::kAmPm: {
                const bool pm = hour >= 12;
                if (t.text.size() == 3) {  // A/P in the case written
                    out += pm ? t.text[2] : t.text[0];
                } else {
                    out += pm ? fs.timePMString : fs.timeAMString;
                }
                break;
            }
            case TokenKind::kDecimalPoint: {
                int zeros = 0;
                while (k + 1 + zeros < tokens.size() &&
                       tokens[k + 1 + zeros].kind == TokenKind::kDigit &&
                       tokens[k + 1 + zeros].ch == u'0') {
                    ++zeros;
                }
                out += fs.decimalSeparator;
                if (zeros > 0) {
                    // The units within the second, as many digits as written.
                    const QString fraction =
                        QString::number(unitsOfDay % perSecond)
                            .rightJustified(std::clamp(section.secondDecimals, 0, 3), u'0');
                    out += fraction.left(zeros).leftJustified(zeros, u'0');
                    k += static_cast<size_t>(zeros);
                }
                break;
            }
            case TokenKind::kSlash:
                out += fs.dateSeparator;
                break;
            case TokenKind::kColon:
                out += fs.timeSeparator;
                break;
            case TokenKind::kLiteral:
                out += t.text;
                break;
            case TokenKind::kDigit:
                out += t.ch;
                break;
            case TokenKind::kComma:
                out += u',';
                break;
            case TokenKind::kPercent:
                out += u'%';
                break;
            default:
                break;
        }
    }
}

// Literals and the value's text: the text section, or General with text.
QString FormatTextSection(const Tokens& tokens, const QString& text) {
    QString out;
    for (const FormatToken& t : tokens) {
        if (t.kind == TokenKind::kAt || t.kind == TokenKind::kGeneral) {
            out += text;
        } else if (t.kind == TokenKind::kLiteral) {
            out += t.text;
        } else if (t.kind == TokenKind::kDigit) {
            out += t.ch;
        }
    }
    return out;
}

QString FormatGeneralSection(const Tokens& tokens, double value, const rtl::FormatSettings& fs) {
    QString out;
    for (const FormatToken& t : tokens) {
        if (t.kind == TokenKind::kGeneral) {
            out += rtl::FloatToStr(value, fs);
        } else if (t.kind == TokenKind::kLiteral) {
            out += t.text;
        } else if (t.kind == TokenKind::kPercent) {
            out += u'%';
        }
    }
    return out;
}

// The section that shows `value`, and whether the value shows without its
// sign (the negative section of a format without conditions does).
const FormatSection* ChooseSection(const ParsedFormat& f, double value, bool& absolute) {
    const auto& s = f.sections;
    const size_t n = std::min<size_t>(s.size(), 3);
    absolute = false;
    bool conditions = false;
    for (size_t k = 0; k < n; ++k) {
        conditions = conditions || s[k].condition.has_value();
    }
    if (!conditions) {
        if (n >= 2 && value < 0) {
            absolute = true;
            return &s[1];
        }
        if (n >= 3 && value == 0) {
            return &s[2];
        }
        return &s[0];
    }
    // The first two sections hold where their condition does; the others
    // take what no condition took. "[<0]" shows its values without their
    // sign, as the second section of a plain format does; a negative bound
    // ("[<-10]", "[<=-10]") keeps the sign.
    for (size_t k = 0; k < n && k < 2; ++k) {
        const auto& c = s[k].condition;
        if (c && c->Holds(value)) {
            absolute = c->op == Condition::Op::kLess && c->operand == 0;
            return &s[k];
        }
    }
    if (n == 3) {
        return &s[2];
    }
    if (n == 2 && !s[1].condition) {
        absolute = true;
        return &s[1];
    }
    if (!s[0].condition) {
        return &s[0];
    }
    return nullptr;
}

std::shared_ptr<const ParsedFormat> Parsed(const QString& format) {
    // Workbooks use a few formats many times: keep them parsed, per thread.
    thread_local QHash<QString, std::shared_ptr<const ParsedFormat>> cache;
    const auto found = cache.constFind(format);
    if (found != cache.cend()) {
        return *found;
    }
    if (cache.size() >= 512) {
        cache.clear();
    }
    auto parsed = std::make_shared<const ParsedFormat>(ParseNumberFormat(format));
    cache.insert(format, parsed);
    return parsed;
}

// The letters of a short date format in their order, as a format of the
// application: "m/d/yyyy" for "MM/dd/yyyy", "d/m/yyyy" for "dd.MM.yyyy".
QString ShortDateOrder(const rtl::FormatSettings& fs) {
    QString order;
    for (QChar c : fs.shortDateFormat.toLower()) {
        if ((c == u'd' || c == u'm' || c == u'y') && !order.contains(c)) {
            order += c;
        }
    }
    for (QChar c : {u'm', u'd', u'y'}) {
        if (!order.contains(c)) {
            order += c;
        }
    }
    QStringList parts;
    for (QChar c : order) {
        parts << (c == u'y' ? QStringLiteral("yyyy") : QString(c));
    }
    return parts.join(u'/');
}

}  // namespace

QString BooleanText(bool value) {
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString BuiltInNumberFormat(int id, const rtl::FormatSettings& fs) {
    switch (id) {
        case 1:
            return QStringLiteral("0");
        case 2:
            return QStringLiteral("0.00");
        case 3:
            return QStringLiteral("#,##0");
        case 4:
            return QStringLiteral("#,##0.00");
        case 5:
            return QStringLiteral("\"$\"#,##0_);\\(\"$\"#,##0\\)");
        case 6:
            return QStringLiteral("\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)");
        case 7:
            return QStringLiteral("\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)");
        case 8:
            return QStringLiteral("\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)");
        case 9:
            return QStringLiteral("0%");
        case 10:
            return QStringLiteral("0.00%");
        case 11:
            return QStringLiteral("0.00E+00");
        case 12:
            return QStringLiteral("# ?/?");
        case 13:
            return QStringLiteral(
                "# ??"
                "/??");
        case 14:
            return ShortDateOrder(fs);
        case 15:
            return QStringLiteral("d-mmm-yy");
        case 16:
            return QStringLiteral("d-mmm");
        case 17:
            return QStringLiteral("mmm-yy");
        case 18:
            return QStringLiteral("h:mm AM/PM");
        case 19:
            return QStringLiteral("h:mm:ss AM/PM");
        case 20:
            return QStringLiteral("h:mm");
        case 21:
            return QStringLiteral("h:mm:ss");
        case 22:
            return ShortDateOrder(fs) + QStringLiteral(" h:mm");
        case 37:
            return QStringLiteral("#,##0_);(#,##0)");
        case 38:
            return QStringLiteral("#,##0_);[Red](#,##0)");
        case 39:
            return QStringLiteral("#,##0.00_);(#,##0.00)");
        case 40:
            return QStringLiteral("#,##0.00_);[Red](#,##0.00)");
        case 41:
            return QStringLiteral("_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)");
        case 42:
            return QStringLiteral("_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)");
        case 43:
            return QStringLiteral("_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)");
        case 44:
            return QStringLiteral(
                "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)");
        case 45:
            return QStringLiteral("mm:ss");
        case 46:
            return QStringLiteral("[h]:mm:ss");
        case 47:
            return QStringLiteral("mm:ss.0");
        case 48:
            return QStringLiteral("##0.0E+0");
        case 49:
            return QStringLiteral("@");
        default:
            return QStringLiteral("General");
    }
}

bool IsDateFormat(const QString& format) {
    return Parsed(format)->sections.front().kind == SectionKind::kDate;
}

QString PlainCellText(const CellValue& value, const rtl::FormatSettings& fs) {
    switch (value.kind) {
        case CellKind::kEmpty:
            return {};
        case CellKind::kNumber:
            return rtl::FloatToStr(value.number, fs);
        case CellKind::kDateTime:
            return rtl::DateTimeToStr(value.number, fs);
        case CellKind::kBoolean:
            return BooleanText(value.boolean);
        case CellKind::kText:
        case CellKind::kError:
            return value.text;
    }
    return {};
}

QString FormatCellValue(const CellValue& value, const QString& format,
                        const rtl::FormatSettings& fs) {
    return CellFormat(format).Text(value, fs);
}

CellFormat::CellFormat(const QString& format) : parsed_(Parsed(format)) {
    const auto& s = parsed_->sections;
    for (const FormatSection& section : s) {
        if (section.condition) {
            return;
        }
    }
    if (s.size() == 1 && s[0].kind == SectionKind::kGeneral && s[0].tokens.size() == 1 &&
        s[0].tokens[0].kind == TokenKind::kGeneral) {
        shape_ = Shape::kGeneral;
    } else if (s.size() == 1 && s[0].kind == SectionKind::kDate) {
        shape_ = Shape::kDate;
    } else if (s.size() <= 2 && FixedSection(0, fixed_[0]) &&
               FixedSection(int(s.size()) - 1, fixed_[1])) {
        shape_ = Shape::kFixed;
    }
}

bool CellFormat::FixedSection(int section, Fixed& f) const {
    const FormatSection& s = parsed_->sections[size_t(section)];
    if (s.kind != SectionKind::kNumber) {
        return false;
    }
    const Tokens& t = s.tokens;
    const int n = int(t.size());
    int k = 0;
    while (k < n && t[size_t(k)].kind == TokenKind::kLiteral) {
        ++k;
    }
    f.wholeBegin = k;
    int digits = 0;
    for (; k < n; ++k) {
        const FormatToken& token = t[size_t(k)];
        if (token.kind == TokenKind::kComma && digits > 0) {
            f.grouping = true;
            continue;
        }
        if (token.kind != TokenKind::kDigit) {
            break;
        }
        if (token.ch == u'0') {
            ++f.zeros;
        } else if (token.ch != u'#' || f.zeros > 0) {
            return false;
        }
        ++digits;
    }
    // A comma after the last digit scales instead of grouping.
    if (digits == 0 || t[size_t(k - 1)].kind == TokenKind::kComma) {
        return false;
    }
    f.wholeEnd = k;
    if (k < n && t[size_t(k)].kind == TokenKind::kDecimalPoint) {
        f.point = true;
        for (++k; k < n && t[size_t(k)].kind == TokenKind::kDigit && t[size_t(k)].ch == u'0';
             ++k) {
            ++f.decimals;
        }
    }
    for (; k < n; ++k) {
        if (t[size_t(k)].kind == TokenKind::kPercent) {
            ++f.percents;
        } else if (t[size_t(k)].kind != TokenKind::kLiteral) {
            return false;
        }
    }
    return true;
}

void CellFormat::WriteFixed(const Fixed& f, int section, double value, QString& target,
                            const rtl::FormatSettings& fs) const {
    const Tokens& t = parsed_->sections[size_t(section)].tokens;
    TextOut out(target);
    for (int k = 0; k < f.wholeBegin; ++k) {
        out += t[size_t(k)].text;
    }
    if (f.percents > 0) {
        // The powers a double holds exactly, as pow gives them.
        constexpr double kPercents[] = {1, 1e2, 1e4, 1e6, 1e8, 1e10, 1e12};
        value *= f.percents < int(std::size(kPercents)) ? kPercents[f.percents]
                                                        : std::pow(100.0, f.percents);
    }
    thread_local std::string digits;
    size_t first = 0;
    size_t point = 0;
    RoundedDigitsInto(value, f.decimals, digits, first, point);
    const size_t len = point - first;
    const size_t width = std::max(len, size_t(f.zeros));
    for (size_t k = 0; k < width; ++k) {
        const size_t position = width - 1 - k;
        out += position < len ? QChar(QLatin1Char(digits[point - 1 - position])) : QChar(u'0');
        if (f.grouping && position > 0 && position % 3 == 0) {
            out += fs.thousandSeparator;
        }
    }
    int k = f.wholeEnd;
    if (f.point) {
        out += fs.decimalSeparator;
        out += QLatin1String(digits.data() + point, f.decimals);
        k += 1 + f.decimals;
    }
    for (; k < int(t.size()); ++k) {
        if (t[size_t(k)].kind == TokenKind::kPercent) {
            out += u'%';
        } else {
            out += t[size_t(k)].text;
        }
    }
}

void CellFormat::WriteText(const CellValue& value, QString& out,
                           const rtl::FormatSettings& fs) const {
    const auto reset = [&out] { ClearKeepingBuffer(out); };
    if (shape_ != Shape::kOther && value.kind == CellKind::kText) {
        // Copied, not shared: the reader then reuses the value's buffer too.
        if (out.isDetached()) {
            out.resize(value.text.size());
            std::copy_n(value.text.constData(), value.text.size(), out.data());
        } else {
            out = QString(value.text.constData(), value.text.size());
        }
        return;
    }
    const double v = value.number;
    switch (shape_) {
        case Shape::kGeneral:
            if (value.kind != CellKind::kNumber) {
                break;
            }
            if (std::fabs(v) < 1e15 && std::trunc(v) == v) {
                reset();
                TextOut text(out);
                AppendNumber(text, static_cast<long long>(v));
            } else if (!std::isfinite(v) ||
                       (!WriteFewDecimals(v, out, fs) && !WriteShortGeneral(v, out, fs))) {
                out = rtl::FloatToStr(v, fs);
            }
            return;
        case Shape::kFixed: {
            if (value.kind != CellKind::kNumber) {
                break;
            }
            const bool negative = parsed_->sections.size() == 2 && v < 0;
            const double shown = negative ? std::fabs(v) : v;
            reset();
            if (shown < 0) {
                out += u'-';
            }
            WriteFixed(fixed_[negative ? 1 : 0], negative ? 1 : 0, std::fabs(shown), out, fs);
            return;
        }
        case Shape::kDate: {
            if (value.kind != CellKind::kNumber && value.kind != CellKind::kDateTime) {
                break;
            }
            const double epoch = value.kind == CellKind::kDateTime && value.date1904 ? k1904Offset : 0;
            const double number = value.kind != CellKind::kDateTime ? v
                                  : epoch != 0                      ? v - epoch
                                                                    : DateTimeToSerial(v);
            reset();
            TextOut text(out);
            if (number < 0) {
                text += u'-';
            }
            AppendDateSection(parsed_->sections[0], number < 0 ? -number : number, fs, epoch, text);
            return;
        }
        case Shape::kOther:
            break;
    }
    out = Text(value, fs);
}

QString CellFormat::Text(const CellValue& value, const rtl::FormatSettings& fs) const {
    switch (value.kind) {
        case CellKind::kEmpty:
            return {};
        case CellKind::kBoolean:
            return BooleanText(value.boolean);
        case CellKind::kError:
            return value.text;
        case CellKind::kText: {
            const auto& s = parsed_->sections;
            if (s.size() >= 4) {
                return FormatTextSection(s[3].tokens, value.text);
            }
            if (s.size() == 1 && s[0].kind == SectionKind::kText) {
                return FormatTextSection(s[0].tokens, value.text);
            }
            return value.text;
        }
        case CellKind::kNumber:
        case CellKind::kDateTime:
            break;
    }
    // The book's own serial: a 1904 book's values are not shifted for their
    // sign, their durations or as plain numbers; only their calendar is.
    const double epoch = value.kind == CellKind::kDateTime && value.date1904 ? k1904Offset : 0;
    const double number = value.kind != CellKind::kDateTime ? value.number
                          : epoch != 0                      ? value.number - epoch
                                                            : DateTimeToSerial(value.number);
    bool absolute = false;
    const FormatSection* section = ChooseSection(*parsed_, number, absolute);
    if (!section) {
        return rtl::FloatToStr(number, fs);
    }
    const double shown = absolute ? std::fabs(number) : number;
    switch (section->kind) {
        case SectionKind::kDate:
            // A negative value (a 1904 book shows them) is "-" and its size.
        {
            QString out;
            {
                TextOut text(out);
                if (shown < 0) {
                    text += u'-';
                }
                AppendDateSection(*section, shown < 0 ? -shown : shown, fs, epoch, text);
            }
            return out;
        }
        case SectionKind::kGeneral:
            return FormatGeneralSection(section->tokens, shown, fs);
        case SectionKind::kText:
            return FormatTextSection(section->tokens, rtl::FloatToStr(shown, fs));
        case SectionKind::kNumber:
            break;
    }
    if (section->tokens.empty()) {
        return {};
    }
    QString body = FormatNumberSection(section->tokens, std::fabs(shown), fs);
    return shown < 0 ? u'-' + body : body;
}

}  // namespace kestrava::workbook
