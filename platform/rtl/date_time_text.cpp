/*
 * Writes dates and times as text from a format string and reads them back from user text. For
 * output, Writer decodes the value once and walks the format, calling itself for formats named in
 * the settings. For input, Scanner keeps a position that ScanDate and ScanTime move forward, and
 * the Try functions accept a result only when the whole text is used up. The StrTo functions wrap
 * the Try ones and raise ConvertError on false. The separators, names and century window come from
 * the FormatSettings passed in, which Writer holds by reference for the length of a call.
 */
#include "platform/rtl/date_time_text.h"

#include <cmath>

#include "platform/rtl/exception.h"
#include "platform/rtl/messages.h"

namespace kestrava::rtl {
namespace {

// Formats nested through c, ddddd, dddddd, t and tt stop at this depth, so
// a settings format that names itself cannot loop.
constexpr int kMaxNesting = 3;

bool StartsWithNoCase(const QString& s, qsizetype i, QLatin1StringView word) {
    return QStringView(s).mid(i).startsWith(word, Qt::CaseInsensitive);
}

QString Padded(int value, int width) {
    return QString::number(value).rightJustified(width, u'0');
}

// Builds the output for one value. The parts are decoded once, so nested formats all work on the
// same rounded date and time.
class Writer {
  public:
    Writer(TDateTime value, const FormatSettings& fs)
        : fs_(fs), date_(DecodeDate(value)), time_(DecodeTime(value)), value_(value) {}

    // Appends the text for format to out_. The 12-hour switch and afterHour are local to each
    // call, so a marker or an hour in a nested format has no effect on the format that names it,
    // nor the other way round.
    void Write(const QString& format, int depth) {
        // Depths 0, 1 and 2 write; a format nested deeper adds nothing.
        if (depth >= kMaxNesting) {
            return;
        }
        const bool twelveHour = HasMarker(format);
        // Tells minutes from months for m and mm. In "hh:mm" the hour sets it and ":" leaves it
        // alone, so mm is the minute; a space, another specifier or an AM/PM marker clears it.
        bool afterHour = false;
        const qsizetype n = format.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = format[i];
            const QChar lower = c.toLower();
            if (c == u'"' || c == u'\'') {
                qsizetype j = i + 1;
                while (j < n && format[j] != c) {
                    ++j;
                }
                out_ += format.mid(i + 1, j - i - 1);
                // Without a closing quote, the rest of the format is copied as text.
                i = j < n ? j + 1 : j;
                continue;
            }
            // Handled before runs are counted, because these markers mix letters. An "a" that
            // starts no marker is copied.
            if (lower == u'a') {
                if (StartsWithNoCase(format, i, QLatin1StringView("am/pm"))) {
                    // Takes the halves from the format itself, which keeps their case: "AM/pm"
                    // writes "AM" or "pm".
                    out_ += time_.hour < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
                    i += 5;
                    afterHour = false;
                } else if (StartsWithNoCase(format, i, QLatin1StringView("a/p"))) {
                    out_ += time_.hour < 12 ? format.mid(i, 1) : format.mid(i + 2, 1);
                    i += 3;
                    afterHour = false;
                } else if (StartsWithNoCase(format, i, QLatin1StringView("ampm"))) {
                    out_ += time_.hour < 12 ? fs_.timeAMString : fs_.timePMString;
                    i += 4;
                    afterHour = false;
                } else {
                    out_ += c;
                    ++i;
                }
                continue;
            }
            // A run ignores case, so "Mm" counts as two. For a character that is no specifier the
            // run is dropped and one character is copied.
            qsizetype j = i + 1;
            while (j < n && format[j].toLower() == lower) {
                ++j;
            }
            const int count = static_cast<int>(j - i);
            bool specifier = true;
            switch (lower.unicode()) {
                case u'c':
                    Write(fs_.shortDateFormat, depth + 1);
                    // Uses the rounded parts, so a time that rounds to midnight is left out too.
                    if (time_ != TimeParts{}) {
                        out_ += u' ';
                        Write(fs_.longTimeFormat, depth + 1);
                    }
                    break;
                case u'd':
                    WriteDay(count, depth);
                    break;
                case u'y':
                    out_ += count <= 2 ? Padded(date_.year % 100, 2) : Padded(date_.year, 4);
                    break;
                case u'm':
                    if (afterHour && count <= 2) {
                        out_ += Padded(time_.minute, count);
                    } else {
                        WriteMonth(count);
                    }
                    break;
                case u'h': {
                    int hour = time_.hour;
                    // 0 becomes 12, 13 becomes 1, and 12 stays 12.
                    if (twelveHour) {
                        hour %= 12;
                        if (hour == 0) {
                            hour = 12;
                        }
                    }
                    out_ += Padded(hour, std::min(count, 2));
                    break;
                }
                case u'n':
                    out_ += Padded(time_.minute, std::min(count, 2));
                    break;
                case u's':
                    out_ += Padded(time_.second, std::min(count, 2));
                    break;
                case u'z':
                    // One z writes the number without padding, two or more write three digits: 9
                    // ms gives "9" or "009".
                    out_ += Padded(time_.millisecond, count == 1 ? 1 : 3);
                    break;
                case u't':
                    Write(count == 1 ? fs_.shortTimeFormat : fs_.longTimeFormat, depth + 1);
                    break;
                default:
                    specifier = false;
            }
            if (specifier) {
                afterHour = lower == u'h';
                i = j;
                continue;
            }
            if (c == u'/') {
                out_ += fs_.dateSeparator;
            } else if (c == u':') {
                out_ += fs_.timeSeparator;
            } else {
                out_ += c;
            }
            if (c == u' ') {
                afterHour = false;
            }
            ++i;
        }
    }

    const QString& result() const { return out_; }

  private:
    // Whether the format holds a 12-hour marker outside quoted text.
    static bool HasMarker(const QString& format) {
        // A null character means outside quotes; inside, the other kind of quote is plain text.
        QChar quote;
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format[i];
            if (!quote.isNull()) {
                if (c == quote) {
                    quote = QChar();
                }
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (StartsWithNoCase(format, i, QLatin1StringView("am/pm")) ||
                       StartsWithNoCase(format, i, QLatin1StringView("a/p")) ||
                       StartsWithNoCase(format, i, QLatin1StringView("ampm"))) {
                return true;
            }
        }
        return false;
    }

    // DayOfWeek gives 0 for a value outside the range; the name is then left empty, as the index
    // would be -1.
    void WriteDay(int count, int depth) {
        const int weekday = DayOfWeek(value_);
        switch (count) {
            case 1:
            case 2:
                out_ += Padded(date_.day, count);
                break;
            case 3:
                out_ += weekday > 0 ? fs_.shortDayNames[weekday - 1] : QString();
                break;
            case 4:
                out_ += weekday > 0 ? fs_.longDayNames[weekday - 1] : QString();
                break;
            case 5:
                Write(fs_.shortDateFormat, depth + 1);
                break;
            default:
                Write(fs_.longDateFormat, depth + 1);
        }
    }

    // A date that did not decode has month 0: the number is written as zeros, the name not at all.
    void WriteMonth(int count) {
        if (count <= 2) {
            out_ += Padded(date_.month, count);
        } else if (date_.month >= 1 && date_.month <= 12) {
            out_ += count == 3 ? fs_.shortMonthNames[date_.month - 1]
                               : fs_.longMonthNames[date_.month - 1];
        }
    }

    const FormatSettings& fs_;
    const DateParts date_;
    const TimeParts time_;
    // Kept beside the parts because DayOfWeek works on the value itself.
    const TDateTime value_;
    QString out_;
};

// A cursor over the text being read.
class Scanner {
  public:
    explicit Scanner(const QString& text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_].isSpace()) {
            ++pos_;
        }
    }

    bool AtEnd() const { return pos_ >= text_.size(); }

    // Up to nine digits; `digits` gets how many were read.
    bool Number(int& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        // Nine digits always fit an int. A tenth stays in the text, where the caller finds it
        // instead of a separator or the end.
        while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9' && digits < 9) {
            value = value * 10 + (text_[pos_].unicode() - u'0');
            ++digits;
            ++pos_;
        }
        return digits > 0;
    }

    bool Char(QChar c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool Word(const QString& word) {
        SkipBlanks();
        // An empty word would match everywhere, so an empty designator in the settings counts as
        // absent. Only the start is compared, so longer words have to be tried before their own
        // prefixes.
        if (!word.isEmpty() && QStringView(text_).mid(pos_).startsWith(word, Qt::CaseInsensitive)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    qsizetype pos() const { return pos_; }
    void setPos(qsizetype p) { pos_ = p; }

  private:
    const QString& text_;
    qsizetype pos_ = 0;
};

enum class DateOrder { kMDY, kDMY, kYMD };

// The first d, m or y decides: "yyyy-MM-dd" gives kYMD. A format with none of them falls back to
// month first.
DateOrder OrderOf(const QString& shortDateFormat) {
    for (QChar c : shortDateFormat) {
        switch (c.toLower().unicode()) {
            case u'd':
                return DateOrder::kDMY;
            case u'm':
                return DateOrder::kMDY;
            case u'y':
                return DateOrder::kYMD;
            default:
                break;
        }
    }
    return DateOrder::kMDY;
}

// Moves a year of one or two digits into the hundred years that start at base. With the current
// year 2020 and a window of 50, base is 1970: 75 becomes 1975, while 30 becomes 1930 and then
// 2030. A window of 0 or less skips the second step, leaving the century of base.
int ExpandYear(int year, int digits, const FormatSettings& fs) {
    if (digits > 2) {
        return year;
    }
    const int current = DecodeDate(Now()).year;
    const int base = current - fs.twoDigitYearCenturyWindow;
    year += base / 100 * 100;
    if (fs.twoDigitYearCenturyWindow > 0 && year < base) {
        year += 100;
    }
    return year;
}

// Reads two or three numbers with the date separator between them. The scanner may have moved even
// when this returns false, so a caller that wants to try something else has to start again.
bool ScanDate(Scanner& s, const FormatSettings& fs, TDateTime& result) {
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!s.Number(n1, l1) || !s.Char(fs.dateSeparator) || !s.Number(n2, l2)) {
        return false;
    }
    // If no third number follows, the scanner goes back here. In "12/25/" the last separator is
    // then still unread, and the caller rejects the text.
    const qsizetype afterTwo = s.pos();
    const bool three = s.Char(fs.dateSeparator) && s.Number(n3, l3);
    if (!three) {
        s.setPos(afterTwo);
    }
    int year = 0, month = 0, day = 0, yearDigits = 4;
    const DateOrder order = OrderOf(fs.shortDateFormat);
    if (!three) {
        year = DecodeDate(Now()).year;
        // Without a year, the year-first order reads as month and day, like the month-first one.
        if (order == DateOrder::kDMY) {
            day = n1;
            month = n2;
        } else {
            month = n1;
            day = n2;
        }
    } else {
        switch (order) {
            case DateOrder::kMDY:
                month = n1, day = n2, year = n3, yearDigits = l3;
                break;
            case DateOrder::kDMY:
                day = n1, month = n2, year = n3, yearDigits = l3;
                break;
            case DateOrder::kYMD:
                year = n1, month = n2, day = n3, yearDigits = l1;
                break;
        }
        year = ExpandYear(year, yearDigits, fs);
    }
    // Ranges are checked here, so 31 February fails like a missing number does.
    return TryEncodeDate(year, month, day, result);
}

// Only the hour is required: "7" is 07:00. A separator commits to the next part, so "7:" fails.
bool ScanTime(Scanner& s, const FormatSettings& fs, TDateTime& result) {
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    if (!s.Number(hour, digits)) {
        return false;
    }
    if (s.Char(fs.timeSeparator)) {
        if (!s.Number(minute, digits)) {
            return false;
        }
        if (s.Char(fs.timeSeparator)) {
            if (!s.Number(second, digits)) {
                return false;
            }
            if (s.Char(u'.') || s.Char(fs.decimalSeparator)) {
                // The digit count keeps leading zeros apart: "5" is 500 ms, "05" is 50 ms and
                // "005" is 5 ms. More than three digits are refused.
                if (!s.Number(msec, digits) || digits > 3) {
                    return false;
                }
                // Fewer digits are tenths or hundredths.
                msec *= digits == 1 ? 100 : digits == 2 ? 10 : 1;
            }
        }
    }
    // The locale's own designators first: "A" alone would take the start of
    // a PM designator such as "akasuba" for AM.
    int base = -1;
    if (s.Word(fs.timeAMString)) {
        base = 0;
    } else if (s.Word(fs.timePMString)) {
        base = 12;
    } else if (s.Word(QStringLiteral("AM")) || s.Word(QStringLiteral("A"))) {
        base = 0;
    } else if (s.Word(QStringLiteral("PM")) || s.Word(QStringLiteral("P"))) {
        base = 12;
    }
    if (base >= 0) {
        if (hour == 0 || hour > 12) {
            return false;
        }
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        hour = hour % 12 + base;
    }
    return TryEncodeTime(hour, minute, second, msec, result);
}

// Never returns, so the StrTo functions reach their own return only with a value that was read.
[[noreturn]] void Fail(const char* message, const QString& text) {
    throw ConvertError(QString::fromLatin1(message).arg(text));
}

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value, const FormatSettings& fs) {
    Writer w(value, fs);
    // Only the outermost format is replaced when empty; an empty nested one writes nothing.
    w.Write(format.isEmpty() ? QStringLiteral("c") : format, 0);
    return w.result();
}

QString DateTimeToStr(TDateTime value, const FormatSettings& fs) {
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

QString DateToStr(TDateTime value, const FormatSettings& fs) {
    return FormatDateTime(fs.shortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const FormatSettings& fs) {
    return FormatDateTime(fs.longTimeFormat, value, fs);
}

// Both formats are joined into one before writing, so an AM/PM marker in either part applies to
// all hours written directly in them.
QString DateAndTimeToStr(TDateTime value, const FormatSettings& fs) {
    return FormatDateTime(fs.shortDateFormat + u' ' + fs.longTimeFormat, value, fs);
}

// Leaves value unchanged on false. Text after the date, even a valid time, makes it fail.
bool TryStrToDate(const QString& text, TDateTime& value, const FormatSettings& fs) {
    Scanner s(text);
    TDateTime d = 0;
    if (!ScanDate(s, fs, d)) {
        return false;
    }
    s.SkipBlanks();
    if (!s.AtEnd()) {
        return false;
    }
    value = d;
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value, const FormatSettings& fs) {
    Scanner s(text);
    TDateTime t = 0;
    if (!ScanTime(s, fs, t)) {
        return false;
    }
    s.SkipBlanks();
    if (!s.AtEnd()) {
        return false;
    }
    value = t;
    return true;
}

// Tries a date first. "12:30" fails in ScanDate when ":" is not the date separator, and the whole
// text is then read again as a time. Once a date has been read there is no such second try: what
// follows must be a complete time or nothing, and nothing means midnight.
bool TryStrToDateTime(const QString& text, TDateTime& value, const FormatSettings& fs) {
    Scanner s(text);
    TDateTime d = 0;
    if (!ScanDate(s, fs, d)) {
        return TryStrToTime(text, value, fs);
    }
    s.SkipBlanks();
    TDateTime t = 0;
    if (!s.AtEnd()) {
        if (!ScanTime(s, fs, t)) {
            return false;
        }
        s.SkipBlanks();
        if (!s.AtEnd()) {
            return false;
        }
    }
    // Before 1899-12-30 the time is subtracted, as in EncodeDateTime: day -1 at 06:00 is -1.25.
    value = d < 0 ? d - t : d + t;
    return true;
}

TDateTime StrToDate(const QString& text, const FormatSettings& fs) {
    TDateTime v = 0;
    if (!TryStrToDate(text, v, fs)) {
        Fail(messages::kInvalidDate, text);
    }
    return v;
}

TDateTime StrToTime(const QString& text, const FormatSettings& fs) {
    TDateTime v = 0;
    if (!TryStrToTime(text, v, fs)) {
        Fail(messages::kInvalidTime, text);
    }
    return v;
}

// The error names the whole text, whichever part of it could not be read.
TDateTime StrToDateTime(const QString& text, const FormatSettings& fs) {
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, fs)) {
        Fail(messages::kInvalidDateTime, text);
    }
    return v;
}

}  // namespace kestrava::rtl
