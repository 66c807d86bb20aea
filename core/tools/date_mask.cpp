#include "core/tools/date_mask.h"

#include <QDate>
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
    // Leading zeros may outnumber the count; it stays "many".
    if (item.digits < 0xFF) {
        ++item.digits;
    }
    item.parsed = true;
    return true;
}

// Adds a digit to the fraction, which counts milliseconds: the first three
// digits are its value, the fourth rounds it (to 1000 at most, carried by
// Complete), the rest only count.
void AddFractionDigit(TDTItem& item, QChar digit) {
    const unsigned d = digit.unicode() - u'0';
    if (item.digits < 0xFF) {
        ++item.digits;
    }
    item.parsed = true;
    if (item.digits <= 3) {
        static constexpr unsigned kScale[] = {0, 100, 10, 1};
        item.value = static_cast<std::uint16_t>(item.value + d * kScale[item.digits]);
    } else if (item.digits == 4 && d >= 5) {
        ++item.value;
    }
}

enum class WalkEnd { kDone, kMismatch, kOverflow };

struct WalkResult {
    WalkEnd end = WalkEnd::kDone;
    // Where the walk stopped in the value.
    qsizetype stop = 0;
    // The mask was used up (but for quotes).
    bool maskDone = false;
    // The last mask character used ended a part: a letter not followed by
    // the same letter.
    bool partEnded = false;
};

// Walks the mask over the value.
WalkResult Walk(QStringView value, const QString& mask, DItems& items,
                const DateMaskLocale& locale) {
    WalkResult r;
    qsizetype v = 0;
    while (v < value.size() && value[v] == u' ') {
        ++v;
    }
    bool singleQuoted = false;
    bool doubleQuoted = false;
    qsizetype m = 0;
    for (; m < mask.size() && v < value.size(); ++m) {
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
        const bool doubled = m + 1 < mask.size() && mask[m + 1] == c;
        r.partEnded = part >= 0 && !doubled;
        if (part < 0) {
            QChar expected = c;
            if (c == u':' && !singleQuoted && !doubleQuoted) {
                expected = locale.timeSeparator;
            }
            const QChar got = Normalised(value[v]);
            // The "T" between an ISO date and its time stands for the blank.
            const bool isoT = got == u'T' && Normalised(expected) == u' ' && v > 0 &&
                              IsDigit(value[v - 1]) && v + 1 < value.size() &&
                              IsDigit(value[v + 1]);
            if (got != Normalised(expected) && !isoT) {
                r.end = WalkEnd::kMismatch;
                break;
            }
            ++v;
            continue;
        }
        TDTItem& item = items[part];
        const QChar ch = value[v];
        if (IsDigit(ch) && part == diFraction) {
            AddFractionDigit(item, ch);
            ++v;
            // A fraction is whole with any number of digits.
            r.partEnded = true;
            // A fraction is read to its last digit, whatever the mask's
            // number of letters.
            while (!doubled && v < value.size() && IsDigit(value[v])) {
                AddFractionDigit(item, value[v++]);
            }
        } else if (IsDigit(ch)) {
            const bool first = item.digits == 0;
            if (!AddDigit(item, ch)) {
                r.end = WalkEnd::kOverflow;
                break;
            }
            ++v;
            if (first && !doubled && v < value.size() && IsDigit(value[v])) {
                if (!AddDigit(item, value[v])) {
                    r.end = WalkEnd::kOverflow;
                    break;
                }
                ++v;
            }
        } else if (part == diMonth || part == diAmPm) {
            item.StrValue += ch;
            ++v;
        } else {
            r.end = WalkEnd::kMismatch;
            break;
        }
    }
    r.stop = v;
    while (m < mask.size() && (mask[m] == u'\'' || mask[m] == u'"')) {
        ++m;
    }
    r.maskDone = m >= mask.size();
    return r;
}

// The ISO mask over a value in one of its two usual shapes, "YYYY-MM-DD" or
// "YYYY-MM-DD HH:NN:SS" in digits, read as Walk reads it (which then stops
// at the end of the value, after a whole part) without walking the mask: a
// load reads millions of these. False, with `items` untouched, for any
// other mask or value.
bool ReadIsoDigits(QStringView value, const QString& mask, DItems& items,
                   const DateMaskLocale& locale) {
    static const QString kIso = QStringLiteral("YYYY-MM-DD HH:NN:SS.FFF");
    const qsizetype n = value.size();
    if ((n != 10 && n != 19) || locale.timeSeparator != u':' || mask != kIso) {
        return false;
    }
    static constexpr char16_t kShape[] = u"0000-00-00 00:00:00";
    for (qsizetype i = 0; i < n; ++i) {
        const bool digit = IsDigit(value[i]);
        if (kShape[i] == u'0' ? !digit : value[i] != QChar(kShape[i])) {
            return false;
        }
    }
    const auto put = [&](int part, qsizetype from, int digits) {
        unsigned v = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            v = v * 10u + (value[i].unicode() - u'0');
        }
        TDTItem& item = items[part];
        item.value = static_cast<std::uint16_t>(v);
        item.digits = static_cast<std::uint8_t>(digits);
        item.parsed = true;
    };
    put(diYear, 0, 4);
    put(diMonth, 5, 2);
    put(diDay, 8, 2);
    if (n == 19) {
        put(diHour, 11, 2);
        put(diMinute, 14, 2);
        put(diSecond, 17, 2);
    }
    return true;
}

// Completes a carry of the rounded fraction into the parts above it, as far
// as each reaches its limit.
void CarryFraction(DItems& items) {
    TDTItem& fraction = items[diFraction];
    if (fraction.value < 1000) {
        return;
    }
    fraction.value = static_cast<std::uint16_t>(fraction.value - 1000);
    const auto step = [](TDTItem& item, unsigned limit, std::uint16_t first) {
        if (++item.value != limit) {
            return false;
        }
        item.value = first;
        return true;
    };
    if (!step(items[diSecond], 60, 0) || !step(items[diMinute], 60, 0) ||
        !step(items[diHour], 24, 0) || !items[diDay].parsed) {
        return;
    }
    TDTItem& month = items[diMonth];
    const int days = month.value >= 1 && month.value <= 12
                         ? QDate(items[diYear].value, month.value, 1).daysInMonth()
                         : 0;
    if (days > 0 && step(items[diDay], unsigned(days) + 1, 1) && step(month, 13, 1)) {
        ++items[diYear].value;
    }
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
    } else if (year.digits <= 2) {
        // Only a year written short is widened: "0099" is the year 99.
        const int base = locale.currentYear - kWindow;
        int y = year.value + base / 100 * 100;
        if (y < base) {
            y += 100;
        }
        year.value = static_cast<std::uint16_t>(y);
    }
    CarryFraction(items);
}

[[noreturn]] void Refuse(const QString& upper, const QString& mask) {
    throw rtl::ConvertError(
        QString::fromLatin1(tool_messages::kInvalidDateByMask).arg(upper, mask));
}

bool IsDateKind(TZubFieldType type) {
    return type == TZubFieldType::dftDate || type == TZubFieldType::dftSmallDateTime ||
           type == TZubFieldType::dftTimeStamp;
}

bool Read(const TDTItem& item) {
    return item.parsed || !item.StrValue.isEmpty();
}

// The parts of a field's value must be a time of day and, for a date
// column or where month or day were given, a day of the calendar.
bool OnTheCalendar(const DItems& items, TZubFieldType type) {
    if (items[diHour].value > 23 || items[diMinute].value > 59 || items[diSecond].value > 59) {
        return false;
    }
    if (!IsDateKind(type) && !Read(items[diMonth]) && !Read(items[diDay])) {
        return true;
    }
    return QDate::isValid(items[diYear].value, items[diMonth].value, items[diDay].value);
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
    const WalkResult r = Walk(upper, mask, items, locale);
    if (r.end != WalkEnd::kDone) {
        const bool monthDay = items[diMonth].parsed && items[diDay].parsed;
        const bool hourMinute = items[diHour].parsed && items[diMinute].parsed;
        const bool pairsWhole = items[diMonth].parsed == items[diDay].parsed &&
                                items[diHour].parsed == items[diMinute].parsed;
        // A part too large for its 16 bits is never tolerated: it would be cut.
        if (r.end == WalkEnd::kOverflow || !(monthDay || hourMinute) || !pairsWhole) {
            Refuse(upper, mask);
        }
    }
    Complete(items, locale);
    if (items[diYear].value < 1 || items[diYear].value > 9999) {
        Refuse(upper, mask);
    }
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

namespace {

// The usual value of a field without a Format, an ISO date or date and time
// in digits that exists, read without the mask walk: true with the field's
// parts and time stamp set as StrToFieldTimeStamp sets them. False for
// anything else, which the walk then reads (and refuses).
bool ReadExistingIsoValue(const QString& value, TZUBFieldDef& field, const DateMaskLocale& locale) {
    static const QString kIso = QStringLiteral("YYYY-MM-DD HH:NN:SS.FFF");
    const qsizetype n = value.size();
    if ((n != 10 && n != 19) || locale.timeSeparator != u':' || field.Format != kIso) {
        return false;
    }
    const auto* const p = reinterpret_cast<const char16_t*>(value.constData());
    if (p[4] != u'-' || p[7] != u'-' ||
        (n == 19 && (p[10] != u' ' || p[13] != u':' || p[16] != u':'))) {
        return false;
    }
    // Each digit's value; any other unit gives one above 9.
    unsigned above9 = 0;
    const auto digit = [p, &above9](qsizetype i) {
        const unsigned d = unsigned(p[i]) - u'0';
        above9 |= d > 9 ? 1u : 0u;
        return d;
    };
    const auto two = [&digit](qsizetype i) {
        return static_cast<std::uint16_t>(digit(i) * 10 + digit(i + 1));
    };
    TSQLTimeStamp t;
    t.Year = static_cast<std::int16_t>(two(0) * 100 + two(2));
    t.Month = two(5);
    t.Day = two(8);
    if (n == 19) {
        t.Hour = two(11);
        t.Minute = two(14);
        t.Second = two(17);
    }
    if (above9 != 0) {
        return false;
    }
    if (t.Year < 1 || t.Hour > 23 || t.Minute > 59 || t.Second > 59 ||
        !QDate::isValid(t.Year, t.Month, t.Day)) {
        return false;
    }
    DItems& items = field.Items;
    for (TDTItem& item : items) {
        if (!item.StrValue.isNull()) {
            item.StrValue = QString();
        }
        item.value = 0;
        item.digits = 0;
        item.parsed = false;
    }
    const auto put = [&items](int part, std::uint16_t v, std::uint8_t digits) {
        items[part].value = v;
        items[part].digits = digits;
        items[part].parsed = true;
    };
    put(diYear, std::uint16_t(t.Year), 4);
    put(diMonth, t.Month, 2);
    put(diDay, t.Day, 2);
    if (n == 19) {
        put(diHour, t.Hour, 2);
        put(diMinute, t.Minute, 2);
        put(diSecond, t.Second, 2);
    }
    field.TimeStampValue = t;
    return true;
}

}  // namespace

void StrToFieldTimeStamp(QString& value, TZUBFieldDef& field, const DateMaskLocale& locale) {
    if (ReadExistingIsoValue(value, field, locale)) {
        return;
    }
    value = UpperAscii(value);
    field.TimeStampValue = {};
    DItems& items = field.Items;
    items = DItems{};
    const QString& mask = field.Format;
    QStringView text(value);
    while (!text.isEmpty() && Normalised(text.back()) == u' ') {
        text.chop(1);
    }
    WalkResult r;
    if (ReadIsoDigits(text, mask, items, locale)) {
        r.stop = text.size();
        r.partEnded = true;
    } else {
        r = Walk(text, mask, items, locale);
    }
    const bool anything = std::any_of(items.cbegin(), items.cend(), Read);
    // The whole value, up to the end of the mask or of one of its parts.
    if (r.end != WalkEnd::kDone || r.stop < text.size() || !(r.maskDone || r.partEnded) ||
        !anything) {
        Refuse(value, mask);
    }
    Complete(items, locale);
    if (items[diYear].value < 1 || items[diYear].value > 9999 ||
        !OnTheCalendar(items, field.ValFieldType)) {
        Refuse(value, mask);
    }
    field.TimeStampValue = DateItemsToTimeStamp(items);
}

}  // namespace kestrava
