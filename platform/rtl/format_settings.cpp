#include "platform/rtl/format_settings.h"

namespace kestrava::rtl {
namespace {

FormatSettings& Storage() {
    static FormatSettings settings = FormatSettings::FromLocale(QLocale());
    return settings;
}

// The first character of a Qt format that is neither a letter, a space nor a
// quote: the separator the locale writes between the parts.
QChar SeparatorOf(const QString& qtFormat, QChar fallback) {
    bool quoted = false;
    for (QChar c : qtFormat) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && !c.isLetter() && !c.isSpace()) {
            return c;
        }
    }
    return fallback;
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
    s.dateSeparator = SeparatorOf(shortDate, u'/');
    s.timeSeparator = SeparatorOf(shortTime, u':');
    s.shortDateFormat = FromQtFormat(shortDate, s.dateSeparator, u'/');
    s.longDateFormat = FromQtFormat(longDate, s.dateSeparator, u'/');
    s.shortTimeFormat = FromQtFormat(shortTime, s.timeSeparator, u':');
    s.longTimeFormat = FromQtFormat(longTime, s.timeSeparator, u':');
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

void SetDefaultFormatSettings(const FormatSettings& settings) {
    Storage() = settings;
}

ScopedDefaultFormatSettings::ScopedDefaultFormatSettings(const FormatSettings& settings)
    : previous_(Storage()) {
    Storage() = settings;
}

ScopedDefaultFormatSettings::~ScopedDefaultFormatSettings() {
    Storage() = previous_;
}

}  // namespace kestrava::rtl
