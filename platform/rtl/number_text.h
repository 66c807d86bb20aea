// Numbers as text by the Pascal run-time rules: FloatToStr and FormatFloat
// for writing, StrToFloat and StrToInt for reading, and Round, which rounds
// halves to the even neighbour.
//
// Separators come from the FormatSettings argument (by default the process
// settings). Readers raise ConvertError with "'%s' is not a valid floating
// point value" or "'%s' is not a valid integer value" naming the input.
// All routines are thread-safe as long as the settings are not replaced.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/rtl/format_settings.h"

namespace kestrava::rtl {

// General format with 15 significant digits: fixed notation for magnitudes
// from 0.00001 below 1E15, else mantissa, "E" and exponent ("1E20",
// "1.5E-6"); trailing zeros dropped; "Nan", "+Inf" and "-Inf".
QString FloatToStr(double value, const FormatSettings& fs = DefaultFormatSettings());

// Formats by a picture of up to three sections separated by ";" (positive,
// negative, zero; an empty or missing section falls back to the first):
// "0" a digit, "#" a digit when there is one, "." the decimal separator,
// "," thousand separators, "E+"/"E-"/"e+"/"e-" followed by "0"s a scientific
// exponent, quoted text copied, anything else copied. Digits are rounded half
// away from zero from the exact binary value. An empty picture, and a value
// of 1E17 or more without an exponent in the picture, give FloatToStr.
QString FormatFloat(const QString& format, double value,
                    const FormatSettings& fs = DefaultFormatSettings());
// A whole number with thousand separators, as the logs and progress counts
// show it: FormatFloat("#,##0", value).
inline QString FormatThousands(double value) {
    return FormatFloat(QStringLiteral("#,##0"), value);
}

// Reads a decimal number with the settings' decimal separator: optional
// spaces or tabs around it, a sign, digits with at most one separator and an
// optional exponent. No thousand separators.
bool TryStrToFloat(const QString& text, double& value,
                   const FormatSettings& fs = DefaultFormatSettings());
double StrToFloat(const QString& text, const FormatSettings& fs = DefaultFormatSettings());

// Strict integers: optional leading spaces or tabs, an optional sign, then
// decimal digits, or hexadecimal digits after "$" or "0x". Nothing may
// follow. Decimal values must fit; hexadecimal ones may use all bits, so
// "$FFFFFFFF" is -1 as a 32-bit value.
bool TryStrToInt(const QString& text, std::int32_t& value);
std::int32_t StrToInt(const QString& text);
bool TryStrToInt64(const QString& text, std::int64_t& value);
std::int64_t StrToInt64(const QString& text);

// Rounds to the nearest integer, halves to the even one (2.5 gives 2, 3.5
// gives 4, -2.5 gives -2). Raises InvalidOpError for values that are not a
// number, infinite or outside the 64-bit range.
std::int64_t Round(double value);

}  // namespace kestrava::rtl
