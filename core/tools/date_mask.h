// Reading a date or time text under a mask of the letters Y (year), M
// (month, digits or the start of a month name), D (day), H (hour), N
// (minute), S (second), F (fraction, kept as read) and T (AM/PM marker).
// Upper-case letters only; every other mask character must appear in the
// value as it is (a colon outside quotes stands for the time separator; any
// white space matches any white space). A letter that is not doubled reads
// one or two digits, each letter of a doubled group exactly one. An M after
// the hour has digits reads minutes, as in "HH:MM".
//
// Running out of value or mask is no failure: unread parts stay 0. A
// mismatch is tolerated when month and day, or hour and minute, were both
// read, and within each pair both or neither were read; the parts read so far
// are then the result, as on success. Any other mismatch raises
// rtl::ConvertError "'%s' is not a valid date and/or time (format: %s)" with
// the upper-cased value and the mask.
//
// On a result the month name becomes its number (13 when no name starts with
// the letters), the AM/PM marker moves the hour, a missing year becomes the
// current one and a year below 100 falls into the 100 years starting 50
// years before the current one. No range checks: day 45 stays 45.
//
// Pure functions of their arguments; thread-safe.
#pragma once

#include <QChar>
#include <QString>
#include <array>

#include "core/date_parts.h"
#include "core/field_defs.h"
#include "platform/rtl/format_settings.h"

namespace kestrava {

// The locale values the reading uses.
struct DateMaskLocale {
    std::array<QString, 12> upperLongMonthNames;
    QString am;
    QString pm;
    QChar timeSeparator;
    int currentYear = 0;

    static DateMaskLocale FromSettings(const rtl::FormatSettings& fs, int currentYear);
};

// Taken once, on first use, from UserLocale() and CurrentYear().
const DateMaskLocale& DefaultDateMaskLocale();

// Fills `items` with the parts read (also when it raises).
void ReadDateMask(const QString& value, const QString& mask, DItems& items,
                  const DateMaskLocale& locale = DefaultDateMaskLocale());

// The time stamp of the parts of a result of ReadDateMask.
TSQLTimeStamp DateItemsToTimeStamp(const DItems& items);

void StrToSQLTimeStampFmt(const QString& value, const QString& mask, TSQLTimeStamp& result,
                          const DateMaskLocale& locale = DefaultDateMaskLocale());

// The mask is the field's Format, the parts go to its Items and the result to
// its TimeStampValue; `value` becomes its upper-case form (letters a to z).
void StrToFieldTimeStamp(QString& value, TZUBFieldDef& field,
                         const DateMaskLocale& locale = DefaultDateMaskLocale());

}  // namespace kestrava
