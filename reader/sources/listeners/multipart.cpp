/*
 * Cuts a multipart/form-data body into parts and reads header values with their parameters.
 * ParseFormData skips the text before the first boundary line, then for a part finds the blank
 * line, hands the headers to ReadPartHeaders and searches for the next boundary line.
 * ReadPartHeaders passes header values to ParseHeaderValue, which collects parameters as raw bytes
 * and turns them into text through DecodeWireText last. Part bodies stay views into the caller's
 * buffer, while names and types are copies. TakeValue and LineAt report through a reference
 * argument where their caller goes on.
 */
#include "reader/sources/listeners/multipart.h"

#include <algorithm>

#include "reader/sources/listeners/wire_text.h"

namespace kestrava::listeners {

namespace {

QByteArray PercentDecoded(QByteArrayView text) {
    return QByteArray::fromPercentEncoding(text.toByteArray());
}

// One parameter value: a quoted string (backslash escapes) or a token.
QByteArray TakeValue(QByteArrayView text, qsizetype& i) {
    // On return i stands at the ";" before the next parameter or at or past the end of the text,
    // which is what the loop in ParseHeaderValue expects.
    QByteArray out;
    if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
            // The byte after a backslash is taken as it is, so \" does not end the string. A
            // backslash that is the last byte has nothing to escape and is kept.
            if (text[i] == '\\' && i + 1 < text.size()) {
                ++i;
            }
            out.append(text[i]);
            ++i;
        }
        ++i;  // the closing quote
        // Whatever stands between the closing quote and the next ";" is dropped.
        while (i < text.size() && text[i] != ';') {
            ++i;
        }
        return out;
    }
    while (i < text.size() && text[i] != ';') {
        out.append(text[i]);
        ++i;
    }
    // Only a token is trimmed; spaces inside quotes belong to the value.
    return out.trimmed();
}

}  // namespace

THeaderValue ParseHeaderValue(QByteArrayView text) {
    THeaderValue result;
    qsizetype i = text.indexOf(';');
    result.value = text.first(i < 0 ? text.size() : i).trimmed().toByteArray().toLower();
    if (i < 0) {
        return result;
    }
    // RFC 2231: name*=charset'lang'pct-text, and name*0, name*1... pieces,
    // each of which may be extended (name*0*=).
    QMap<QByteArray, QMap<int, std::pair<QByteArray, bool>>> pieces;
    QMap<QByteArray, QByteArray> plain;
    // At the top of each round i is at a ";".
    while (i < text.size()) {
        ++i;  // the ";"
        const qsizetype eq = text.indexOf('=', i);
        if (eq < 0) {
            break;
        }
        QByteArray name = text.sliced(i, eq - i).trimmed().toByteArray().toLower();
        i = eq + 1;
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const QByteArray value = TakeValue(text, i);
        // The last "*" must go before the piece number is looked for: "d*0*" becomes "d*0" with
        // extended set, then name "d" and piece 0.
        const bool extended = name.endsWith('*');
        if (extended) {
            name.chop(1);
        }
        const qsizetype star = name.indexOf('*');
        if (star >= 0) {
            bool ok = false;
            const int n = name.mid(star + 1).toInt(&ok);
            // A name whose text after the "*" is no number is left out of the result.
            if (ok) {
                pieces[name.left(star)][n] = {value, extended};
            }
        } else if (extended) {
            // A single extended value is stored as piece 0, so the joining loop below handles it
            // like a value in several pieces.
            pieces[name][0] = {value, true};
        } else {
            plain[name] = value;
        }
    }
    // Plain values go in first, because the loop over the pieces overwrites entries of the same
    // name.
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        result.params[it.key()] = DecodeWireText(it.value());
    }
    for (auto it = pieces.cbegin(); it != pieces.cend(); ++it) {
        QByteArray charset;
        QByteArray bytes;
        bool first = true;
        // The inner map is sorted by piece number, so the pieces join in that order even when the
        // header lists them in another.
        for (const auto& [raw, extended] : it.value()) {
            QByteArray piece = raw;
            if (extended && first) {
                // charset'language'text
                const qsizetype q1 = piece.indexOf('\'');
                const qsizetype q2 = q1 < 0 ? -1 : piece.indexOf('\'', q1 + 1);
                // Only the first piece carries the charset. Without both quote marks it is kept
                // whole and charset stays empty.
                if (q2 >= 0) {
                    charset = piece.left(q1);
                    piece = piece.mid(q2 + 1);
                }
            }
            // Pieces are joined as bytes and decoded once afterwards, since one character's bytes
            // may be split between two pieces.
            bytes += extended ? PercentDecoded(piece) : piece;
            first = false;
        }
        // The extended form wins over a plain one of the same name.
        result.params[it.key()] = DecodeWireText(bytes, charset);
    }
    return result;
}

namespace {

// The line starting at `at` (without its CR LF or LF) and where the next
// one starts.
QByteArrayView LineAt(QByteArrayView body, qsizetype at, qsizetype& next) {
    qsizetype end = body.indexOf('\n', at);
    if (end < 0) {
        next = body.size();
        end = body.size();
    } else {
        next = end + 1;
    }
    qsizetype stop = end;
    // The test against `at` keeps an empty line from reaching back to a byte before its start.
    if (stop > at && body[stop - 1] == '\r') {
        --stop;
    }
    return body.sliced(at, stop - at);
}

// With dashed "--b", the line "--b--" is a boundary with closing set, "--b" followed by spaces is
// a plain one, and "--bx" is none. The value of closing counts only when the result is true, as
// "--b--x" sets it and still returns false.
bool IsBoundaryLine(QByteArrayView line, QByteArrayView dashed, bool& closing) {
    if (!line.startsWith(dashed)) {
        return false;
    }
    QByteArrayView rest = line.sliced(dashed.size());
    closing = rest.startsWith("--");
    if (closing) {
        rest = rest.sliced(2);
    }
    // Transport padding after a boundary is allowed.
    return rest.trimmed().isEmpty();
}

void ReadPartHeaders(QByteArrayView headers, TFormPart& part) {
    qsizetype at = 0;
    while (at < headers.size()) {
        qsizetype next = 0;
        QByteArray line = LineAt(headers, at, next).toByteArray();
        at = next;
        // Folded header lines continue the one before.
        while (at < headers.size() && (headers[at] == ' ' || headers[at] == '\t')) {
            line += ' ' + LineAt(headers, at, next).trimmed().toByteArray();
            at = next;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const THeaderValue value = ParseHeaderValue(QByteArrayView(line).sliced(colon + 1));
        if (name == "content-disposition") {
            part.disposition = value.value;
            part.name = value.params.value("name");
            // Kept apart from fileName so that filename="" can be told from a header with no
            // filename at all.
            part.hasFileName = value.params.contains("filename");
            part.fileName = value.params.value("filename");
        } else if (name == "content-type") {
            part.type = value.value;
            part.charset = value.params.value("charset").toLatin1();
        }
    }
}

}  // namespace

// Parts are appended to `parts`; what the list already holds stays in it.
TFormResult ParseFormData(QByteArrayView body, QByteArrayView boundary, QList<TFormPart>& parts) {
    const QByteArray dashed = "--" + boundary.toByteArray();
    qsizetype at = 0;
    bool closing = false;
    for (;;) {
        if (at >= body.size()) {
            return TFormResult::NoBoundary;
        }
        qsizetype next = 0;
        const QByteArrayView line = LineAt(body, at, next);
        at = next;
        if (IsBoundaryLine(line, dashed, closing)) {
            break;
        }
    }
    if (closing) {
        return TFormResult::ClosingFirst;
    }
    // The CR LF before a boundary belongs to the delimiter, so it is not part of the body.
    const QByteArray delimiter = "\r\n" + dashed;
    while (!closing && at < body.size()) {
        TFormPart part;
        qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        qsizetype bodyStart = headersEnd + 4;
        // A part without headers starts with the blank line itself. This test overrides the search
        // above, which would otherwise take a blank line further on, inside the body, for the end
        // of the headers.
        if (body.sliced(at).startsWith("\r\n")) {
            headersEnd = at;
            bodyStart = at + 2;
        }
        if (headersEnd < 0) {
            break;
        }
        ReadPartHeaders(body.sliced(at, headersEnd - at), part);
        // The part ends at the next CR LF "--" boundary that is a whole line.
        qsizetype end = bodyStart;
        qsizetype after = body.size();
        for (;;) {
            end = body.indexOf(delimiter, end);
            if (end < 0) {
                end = body.size();
                // Ends the outer loop as well: with no further delimiter this part is the last
                // one.
                closing = true;
                break;
            }
            qsizetype next = 0;
            // Skips the CR LF of the delimiter so that the line starts at its dashes.
            const QByteArrayView line = LineAt(body, end + 2, next);
            if (IsBoundaryLine(line, dashed, closing)) {
                after = next;
                break;
            }
            // The match only began like a boundary, so the search goes on one byte later and the
            // text stays in the body.
            ++end;
        }
        part.body = body.sliced(bodyStart, end - bodyStart);
        parts << part;
        at = after;
    }
    return TFormResult::Parts;
}

QString UploadBaseName(const QString& name) {
    // Both separators count, whichever comes last. With neither, lastIndexOf gives -1 and the
    // whole name is kept.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    QString base = name.mid(slash + 1);
    base.removeIf(
        [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); });
    // Has to follow the removal above, since a name such as "." + U+0001 + "." only becomes ".."
    // through it.
    if (base == u"." || base == u"..") {
        base.clear();
    }
    return base;
}

}  // namespace kestrava::listeners
