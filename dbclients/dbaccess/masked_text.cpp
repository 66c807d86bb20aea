#include "dbclients/dbaccess/masked_text.h"

#include <QRegularExpression>

namespace kestrava::dbaccess {

QString MaskPasswords(const QString& text) {
    // The name may stand at the start, after a separator or after the quote
    // that opens a quoted BDE entry; the value runs to the entry's end.
    static const QRegularExpression re(
        QStringLiteral(R"((^|[;,\s"'{])(password|pwd)(\s*=\s*)("(?:[^"]|"")*"?|'(?:[^']|'')*'?|)"
                       R"(\{(?:[^}]|\}\})*\}?|[^;,"]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(re, QStringLiteral("\\1\\2\\3") + QLatin1String(kMask));
    return out;
}

}  // namespace kestrava::dbaccess
