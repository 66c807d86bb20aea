// Dates and times as text by the Pascal run-time rules.
//
// FormatDateTime letters (any case; a run of the same letter is one
// specifier): d dd day, ddd dddd short and long day name, ddddd dddddd short
// and long date format; m mm month, mmm mmmm short and long month name (m and
// mm right after an hour, with no space or other specifier between, are
// minutes); yy two-digit year, yyyy four-digit year; h hh hour; n nn minute;
// s ss second; z milliseconds, zzz three digits; t tt short and long time
// format; c short date, then a space and the long time unless the time is
// 00:00:00.000; am/pm and a/p write the marker in the case given and switch
// every hour of the format to a 12-hour clock, ampm writes the settings'
// designators; "/" and ":" write the settings' separators; text in single or
// double quotes is copied; every other character is copied. An empty format
// is "c".
//
// Readers raise ConvertError with "'%s' is not a valid date", "'%s' is not a
// valid time" or "'%s' is not a valid date and time". Thread-safe as long as
// the settings are not replaced.
#pragma once

#include <QString>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace kestrava::rtl {

QString FormatDateTime(const QString& format, TDateTime value,
                       const FormatSettings& fs = DefaultFormatSettings());

// "c", the short date format and the long time format.
QString DateTimeToStr(TDateTime value, const FormatSettings& fs = DefaultFormatSettings());
QString DateToStr(TDateTime value, const FormatSettings& fs = DefaultFormatSettings());
QString TimeToStr(TDateTime value, const FormatSettings& fs = DefaultFormatSettings());
// The short date format, a space and the long time format, the time also
// at midnight: how the job log and the progress pages show a moment.
QString DateAndTimeToStr(TDateTime value, const FormatSettings& fs = DefaultFormatSettings());

// Reads a date in the order of the short date format (day, month and year in
// whichever order its letters come first), numbers separated by the date
// separator; two numbers take the current year; a year of one or two digits
// falls into the century window of the settings. A time is an hour with an
// optional minute, second (after the time separator) and milliseconds (after
// "." or the decimal separator), optionally followed by the AM or PM
// designator (or "AM", "PM", "A", "P"; an hour of 1 to 12 then). Spaces
// around the parts are allowed. StrToDateTime takes a date, a date followed
// by a time, or a time alone.
bool TryStrToDate(const QString& text, TDateTime& value,
                  const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToTime(const QString& text, TDateTime& value,
                  const FormatSettings& fs = DefaultFormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& value,
                      const FormatSettings& fs = DefaultFormatSettings());
TDateTime StrToDate(const QString& text, const FormatSettings& fs = DefaultFormatSettings());
TDateTime StrToTime(const QString& text, const FormatSettings& fs = DefaultFormatSettings());
TDateTime StrToDateTime(const QString& text, const FormatSettings& fs = DefaultFormatSettings());

}  // namespace kestrava::rtl
