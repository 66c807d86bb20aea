// Small readers of the texts that package parts hold: numbers in XML's
// invariant form and the _xHHHH_ escapes of spreadsheet strings.
//
// Pure functions; thread-safe.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace kestrava::workbook {

inline QString Utf8Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Utf8Text into `out`, whose buffer is reused for a well-formed text when
// it is not shared.
void Utf8TextInto(std::string_view text, QString& out);

// A decimal integer, optionally signed, with spaces around it.
std::optional<long long> ParseXmlInteger(std::string_view text);

// A number as XML schema writes doubles ("1.5", "-2E-3", "INF" is refused).
std::optional<double> ParseXmlDouble(std::string_view text);

// "1" and "true" are true, "0" and "false" false.
std::optional<bool> ParseXmlBoolean(std::string_view text);

// Replaces every "_xHHHH_" by the UTF-16 unit it codes ("_x000D_" is a
// carriage return, "_x005F_" the underscore that keeps a literal "_x" text).
QString DecodeSpreadsheetEscapes(const QString& text);

}  // namespace kestrava::workbook
