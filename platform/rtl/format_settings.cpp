#include "platform/rtl/format_settings.h"

#include <algorithm>
#include <vector>

namespace kestrava::rtl {
namespace {

FormatSettings& Storage() {
    static FormatSettings settings = FormatSettings::FromLocale(QLocale());
    return settings;
}

// Marks such as the right-to-left mark, which some locales put around
// separators; they are no text of their own.
bool IsFormatMark(QChar c) {
    return c.category() == QChar::Other_Format;
}

// The first character of a Qt format that is neither a letter, a space, a
// mark nor a quote: the separator the locale writes between the parts.
QChar SeparatorOf(const QString& qtFormat, QChar fallback) {
    bool quoted = false;
    for (QChar c : qtFormat) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && !c.isLetter() && !c.isSpace() && !IsFormatMark(c)) {
            return c;
        }
    }
    return fallback;
}

// A run of one character of a Qt format.
struct Run {
    QChar c;
    qsizetype count;
};

// The runs of a Qt format outside its quoted text, in order; two quotes
// stand for one and quote nothing.
std::vector<Run> UnquotedRuns(const QString& qt) {
    std::vector<Run> runs;
    bool quoted = false;
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt[i];
        qsizetype count = 1;
        while (i + count < qt.size() && qt[i + count] == c) {
            ++count;
        }
        if (c == u'\'') {
            quoted = quoted != (count % 2 == 1);
        } else if (!quoted) {
            runs.push_back(Run{c, count});
        }
        i += count;
    }
    return runs;
}

struct ShortDate {
    QString format;  // in the letters of FormatDateTime, "/" for the separator
    QChar separator;
};

// The short date format of a locale as StrToDate reads it back: the day,
// month and year in the locale's order, the year always with four digits
// (two would move a date of 1924 to 2024 on the way back), and the locale's
// separator between them, followed by a space where the locale writes one.
// Quoted text, marks and whatever follows the last part are left out. A
// locale whose short date names the month or has no separator (the C
// locale) gets the date format of the C library's C locale, %m/%d/%y, with
// four-digit years.
ShortDate ReadableShortDate(const QString& qt) {
    const ShortDate fallback{QStringLiteral("mm/dd/yyyy"), u'/'};
    const QChar separator = SeparatorOf(qt, QChar());
    if (separator.isNull()) {
        return fallback;
    }
    QString parts[3];
    bool spaced[2] = {false, false};
    int count = 0;
    for (const Run& r : UnquotedRuns(qt)) {
        if (r.c == u'd' || r.c == u'M' || r.c == u'y') {
            if (count == 3 || (r.c != u'y' && r.count > 2)) {
                return fallback;  // a name, or more parts than a date has
            }
            parts[count++] = r.c == u'y' ? QStringLiteral("yyyy") : QString(r.count, r.c.toLower());
        } else if (r.c.isSpace() && count > 0 && count < 3) {
            spaced[count - 1] = true;
        }
    }
    if (count != 3 || parts[0][0] == parts[1][0] || parts[1][0] == parts[2][0] ||
        parts[0][0] == parts[2][0]) {
        return fallback;
    }
    const auto gap = [&](int n) { return spaced[n] ? QStringLiteral("/ ") : QStringLiteral("/"); };
    return ShortDate{parts[0] + gap(0) + parts[1] + gap(1) + parts[2], separator};
}

// A time format of a locale as StrToTime reads it back: hour, minute and
// (when the locale shows them) seconds with the locale's separator, then the
// AM/PM designator for a 12-hour clock. Words, time zones and the place of a
// designator before the hour are left out.
QString ReadableTime(const QString& qt) {
    QString hour;
    QString minute;
    QString second;
    bool twelve = false;
    for (const Run& r : UnquotedRuns(qt)) {
        const qsizetype digits = std::min<qsizetype>(r.count, 2);
        switch (r.c.unicode()) {
            case u'h':
            case u'H':
                hour = QString(digits, u'h');
                break;
            case u'm':
                minute = QString(digits, u'n');
                break;
            case u's':
                second = QString(digits, u's');
                break;
            case u'a':
            case u'A':
            case u'p':
            case u'P':
                twelve = true;
                break;
            default:
                break;
        }
    }
    if (hour.isEmpty())
        hour = QStringLiteral("hh");
    if (minute.isEmpty())
        minute = QStringLiteral("nn");
    QString format = hour + u':' + minute;
    if (!second.isEmpty())
        format += u':' + second;
    if (twelve)
        format += QStringLiteral(" ampm");
    return format;
}

// Translates a Qt date or time format into the letters of FormatDateTime.
// The locale's separator becomes the placeholder ("/" or ":") the settings
// replace again; other literal text is quoted.
QString FromQtFormat(const QString& qt, QChar separator, QChar placeholder) {
    QString out;
    int i = 0;
    const int n = qt.size();
    auto runOf = [&](QChar c) {
        int j = i;
        while (j < n && qt[j] == c) {
            ++j;
        }
        return j - i;
    };
    while (i < n) {
        const QChar c = qt[i];
        if (c == u'\'') {
            // Quoted text; two quotes stand for one.
            QString literal;
            ++i;
            if (i < n && qt[i] == u'\'') {
                literal = QStringLiteral("'");
                ++i;
            } else {
                while (i < n) {
                    if (qt[i] == u'\'') {
                        if (i + 1 < n && qt[i + 1] == u'\'') {
                            literal += u'\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    literal += qt[i++];
                }
            }
            if (!literal.isEmpty()) {
                out += literal.contains(u'"') ? u'\'' + literal + u'\'' : u'"' + literal + u'"';
            }
            continue;
        }
        const int count = runOf(c);
        switch (c.unicode()) {
            case u'd':
            case u'y':
            case u's':
            case u'z':
                out += QString(count, c);
                break;
            case u'M':
                out += QString(count, u'm');
                break;
            case u'h':
            case u'H':
                out += QString(qMin(count, 2), u'h');
                break;
            case u'm':
                out += QString(qMin(count, 2), u'n');
                break;
            case u'A':
            case u'a':
            case u'P':
            case u'p':
                out += QStringLiteral("ampm");
                // Qt writes "AP" or "ap"; both letters are one designator.
                if (i + count < n && (qt[i + count] == u'P' || qt[i + count] == u'p')) {
                    ++i;
                }
                break;
            case u't':
                // Time-zone names have no Pascal letter.
                break;
            default:
                if (c == separator) {
                    out += QString(count, placeholder);
                } else if (c.isLetter() || c == u'/' || c == u':') {
                    out += u'"' + QString(count, c) + u'"';
                } else {
                    out += QString(count, c);
                }
        }
        i += count;
    }
    return out.trimmed();
}

}  // namespace

FormatSettings FormatSettings::Invariant() {
    return FormatSettings{};
}

FormatSettings FormatSettings::FromLocale(const QLocale& locale) {
    FormatSettings s;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (!decimal.isEmpty()) {
        s.decimalSeparator = decimal[0];
    }
    if (!group.isEmpty()) {
        s.thousandSeparator = group[0];
    }
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    const ShortDate readable = ReadableShortDate(shortDate);
    s.dateSeparator = readable.separator;
    s.timeSeparator = SeparatorOf(shortTime, u':');
    s.shortDateFormat = readable.format;
    s.longDateFormat = FromQtFormat(longDate, s.dateSeparator, u'/');
    s.shortTimeFormat = ReadableTime(shortTime);
    s.longTimeFormat = ReadableTime(longTime);
    s.timeAMString = locale.amText();
    s.timePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.longMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday as 1
        s.shortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.longDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

const FormatSettings& DefaultFormatSettings() {
    return Storage();
}

ScopedDefaultFormatSettings::ScopedDefaultFormatSettings(const FormatSettings& settings)
    : previous_(Storage()) {
    Storage() = settings;
}

ScopedDefaultFormatSettings::~ScopedDefaultFormatSettings() {
    Storage() = previous_;
}

}  // namespace kestrava::rtl
