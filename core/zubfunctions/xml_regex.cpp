#include "core/zubfunctions/xml_regex.h"

#include <QRegularExpression>

#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"

namespace kestrava::zub {

QString EncodeXMLString(const QString& s) {
    QString out = s;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

QString DecodeXMLString(const QString& s) {
    QString out = s;
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

QString EncodeXMLAttribute(const QString& s, const QString& attribute_name) {
    if (s.isEmpty()) {
        return {};
    }
    return attribute_name + QStringLiteral("=\"") + s + u'"';
}

QString DecodeXMLAttribute(const QString& s, const QString& attribute_name) {
    QString out = s;
    if (out.endsWith(u'"')) {
        out.chop(1);
    }
    const QString start = attribute_name + QStringLiteral("=\"");
    if (out.startsWith(start)) {
        out.remove(0, start.size());
    }
    return out;
}

QString EncodeXMLElement(const QString& s, const QString& element_name) {
    if (s.isEmpty()) {
        return u'<' + element_name + QStringLiteral("/>");
    }
    return u'<' + element_name + u'>' + s + QStringLiteral("</") + element_name + u'>';
}

QString DecodeXMLElement(const QString& s, const QString& element_name) {
    if (s.isEmpty() || s == u'<' + element_name + QStringLiteral("/>")) {
        return {};
    }
    QString out = s;
    const QString closing = QStringLiteral("</") + element_name + u'>';
    if (out.endsWith(closing)) {
        out.chop(closing.size());
    }
    const qsizetype gt = out.indexOf(u'>');
    if (gt >= 0) {
        out.remove(0, gt + 1);
    }
    return out;
}

bool RegularExpression(const QString& s, const QString& expression) {
    const QRegularExpression re(expression);
    if (!re.isValid()) {
        throw rtl::Exception(QStringLiteral("Error in regular expression at offset %1: %2")
                                 .arg(re.patternErrorOffset())
                                 .arg(re.errorString()));
    }
    // Global matching retries an empty match at the same place with the
    // not-empty rule before it moves on, so the first non-empty match found
    // is the one a not-empty search would give.
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        if (it.next().capturedLength() > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace kestrava::zub
