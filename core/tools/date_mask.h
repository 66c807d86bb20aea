// Reading a date or time text under a mask of the letters Y (year), M
// (month, digits or the start of a month name), D (day), H (hour), N
// (minute), S (second), F (fraction of a second) and T (AM/PM marker).
// Upper-case letters only; every other mask character must appear in the
// value as it is (a colon outside quotes stands for the time separator; any
// white space matches any white space, and the "T" between the date and the
// time of an ISO value). A letter that is not doubled reads one or two
// digits, each letter of a doubled group exactly one; the last F of a group
// reads every digit that follows, so a fraction is read to its precision:
// it is kept in milliseconds, rounded at the fourth digit (a carry moves
// the second and the parts above it). An M after the hour has digits reads
// minutes, as in "HH:MM".
//
// Running out of value or mask is no failure: unread parts stay 0. A
// mismatch is tolerated when month and day, or hour and minute, were both
// read, and within each pair both or neither were read; the parts read so far
// are then the result, as on success. Any other mismatch, and a year outside
// 1 to 9999, raise rtl::ConvertError "'%s' is not a valid date and/or time
// (format: %s)" with the upper-cased value and the mask.
//
// On a result the month name becomes its number (13 when no name starts with
// the letters), the AM/PM marker moves the hour, a missing year becomes the
// current one and a year written with one or two digits falls into the 100
// years starting 50 years before the current one (a year of more digits
// stays as written: "0099" is the year 99). No range checks: day 45 stays
// 45.
//
// The field form is strict, as a value to be stored must be: see
// StrToFieldTimeStamp.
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
// The value must match the mask entirely: no mismatch is tolerated, nothing
// but blanks may follow, and a value shorter than the mask must end with a
// whole part ("31/12/2015" under "DD/MM/YYYY HH:NN", not "31/12/20"). Its
// time must exist (hour to 23, minute and second to 59) and, for a date
// column (field.ValFieldType) or where a month or day was given, its date
// must be a day of the calendar. Else it raises the error above, and
// TimeStampValue stays zero.
void StrToFieldTimeStamp(QString& value, TZUBFieldDef& field,
                         const DateMaskLocale& locale = DefaultDateMaskLocale());

}  // namespace kestrava
