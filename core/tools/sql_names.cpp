/*
 * Splits qualified names into parts, and quotes or folds single names. SplitSqlName moves from
 * left to right: at each part it first tries to read a quoted identifier, and when that fails it
 * takes the text up to the next separator as written. The result has at least one part, so an
 * empty name gives one empty unquoted part.
 */
#include "core/tools/sql_names.h"

namespace kestrava {

namespace {

QChar ClosingQuote(QChar open) {
    return open == u'[' ? QChar(u']') : open;
}

bool IsQuote(QChar c) {
    return c == u'"' || c == u'`' || c == u'[';
}

}  // namespace

QList<SqlNamePart> SplitSqlName(const QString& name, const QString& separator) {
    QList<SqlNamePart> parts;
    const qsizetype n = name.size();
    qsizetype i = 0;
    for (;;) {
        // Blanks before a part.
        while (i < n && name[i].isSpace()) {
            ++i;
        }
        SqlNamePart part;
        qsizetype end = -1;  // where the part ends, before a separator or the end
        if (i < n && IsQuote(name[i])) {
            const QChar close = ClosingQuote(name[i]);
            QString text;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (name[j] == close) {
                    // A doubled closing quote is one character of the text: [a]]b] gives a]b.
                    if (j + 1 < n && name[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                text += name[j++];
            }
            // Blanks may stand between the closing quote and the separator.
            qsizetype k = j;
            while (k < n && name[k].isSpace()) {
                ++k;
            }
            // Anything else after the closing quote rejects the quoted reading: in "t";DROP the
            // semicolon follows, so the fallback below starts again from the opening quote.
            if (closed && (k == n || QStringView(name).sliced(k).startsWith(separator))) {
                part = {text, true};
                end = k;
            }
        }
        if (end < 0) {
            // Unquoted, or a quote that does not close the part: as written.
            qsizetype j = i;
            // An empty separator matches at every position; without the size test the part would
            // end where it began and the outer loop would never advance.
            while (j < n &&
                   !(separator.size() && QStringView(name).sliced(j).startsWith(separator))) {
                ++j;
            }
            part = {name.mid(i, j - i).trimmed(), false};
            end = j;
        }
        parts << part;
        // A separator at the very end still leads to one more round: "a." ends its first part at 1
        // of 2 characters, then adds an empty part.
        if (end >= n) {
            break;
        }
        i = end + separator.size();
    }
    return parts;
}

QString QuoteSqlIdentifier(const QString& name, const QString& quote) {
    // Only the closing quote needs doubling: a]b in brackets becomes [a]]b].
    const QString close = quote == u"[" ? QStringLiteral("]") : quote;
    return quote + QString(name).replace(close, close + close) + close;
}

QString FoldLowerAscii(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + 32);
        }
    }
    return out;
}

QString FoldUpperAscii(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - 32);
        }
    }
    return out;
}

}  // namespace kestrava
