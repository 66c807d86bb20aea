// Cell values as text: the number-format codes of spreadsheets applied as the
// spreadsheet application shows them, and the plain texts of values.
//
// Formats have up to four sections separated by ";" (positive, negative,
// zero, text; or sections chosen by conditions such as "[>=100]"); colours
// are ignored. Number sections know "0", "#" and "?" digits, the decimal
// point, thousands commas and scaling commas, "%", "E+"/"E-" exponents and
// fractions ("# ?/?", "?/8"); date and time sections know y, m, d, h, s,
// [h] [m] [s], fractions of seconds, AM/PM or A/P, and in a Japanese-locale
// section ("[$-411]") the emperor's era (g, gg, ggg) and its year (e, ee).
// A negative date or duration (a 1904 book has them) shows as "-" and its
// size. Literals come quoted,
// after "\", or as themselves; "_x" is one space and "*x" fills nothing.
// "General" is FloatToStr's text. The separators, the AM/PM designators and
// the month and day names come from the FormatSettings.
//
// Thread-safe: parsed formats are cached per thread.
#pragma once

#include <QString>
#include <memory>

#include "platform/rtl/format_settings.h"
#include "platform/workbook/cell_value.h"

namespace kestrava::workbook {

// The text of built-in number format `id`, which files use without storing
// it: 0 to 22 and 37 to 49 as the application shows them in en-US, with the
// date order of `fs` for 14 and 22; "General" for every other id.
QString BuiltInNumberFormat(int id, const rtl::FormatSettings& fs);

// True when the format's first section shows a date or a time.
bool IsDateFormat(const QString& format);

// `value` as the spreadsheet application shows it with number format
// `format` (empty meaning General). Booleans give BooleanText, errors their
// text, empty values the empty text; a text meets the format's text section
// (the fourth, or a single section with "@") or is shown as it is.
QString FormatCellValue(const CellValue& value, const QString& format,
                        const rtl::FormatSettings& fs = rtl::DefaultFormatSettings());

struct ParsedFormat;

// One number format read once, for the many cells that share it: Text is
// FormatCellValue with the format's text, without finding the format again.
// Copies share the parsed format; safe to use from several threads.
class CellFormat {
  public:
    explicit CellFormat(const QString& format);
    QString Text(const CellValue& value,
                 const rtl::FormatSettings& fs = rtl::DefaultFormatSettings()) const;

    // Text's result into `out`, whose buffer is reused when it is not
    // shared: the common formats (General, numbers with fixed decimals,
    // thousands, percent and literals around them, dates and times) are
    // written straight into it, the others through Text.
    void WriteText(const CellValue& value, QString& out,
                   const rtl::FormatSettings& fs = rtl::DefaultFormatSettings()) const;

    // The shapes WriteText writes itself, found once per format.
    enum class Shape { kOther, kGeneral, kFixed, kDate };
    Shape shape() const { return shape_; }

  private:
    // Where a fixed section's parts lie in its tokens: literals up to
    // `wholeBegin`, whole-part placeholders ("#" before "0") and grouping
    // commas up to `wholeEnd`, then the point and "0" digits when `point`,
    // then literals and percent signs.
    struct Fixed {
        int wholeBegin = 0;
        int wholeEnd = 0;
        int zeros = 0;  // "0" placeholders of the whole part
        bool grouping = false;
        bool point = false;
        int decimals = 0;
        int percents = 0;
    };
    bool FixedSection(int section, Fixed& fixed) const;
    void WriteFixed(const Fixed& f, int section, double value, QString& out,
                    const rtl::FormatSettings& fs) const;

    std::shared_ptr<const ParsedFormat> parsed_;
    Shape shape_ = Shape::kOther;
    // For kFixed: the positive (and zero) section and the negative one,
    // which is the same for a format of one section.
    Fixed fixed_[2];
};

// The unformatted text of a value: FloatToStr of a number, DateTimeToStr of
// a date-time, a text as it is, BooleanText, an error's text, and the empty
// text for an empty value.
QString PlainCellText(const CellValue& value,
                      const rtl::FormatSettings& fs = rtl::DefaultFormatSettings());

}  // namespace kestrava::workbook
