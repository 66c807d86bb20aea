// What the QVD and QVX classes share: reading elements of their XML table
// headers (entities decoded), writing them (entities encoded), and the texts
// of numbers and dates in their rows.
//
// Thread-safe: pure functions of their arguments and the format settings.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "platform/rtl/date_time.h"

namespace kestrava::formats {

// The number-format types of a field's header, in the order of their codes.
inline constexpr std::array<const char*, 10> kAttrTypeTexts = {
    "UNKNOWN", "ASCII", "INTEGER", "REAL", "FIX", "MONEY", "DATE", "TIME", "TIMESTAMP", "INTERVAL"};

// The text of the first element `tag` (see GetXMLTagValue), entities decoded.
QString HeaderText(const QString& header, const QString& tag);
// A date-time by the mask "YYYY-MM-DD HH:NN:SS", or nothing when the element
// is missing or does not fit.
std::optional<rtl::TDateTime> HeaderDateTime(const QString& header, const QString& tag);
// The header's parts cut at every closing tag `closeTag` (any case), each
// without its opening tag `openTag`; the text after the last one is dropped.
QStringList CutAtClosingTags(const QString& text, const QString& openTag, const QString& closeTag);

// "<tag>" + value with entities encoded + "</tag>".
QString HeaderElement(const QString& tag, const QString& value);
// "YYYY-MM-DD HH:NN:SS" of a date-time.
QString HeaderDateTimeText(rtl::TDateTime value);

// The float text of the rows (15 significant digits, the locale's decimal
// separator).
QString FloatText(double value);
// "YYYY-MM-DD HH:NN:SS.ZZZ" of a day count from 1899-12-30 (colons the
// locale's time separator); the float text for a value outside the dates.
QString DateText(double value);

}  // namespace kestrava::formats
