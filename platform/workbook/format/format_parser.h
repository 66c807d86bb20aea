// The parsed form of a number-format text: its sections, each a list of
// tokens, with the section's condition and kind. Internal to the number
// formatter.
//
// Pure functions and plain data; thread-safe.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace kestrava::workbook {

enum class TokenKind {
    kLiteral,  // text: shown as it is
    kDigit,    // ch: '0', '#' or '?'
    kDecimalPoint,
    kComma,
    kPercent,
    kExponent,  // ch: 'E' or 'e'; plusSign: "E+" rather than "E-"
    kSlash,     // a fraction bar in number sections, the date separator in dates
    kColon,     // the time separator
    kAt,        // the text of a text value
    kGeneral,
    kYear,   // count: letters written
    kMonth,  // m in a date; minute() tells when it stands for minutes
    kDay,
    kHour,
    kMinute,  // m or mm resolved to minutes
    kSecond,
    kElapsedHour,    // [h]
    kElapsedMinute,  // [m]
    kElapsedSecond,  // [s]
    kAmPm,           // text: "AM/PM" or "A/P" as written
    kEra,            // g, gg, ggg of a Japanese-locale section: the emperor's era
    kEraYear,        // e, ee of a Japanese-locale section: the year of the era
};

struct FormatToken {
    TokenKind kind = TokenKind::kLiteral;
    QString text;
    QChar ch;
    int count = 0;
    bool plusSign = false;
};

struct Condition {
    enum class Op { kLess, kLessEqual, kGreater, kGreaterEqual, kEqual, kNotEqual };
    Op op = Op::kEqual;
    double operand = 0;
    bool Holds(double value) const;
};

enum class SectionKind { kNumber, kDate, kText, kGeneral };

struct FormatSection {
    std::vector<FormatToken> tokens;
    std::optional<Condition> condition;
    SectionKind kind = SectionKind::kNumber;
    bool hasAmPm = false;
    // The largest count of "0" after the seconds' decimal point (0 to 3).
    int secondDecimals = 0;
};

struct ParsedFormat {
    std::vector<FormatSection> sections;  // at least one
};

// Splits `format` at ";" outside quotes, escapes and brackets, and reads each
// section. An empty format is one General section.
ParsedFormat ParseNumberFormat(const QString& format);

}  // namespace kestrava::workbook
