/*
 * Splits delimited text into values, translates characters to and from prefixed escapes, picks
 * identifier quotes and adds them to names, and cuts or filters strings. SplitDelimitedLineN works
 * on what SplitDelimitedLine returns, which in turn comes from SplitQuotedString or SplitString.
 * EscapeString and UnEscapeString supply tables to the general loops of EscapeChars and
 * UnEscapeChars, where a character and its substitute are paired by position. The only stored
 * state is constant tables and texts.
 */
#include "core/tools/text_tools.h"

#include "core/tools/tool_messages.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/exception.h"

namespace kestrava {
namespace {

[[noreturn]] void InvalidArguments() {
    throw rtl::Exception(QString::fromLatin1(tool_messages::kInvalidArguments));
}

// The job-script escape table: character and the letter that stands for it.
const QString& EscapedChars() {
    // Order matters: each position pairs with the same position in EscapeLetters, and the tables
    // in UnEscapeString must agree with both, or escaped text no longer comes back unchanged.
    static const QString chars =
        QStringLiteral("\r\n") + QChar(u'\0') + QStringLiteral("\a\b\x1b\t\f\v\\,");
    return chars;
}
const QString& EscapeLetters() {
    static const QString letters = QStringLiteral("nl0abetfv\\c");
    return letters;
}

}  // namespace

StringArray SplitString(const QString& text, const QString& delimiter) {
    StringArray out;
    if (delimiter.isEmpty()) {
        return out;
    }
    if (text.isEmpty()) {
        out << QString();
        return out;
    }
    const qsizetype n = text.size();
    qsizetype pos = 0;
    qsizetype lastFound = -1;
    while (pos < n) {
        qsizetype found = text.indexOf(delimiter, pos);
        if (found < 0) {
            out << text.mid(pos);
            break;
        }
        out << text.mid(pos, found - pos);
        lastFound = found;
        pos = found + delimiter.size();
    }
    // pos reaches n only when a delimiter ended the text. For "a,b," n is 4 and the last match is
    // at 3, so an empty value is added; for "a||b||" n is 6 and the last match is at 4, so none
    // is.
    if (pos >= n && lastFound == n - 1) {
        out << QString();
    }
    return out;
}

StringArray SplitQuotedString(const QString& text, const QString& delimiter, const QString& quote) {
    if (delimiter.isEmpty()) {
        return {};
    }
    const QString q = quote.trimmed();
    if (q.isEmpty()) {
        return SplitString(text, delimiter);
    }
    // A quoted value ends only at quote plus delimiter, so the comma inside "c,d" does not split
    // it.
    const QString closing = q + delimiter;
    const qsizetype n = text.size();
    StringArray out;
    qsizetype pos = 0;
    while (true) {
        // Tested afresh at the start of each value, so quoted and plain values can be mixed; a
        // quote further in, as in b"c, is ordinary text.
        const bool quoted = QStringView(text).mid(pos).startsWith(q);
        const qsizetype start = quoted ? pos + q.size() : pos;
        const QString& separator = quoted ? closing : delimiter;
        const qsizetype found = text.indexOf(separator, start);
        if (found < 0) {
            QString rest = text.mid(start);
            if (quoted) {
                const qsizetype close = rest.indexOf(q);
                // The last value loses its closing quote only if the first quote after the opening
                // one ends the text. In "a"b" that quote is at 2 and the last position is 4, so
                // the value stays a"b".
                if (close >= 0 && start + close == n - q.size()) {
                    rest.truncate(close);
                }
            }
            out << rest;
            break;
        }
        out << text.mid(start, found - start);
        pos = found + separator.size();
        if (pos >= n) {
            out << QString();
            break;
        }
    }
    return out;
}

StringArray SplitDelimitedLine(const QString& text, const QString& delimiter,
                               const QString& quote) {
    return quote.trimmed().isEmpty() ? SplitString(text, delimiter)
                                     : SplitQuotedString(text, delimiter, quote);
}

StringArray SplitDelimitedLineN(const QString& text, const QString& delimiter, const QString& quote,
                                int count) {
    StringArray values = SplitDelimitedLine(text, delimiter, quote);
    const qsizetype wanted = qMax(0, count);
    if (values.size() > wanted) {
        values.erase(values.begin() + wanted, values.end());
    }
    // Also fills an array that came back empty: an empty delimiter with a count of 3 gives three
    // empty values.
    while (values.size() < wanted) {
        values << QString();
    }
    return values;
}

void EnsureOneElement(StringArray& values, const QString& text) {
    if (values.isEmpty()) {
        values << text;
    }
}

QString DecodeDelimiter(const QString& name) {
    qsizetype end = name.size();
    // Only spaces are removed, so a literal tab survives, while "| " becomes "|" and a name made
    // of spaces ends up empty.
    while (end > 0 && name[end - 1] == u' ') {
        --end;
    }
    const QString n = name.left(end);
    if (n.isEmpty() || n == u"SPACE") {
        return QStringLiteral(" ");
    }
    if (n == u"TAB") {
        return QStringLiteral("\t");
    }
    if (n == u"CR+LF") {
        return QStringLiteral("\r\n");
    }
    if (n == u"CR") {
        return QStringLiteral("\r");
    }
    if (n == u"LF") {
        return QStringLiteral("\n");
    }
    return n;
}

QString EscapeChars(const QString& text, const QString& characters, const QString& replacements,
                    const QString& prefix) {
    // An index found in one table is used in the other without a further check, so unequal lengths
    // must stop here.
    if (characters.size() != replacements.size()) {
        InvalidArguments();
    }
    if (characters.isEmpty()) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Codes above 255 are copied even if the table lists them. The output is not scanned
        // again, so the added prefix is not itself escaped: a,b becomes a\cb.
        const qsizetype k = c.unicode() <= 0xff ? characters.indexOf(c) : -1;
        if (k >= 0) {
            out += prefix;
            out += replacements[k];
        } else {
            out += c;
        }
    }
    return out;
}

QString UnEscapeChars(const QString& text, const QString& prefix, const QString& letters,
                      const QString& replacements, bool dropUnmatched) {
    if (letters.size() != replacements.size()) {
        InvalidArguments();
    }
    // This holds even with dropUnmatched set: a lone backslash stays, whereas "a\" loses its
    // backslash in the loop below.
    if (prefix.isEmpty() || text.size() <= prefix.size()) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!QStringView(text).mid(i).startsWith(prefix)) {
            out += text[i++];
            continue;
        }
        const qsizetype next = i + prefix.size();
        if (next >= n) {
            if (!dropUnmatched) {
                out += prefix;
            }
            break;
        }
        const qsizetype k = letters.indexOf(text[next]);
        if (k >= 0) {
            out += replacements[k];
        } else if (!dropUnmatched) {
            out += prefix;
            out += text[next];
        }
        i = next + 1;
    }
    return out;
}

QString EscapeString(const QString& text) {
    // The table holds the backslash too, so one already in the text is doubled and cannot be
    // mistaken for an escape on the way back.
    return EscapeChars(text, EscapedChars(), EscapeLetters(), QStringLiteral("\\"));
}

QString UnEscapeString(const QString& text) {
    // The EscapeLetters pairs plus both quote characters and the question mark, which stand for
    // themselves; EscapeString does not escape those three, but they are accepted here.
    static const QString letters = QStringLiteral("nl0abetfv\\'\"?c");
    static const QString chars =
        QStringLiteral("\r\n") + QChar(u'\0') + QStringLiteral("\a\b\x1b\t\f\v\\'\"?,");
    return UnEscapeChars(text, QStringLiteral("\\"), letters, chars, true);
}

QString GetOpenQuote(const TWriterConnection& connection) {
    static const QString bracket = QStringLiteral("[");
    static const QString backquote = QStringLiteral("`");
    static const QString doubleQuote = QStringLiteral("\"");
    switch (connection.ConnectionType) {
        case TDataTargetType::dtODBC:
        case TDataTargetType::dtOleDb: {
            const QString server = connection.ServerName.toUpper();
            // Tested before Oracle and MySQL, so a server text that names two drivers can take
            // brackets first: "mysql-access" does.
            for (const char* driver :
                 {".JET.", "ACE.OLEDB", "ACCESS", "SQL SERVER", "NATIVE CLIENT"}) {
                if (server.contains(QLatin1StringView(driver))) {
                    return bracket;
                }
            }
            if (server.contains(u"ORACLE")) {
                return doubleQuote;
            }
            if (server.contains(u"MYSQL")) {
                return backquote;
            }
            return doubleQuote;
        }
        case TDataTargetType::dtAccess:
        case TDataTargetType::dtSqlServerCE:
            return bracket;
        case TDataTargetType::dtMySql:
            return backquote;
        default:
            return doubleQuote;
    }
}

QString GetCloseQuote(const TWriterConnection& connection) {
    const QString open = GetOpenQuote(connection);
    return open == u"[" ? QStringLiteral("]") : open;
}

QString AddBrackets(const QString& text) {
    QString out = text;
    // Each end is tested by itself: "[a" gains only the closing bracket, and an empty text becomes
    // "[]".
    if (!out.startsWith(u'[')) {
        out.prepend(u'[');
    }
    if (!out.endsWith(u']')) {
        out.append(u']');
    }
    return out;
}

QString QuoteNameIfNeeded(const QString& name) {
    if (name.contains(u' ') || name.toLower() != name) {
        return u'"' + name + u'"';
    }
    return name;
}

QString QuoteODBCName(const QString& name) {
    for (QChar c : {u' ', u'$', u'.', u'-'}) {
        if (name.contains(c)) {
            return u'"' + name + u'"';
        }
    }
    return IsReservedWord(name) ? u'"' + name + u'"' : name;
}

QString GetUniqueFieldName(const TFieldMaps& fields, int count, const QString& name) {
    if (name.isEmpty() || count <= 0) {
        return name;
    }
    // count may exceed the number of maps; the smaller of the two keeps the index in range. The
    // cast relies on count being above 0 here.
    const std::size_t limit = qMin<std::size_t>(static_cast<std::size_t>(count), fields.size());
    bool taken = false;
    for (std::size_t i = 0; i < limit && !taken; ++i) {
        taken = fields[i].FieldName == name;
    }
    if (!taken) {
        return name;
    }
    // Built from count, not from limit: with 4 maps and a count of 9 the suffix is _10.
    const QString suffix = u'_' + QString::number(count + 1);
    if (name.endsWith(u']')) {
        return name.left(name.size() - 1) + suffix + u']';
    }
    return name + suffix;
}

QString TextBetween(const QString& openMarker, const QString& closeMarker, const QString& text) {
    const qsizetype close = text.indexOf(closeMarker, 0, Qt::CaseInsensitive);
    const QString before = close >= 0 ? text.left(close) : text;
    // Searched only in front of the close marker, so an open marker that comes later is not found:
    // with "[" and "]", the text "]a[b]" gives an empty result.
    const qsizetype open = before.indexOf(openMarker, 0, Qt::CaseInsensitive);
    return open >= 0 ? before.mid(open + openMarker.size()) : QString();
}

QString GetXMLTagValue(const QString& text, const QString& tag) {
    return TextBetween(u'<' + tag + u'>', QStringLiteral("</") + tag + u'>', text);
}

QString KeepChars(const QString& text, const QString& characters) {
    QString out;
    for (QChar c : text) {
        if (characters.contains(c)) {
            out += c;
        }
    }
    return out;
}

QString DeleteLeadingChars(const QString& text, const QString& characters) {
    qsizetype i = 0;
    while (i < text.size() && characters.contains(text[i])) {
        ++i;
    }
    return text.mid(i);
}

QString DeleteTrailingChars(const QString& text, const QString& characters) {
    qsizetype end = text.size();
    // Works on a set of characters, not on a number: with "0." the text "100.00" shrinks to "1".
    while (end > 0 && characters.contains(text[end - 1])) {
        --end;
    }
    return text.left(end);
}

QString GetPlatformSuffix() {
    // The pointer size tells the build, not the system: a 32-bit program on a 64-bit system
    // reports 32bit.
    return sizeof(void*) == 8 ? QStringLiteral(" (64bit)") : QStringLiteral(" (32bit)");
}

}  // namespace kestrava
