#include "platform/workbook/xlsx/xlsx_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kestrava::workbook {
namespace {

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

// A plain "-ddd.ddd" whose digits fit 2^53 and whose fraction has at most 22
// digits: the quotient of two exact doubles, which the division rounds as
// the full conversion does. Nothing for every other text.
std::optional<double> PlainDecimal(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;  // digits after the point, once it is met
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
        if (d < 10) {
            if (++digits > 18) {
                return std::nullopt;
            }
            mantissa = mantissa * 10 + d;
            fraction += fraction >= 0;
        } else if (*p == '.' && fraction < 0 && digits > 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || fraction == 0 || fraction > 22 || mantissa > (std::uint64_t{1} << 53)) {
        return std::nullopt;
    }
    double value = static_cast<double>(mantissa);
    if (fraction > 0) {
        value /= kExactPowers[fraction];
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<long long> ParseXmlInteger(std::string_view text) {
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
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseXmlBoolean(std::string_view text) {
    text = Trimmed(text);
    if (text == "1" || text == "true") {
        return true;
    }
    if (text == "0" || text == "false") {
        return false;
    }
    return std::nullopt;
}

void Utf8TextInto(std::string_view text, QString& out) {
    unsigned char all = 0;
    for (const char c : text) {
        all |= static_cast<unsigned char>(c);
    }
    if (all >= 0x80 || !out.isDetached()) {
        out = Utf8Text(text);
        return;
    }
    out.resize(static_cast<qsizetype>(text.size()));
    auto* chars = reinterpret_cast<char16_t*>(out.data());
    for (size_t k = 0; k < text.size(); ++k) {
        chars[k] = static_cast<unsigned char>(text[k]);
    }
}

QString DecodeSpreadsheetEscapes(const QString& text) {
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    while (at >= 0) {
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
                at = text.indexOf(QLatin1String("_x"), done);
                continue;
            }
        }
        at = text.indexOf(QLatin1String("_x"), at + 1);
    }
    out += QStringView(text).mid(done);
    return out;
}

}  // namespace kestrava::workbook
