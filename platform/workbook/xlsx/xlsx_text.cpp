/*
 * Converts the text of workbook XML into integers, doubles, Booleans and QStrings. The number
 * parsers first try a short path for plain digits, then fall back to trimming and std::from_chars,
 * which does not depend on the locale. Text that is not wholly a value gives nothing instead of
 * throwing. UTF-8 is decoded straight into the caller's buffer where that is possible, with
 * Utf8Text as the fallback, and DecodeSpreadsheetEscapes then works on the decoded text.
 */
#include "platform/workbook/xlsx/xlsx_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kestrava::workbook {
namespace {

// Strips just the four characters that XML counts as white space; the result is a view into the
// caller's text and lives no longer than it.
std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int HexValue(QChar c) {
    if (c >= u'0' && c <= u'9') {
        return c.unicode() - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c.unicode() - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c.unicode() - u'A' + 10;
    }
    return -1;
}

// The powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain "-ddd.ddd" of at most 18 characters whose digits fit 2^53: the
// quotient of two exact doubles, which the division rounds as the full
// conversion does. Nothing for every other text.
std::optional<double> PlainDecimal(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    // Eighteen digits stay below 10^18, so mantissa cannot overflow. With a whole digit and the
    // point required, fraction is at most 16, well inside kExactPowers.
    if (end - p > 18) {
        return std::nullopt;
    }
    // A character below '0' wraps to a huge unsigned value, so the one test "< 10" refuses both
    // sides of the digit range.
    const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); };
    std::uint64_t mantissa = 0;
    const char* const whole = p;
    for (; p < end && digit(*p) < 10; ++p) {
        mantissa = mantissa * 10 + digit(*p);
    }
    if (p == whole) {
        return std::nullopt;
    }
    int fraction = 0;
    if (p < end) {
        // A point needs digits after it, as it needs one before it: "5." and ".5" are left to the
        // full conversion.
        if (*p != '.' || ++p == end) {
            return std::nullopt;
        }
        const char* const first = p;
        for (; p < end && digit(*p) < 10; ++p) {
            mantissa = mantissa * 10 + digit(*p);
        }
        if (p != end) {
            return std::nullopt;
        }
        fraction = static_cast<int>(p - first);
    }
    // Above 2^53 not every integer is a double, so the cast could round before the division rounds
    // again.
    if (mantissa > (std::uint64_t{1} << 53)) {
        return std::nullopt;
    }
    // "-12.50" arrives here as mantissa 1250 and fraction 2: 1250 / 100 = 12.5, then negated.
    const double value = static_cast<double>(mantissa) / kExactPowers[fraction];
    return negative ? -value : value;
}

}  // namespace

std::optional<long long> ParseXmlInteger(std::string_view text) {
    // Up to 18 digits fit a long long without an overflow check. Signs, blanks and longer texts
    // take the path below.
    if (!text.empty() && text.size() <= 18) {
        long long value = 0;
        size_t k = 0;
        for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
            value = value * 10 + (text[k] - '0');
        }
        if (k == text.size()) {
            return value;
        }
    }
    text = Trimmed(text);
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is removed first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of range sets ec, and the end test refuses trailing characters, as in "12a".
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseXmlDouble(std::string_view text) {
    if (const auto plain = PlainDecimal(text)) {
        return plain;
    }
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // std::from_chars also reads "inf" and "nan", which are no cell numbers; the isfinite test
    // turns them away.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseXmlBoolean(std::string_view text) {
    // The comparison is case-sensitive, so "TRUE" gives nothing.
    text = Trimmed(text);
    if (text == "1" || text == "true") {
        return true;
    }
    if (text == "0" || text == "false") {
        return false;
    }
    return std::nullopt;
}

namespace {

// Decodes well-formed UTF-8 into `out` (room for text.size() units) and
// gives the units written; -1 at anything else (a malformed or overlong
// sequence, a surrogate, a byte-order mark), which Qt's decoder then reads.
qsizetype DecodeWellFormed(std::string_view text, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    char16_t* o = out;
    // True when n more bytes follow the lead byte and each has the continuation form 10xxxxxx; the
    // length is tested first so that p[k] stays inside the text.
    const auto more = [&](int n) {
        if (end - p <= n) {
            return false;
        }
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                return false;
            }
        }
        return true;
    };
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF && more(1)) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF && more(2)) {
            // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC, the euro sign.
            const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF) {
                return -1;
            }
            *o++ = char16_t(u);
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && more(3)) {
            // Code points past 0xFFFF become two units: F0 9F 98 80 is 0x1F600, less 0x10000 is
            // 0xF600, which splits into D83D and DE00.
            const unsigned u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                               ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF) {
                return -1;
            }
            *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        } else {
            return -1;
        }
    }
    return o - out;
}

}  // namespace

void Utf8TextInto(std::string_view text, QString& out) {
    // Writes in place only when out is the sole owner of its buffer. A shared one would have to be
    // reallocated anyway, so it is simply replaced below.
    if (out.isDetached()) {
        // UTF-16 never takes more units than UTF-8 takes bytes.
        out.resize(static_cast<qsizetype>(text.size()));
        const qsizetype n = DecodeWellFormed(text, reinterpret_cast<char16_t*>(out.data()));
        if (n >= 0) {
            // Cuts the units that were not needed: a two-byte character fills only one.
            out.resize(n);
            return;
        }
    }
    // Also reached after a failed decode, when out holds a partial result that this assignment
    // replaces.
    out = Utf8Text(text);
}

QString DecodeSpreadsheetEscapes(const QString& text) {
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0) {
        return text;
    }
    QString out;
    // An escape turns seven characters into one, so the result never outgrows the input.
    out.reserve(text.size());
    qsizetype done = 0;
    while (at >= 0) {
        // An escape is "_x", four hex digits and "_". In "a_x000D_b" it starts at 1, its closing
        // underscore is at 7, and the result is "a", a carriage return and "b".
        if (at + 7 <= text.size() && text[at + 6] == u'_') {
            int code = 0;
            bool hex = true;
            for (int k = 2; k < 6 && hex; ++k) {
                const int h = HexValue(text[at + k]);
                hex = h >= 0;
                code = code * 16 + h;
            }
            if (hex) {
                out += QStringView(text).mid(done, at - done);
                out += QChar(static_cast<char16_t>(code));
                done = at + 7;
                // Searching on after the whole escape keeps its output from being decoded again:
                // "_x005F_x000D_" becomes the literal text "_x000D_".
                at = text.indexOf(QLatin1String("_x"), done);
                continue;
            }
        }
        // Not an escape: done stays where it is, so these characters are copied later with the
        // next stretch. One step on is enough to find the real escape in "_x_x0041_", which gives
        // "_xA".
        at = text.indexOf(QLatin1String("_x"), at + 1);
    }
    out += QStringView(text).mid(done);
    return out;
}

}  // namespace kestrava::workbook
