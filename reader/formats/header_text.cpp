/*
 * Converts between the XML header text of a table and plain values, by searching for tags instead
 * of building a document tree. Entities are decoded on the way in and encoded on the way out, so
 * HeaderText undoes what HeaderElement did. Dates that do not fit become an empty result instead
 * of an error. The functions share no state.
 */
#include "reader/formats/header_text.h"

#include <cmath>

#include "core/date_parts.h"
#include "core/tools/date_mask.h"
#include "core/tools/text_tools.h"
#include "core/zubfunctions/xml_regex.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace kestrava::formats {

QString HeaderText(const QString& header, const QString& tag) {
    return zub::DecodeXMLString(GetXMLTagValue(header, tag));
}

std::optional<rtl::TDateTime> HeaderDateTime(const QString& header, const QString& tag) {
    const QString text = GetXMLTagValue(header, tag).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    try {
        TSQLTimeStamp s;
        StrToSQLTimeStampFmt(text, QStringLiteral("YYYY-MM-DD HH:NN:SS"), s);
        rtl::TDateTime value = 0;
        // The mask only splits the text; this call also refuses parts that form no date, such as
        // 2023-02-30.
        if (rtl::TryEncodeDateTime({s.Year, s.Month, s.Day}, {s.Hour, s.Minute, s.Second, 0},
                                   value)) {
            return value;
        }
    } catch (const rtl::Exception&) {
    }
    return std::nullopt;
}

QStringList CutAtClosingTags(const QString& text, const QString& openTag, const QString& closeTag) {
    QStringList parts;
    qsizetype start = 0;
    for (;;) {
        const qsizetype close = text.indexOf(closeTag, start, Qt::CaseInsensitive);
        if (close < 0) {
            return parts;
        }
        QString part = text.mid(start, close - start);
        // With the tags <a> and </a>, "<a>1</a><a>2</a>x" gives "1" and "2".
        part.remove(openTag, Qt::CaseInsensitive);
        parts << part;
        start = close + closeTag.size();
    }
}

QString HeaderElement(const QString& tag, const QString& value) {
    return u'<' + tag + u'>' + zub::EncodeXMLString(value) + QStringLiteral("</") + tag + u'>';
}

QString HeaderDateTimeText(rtl::TDateTime value) {
    return rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
}

QString FloatText(double value) {
    return rtl::FloatToStr(value);
}

QString DateText(double value) {
    // A NaN makes both comparisons false, so isfinite has to catch it before it reaches
    // FormatDateTime.
    if (!std::isfinite(value) || value < rtl::kMinDateTime || value > rtl::kMaxDateTime) {
        return FloatText(value);
    }
    return rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value);
}

}  // namespace kestrava::formats
