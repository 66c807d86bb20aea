/*
 * Converts between workbook serials and TDateTime, and reads ISO date and time text into a
 * TDateTime. The two conversions differ from a plain copy for the first days of 1900 and, when
 * reading serials, for the 1904 system. ParseIsoDateTime walks the trimmed text with one index
 * that its helpers advance. They may have moved it when they fail, so a false result has to end
 * the parse.
 */
#include "platform/workbook/date_serial.h"

#include <cmath>

namespace kestrava::workbook {
namespace {

// Reads exactly `count` digits at `i`.
bool ReadDigits(QStringView text, qsizetype& i, int count, int& value) {
    value = 0;
    for (int k = 0; k < count; ++k, ++i) {
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9') {
            return false;
        }
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return true;
}

bool ReadTime(QStringView text, qsizetype& i, double& fraction) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The bounds test stands before `text[i++]`, which both checks the colon and steps over it.
    if (!ReadDigits(text, i, 2, hour) || i >= text.size() || text[i++] != u':' ||
        !ReadDigits(text, i, 2, minute)) {
        return false;
    }
    double seconds = 0;
    if (i < text.size() && text[i] == u':') {
        ++i;
        if (!ReadDigits(text, i, 2, second)) {
            return false;
        }
        seconds = second;
        if (i < text.size() && text[i] == u'.') {
            ++i;
            // Weight of the next decimal: ".25" adds 0.2, then 0.05.
            double scale = 0.1;
            const qsizetype start = i;
            while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
                seconds += scale * (text[i].unicode() - u'0');
                scale /= 10;
                ++i;
            }
            if (i == start) {
                return false;
            }
        }
    }
    // 24:00:00 is the end of the day.
    if (hour > 24 || minute > 59 || seconds >= 61 || (hour == 24 && (minute || seconds))) {
        return false;
    }
    // 10:30 gives 37800 / 86400 = 0.4375. Seconds below 61 pass, so 23:59:60 gives 1.0 just as
    // 24:00:00 does, which is midnight of the next day once the date is added.
    fraction = (hour * 3600.0 + minute * 60.0 + seconds) / 86400.0;
    // A zone designator is allowed and ignored.
    if (i < text.size() && text[i] == u'Z') {
        ++i;
    } else if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
        int zone = 0;
        if (!ReadDigits(text, i, 2, zone)) {
            return false;
        }
        if (i < text.size() && text[i] == u':') {
            ++i;
        }
        // The minutes of the zone may be left out: "+01", "+0100" and "+01:00" all pass.
        if (i < text.size() && !ReadDigits(text, i, 2, zone)) {
            return false;
        }
    }
    return true;
}

}  // namespace

rtl::TDateTime SerialToDateTime(double serial, bool date1904) {
    if (date1904) {
        return serial + k1904Offset;
    }
    // Serial 1 becomes 2 (1900-01-01) and 59 becomes 60 (1900-02-28). Serial 60 stays 60, so both
    // show the same day.
    return serial >= 1 && serial < 60 ? serial + 1 : serial;
}

double DateTimeToSerial(rtl::TDateTime value) {
    // The range is the one above moved by a day: 60 goes back to 59, while 61 (1900-03-01) is
    // already its own serial.
    return value >= 2 && value < 61 ? value - 1 : value;
}

std::optional<rtl::TDateTime> ParseIsoDateTime(QStringView text) {
    text = text.trimmed();
    qsizetype i = 0;
    double date = 0;
    bool hasDate = false;
    // A "-" after four characters marks a date; any other text is tried as a time. Ten characters
    // are known to be there, so the separators below need no bounds test.
    if (text.size() >= 10 && text[4] == u'-') {
        int year = 0;
        int month = 0;
        int day = 0;
        if (!ReadDigits(text, i, 4, year) || text[i++] != u'-' || !ReadDigits(text, i, 2, month) ||
            text[i++] != u'-' || !ReadDigits(text, i, 2, day)) {
            return std::nullopt;
        }
        if (!rtl::TryEncodeDate(year, month, day, date)) {
            return std::nullopt;
        }
        hasDate = true;
        if (i < text.size() && text[i] != u'T' && text[i] != u' ') {
            return std::nullopt;
        }
    }
    // Also taken without a date, for "T10:30:00".
    if (i < text.size() && (text[i] == u'T' || text[i] == u' ')) {
        ++i;
    }
    double fraction = 0;
    if (i < text.size()) {
        if (!ReadTime(text, i, fraction) || i != text.size()) {
            return std::nullopt;
        }
    } else if (!hasDate) {
        return std::nullopt;
    }
    // Before 1899-12-30 the whole part counts backwards, the fraction forwards.
    return date >= 0 ? date + fraction : date - fraction;
}

}  // namespace kestrava::workbook
