#include "core/tools/date_mask.h"

#include <algorithm>

#include "core/tools/system.h"
#include "core/tools/tool_messages.h"
#include "platform/rtl/exception.h"

namespace kestrava {
namespace {

constexpr char16_t kLetters[] = u"YMDHNSFT";
constexpr int kWindow = 50;

int PartOf(QChar c) {
    for (int i = 0; i < 8; ++i) {
        if (c == QChar(kLetters[i])) {
            return i;
        }
    }
    return -1;
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Every white-space or separator character compares as a plain space.
QChar Normalised(QChar c) {
    return c.isSpace() ? QChar(u' ') : c;
}

QString UpperAscii(const QString& s) {
    // Most values (dates in digits) have no letter: they are shared, not
    // copied.
    const auto lower = [](QChar c) { return c >= u'a' && c <= u'z'; };
    if (std::none_of(s.cbegin(), s.cend(), lower)) {
        return s;
    }
    QString out = s;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - (u'a' - u'A'));
        }
    }
    return out;
}

// Adds a digit to a part; false when the part would not fit its 16 bits.
bool AddDigit(TDTItem& item, QChar digit) {
    const unsigned v = item.value * 10u + (digit.unicode() - u'0');
    if (v > 0xFFFF) {
        return false;
    }
    item.value = static_cast<std::uint16_t>(v);
    ++item.digits;
    item.parsed = true;
    return true;
}

enum class WalkEnd { kDone, kMismatch, kOverflow };

// Walks the mask over the value.
WalkEnd Walk(const QString& value, const QString& mask, DItems& items,
             const DateMaskLocale& locale) {
    qsizetype v = 0;
    while (v < value.size() && value[v] == u' ') {
        ++v;
    }
    bool singleQuoted = false;
    bool doubleQuoted = false;
    for (qsizetype m = 0; m < mask.size() && v < value.size(); ++m) {
        const QChar c = mask[m];
        if (c == u'\'' && !doubleQuoted) {
            singleQuoted = !singleQuoted;
            continue;
        }
        if (c == u'"' && !singleQuoted) {
            doubleQuoted = !doubleQuoted;
            continue;
        }
        int part = PartOf(c);
        if (part == diMonth && items[diHour].parsed) {
            part = diMinute;
        }
        if (part < 0) {
            QChar expected = c;
            if (c == u':' && !singleQuoted && !doubleQuoted) {
                expected = locale.timeSeparator;
            }
            if (Normalised(value[v]) != Normalised(expected)) {
                return WalkEnd::kMismatch;
            }
            ++v;
            continue;
        }
        TDTItem& item = items[part];
        const QChar ch = value[v];
        if (IsDigit(ch)) {
            const bool first = item.digits == 0;
            if (!AddDigit(item, ch)) {
                return WalkEnd::kOverflow;
            }
            ++v;
            const bool doubled = m + 1 < mask.size() && mask[m + 1] == c;
            if (first && !doubled && v < value.size() && IsDigit(value[v])) {
                if (!AddDigit(item, value[v])) {
                    return WalkEnd::kOverflow;
                }
                ++v;
            }
        } else if (part == diMonth || part == diAmPm) {
            item.StrValue += ch;
            ++v;
        } else {
            return WalkEnd::kMismatch;
        }
    }
    return WalkEnd::kDone;
}

void Complete(DItems& items, const DateMaskLocale& locale) {
    TDTItem& month = items[diMonth];
    if (!month.StrValue.isEmpty()) {
        // Full upper case, so accented month names match as well.
        const QString letters = month.StrValue.toUpper();
        month.value = 13;
        for (int i = 0; i < 12; ++i) {
            if (locale.upperLongMonthNames[i].startsWith(letters)) {
                month.value = static_cast<std::uint16_t>(i + 1);
                break;
            }
        }
    }
    const QString& marker = items[diAmPm].StrValue;
    if (!marker.isEmpty()) {
        const QChar first = marker[0].toUpper();
        TDTItem& hour = items[diHour];
        if (!locale.pm.isEmpty() && first == locale.pm[0].toUpper()) {
            if (hour.value < 12) {
                hour.value += 12;
            }
        } else if (!locale.am.isEmpty() && first == locale.am[0].toUpper()) {
            if (hour.value >= 12) {
                hour.value -= 12;
            }
        }
    }
    TDTItem& year = items[diYear];
    if (!year.parsed) {
        year.value = static_cast<std::uint16_t>(locale.currentYear);
    } else if (year.value < 100) {
        const int base = locale.currentYear - kWindow;
        int y = year.value + base / 100 * 100;
        if (y < base) {
            y += 100;
        }
        year.value = static_cast<std::uint16_t>(y);
    }
}

}  // namespace

DateMaskLocale DateMaskLocale::FromSettings(const rtl::FormatSettings& fs, int currentYear) {
    DateMaskLocale l;
    for (int i = 0; i < 12; ++i) {
        l.upperLongMonthNames[i] = fs.longMonthNames[i].toUpper();
    }
    l.am = fs.timeAMString;
    l.pm = fs.timePMString;
    l.timeSeparator = fs.timeSeparator;
    l.currentYear = currentYear;
    return l;
}

const DateMaskLocale& DefaultDateMaskLocale() {
    static const DateMaskLocale locale = DateMaskLocale::FromSettings(UserLocale(), CurrentYear());
    return locale;
}

void ReadDateMask(const QString& value, const QString& mask, DItems& items,
                  const DateMaskLocale& locale) {
    items = DItems{};
    const QString upper = UpperAscii(value);
    const WalkEnd end = Walk(upper, mask, items, locale);
    if (end != WalkEnd::kDone) {
        const bool monthDay = items[diMonth].parsed && items[diDay].parsed;
        const bool hourMinute = items[diHour].parsed && items[diMinute].parsed;
        const bool pairsWhole = items[diMonth].parsed == items[diDay].parsed &&
                                items[diHour].parsed == items[diMinute].parsed;
        // A part too large for its 16 bits is never tolerated: it would be cut.
        if (end == WalkEnd::kOverflow || !(monthDay || hourMinute) || !pairsWhole) {
            throw rtl::ConvertError(
                QString::fromLatin1(tool_messages::kInvalidDateByMask).arg(upper, mask));
        }
    }
    Complete(items, locale);
}

TSQLTimeStamp DateItemsToTimeStamp(const DItems& items) {
    TSQLTimeStamp s;
    s.Year = static_cast<std::int16_t>(items[diYear].value);
    s.Month = items[diMonth].value;
    s.Day = items[diDay].value;
    s.Hour = items[diHour].value;
    s.Minute = items[diMinute].value;
    s.Second = items[diSecond].value;
    s.Fractions = items[diFraction].value;
    return s;
}

void StrToSQLTimeStampFmt(const QString& value, const QString& mask, TSQLTimeStamp& result,
                          const DateMaskLocale& locale) {
    DItems items;
    ReadDateMask(value, mask, items, locale);
    result = DateItemsToTimeStamp(items);
}

void StrToFieldTimeStamp(QString& value, TZUBFieldDef& field, const DateMaskLocale& locale) {
    value = UpperAscii(value);
    field.TimeStampValue = {};
    ReadDateMask(value, field.Format, field.Items, locale);
    field.TimeStampValue = DateItemsToTimeStamp(field.Items);
}

}  // namespace kestrava
