/*
 * Writes and reads lists as one line of separated, optionally quoted items. Joining quotes exactly
 * the items that splitting would otherwise cut or lose, so a joined list splits back into the same
 * items.
 */
#include "editor/connections/delimited_text.h"

namespace kestrava::editor {

namespace {

// An empty item needs quotes too: a list of one empty item would otherwise become empty text,
// which reads back as no items.
bool NeedsQuotes(const QString& item, QChar separator) {
    if (item.isEmpty())
        return true;
    for (const QChar c : item)
        if (c.unicode() <= ' ' || c == separator || c == QLatin1Char('"'))
            return true;
    return false;
}

bool IsBlank(QChar c) { return c.unicode() <= ' '; }

}  // namespace

QString JoinDelimitedText(const QStringList& items, QChar separator) {
    QString text;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        const QString& item = items[i];
        if (NeedsQuotes(item, separator)) {
            QString doubled = item;
            doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
            text += QLatin1Char('"') + doubled + QLatin1Char('"');
        } else {
            text += item;
        }
    }
    return text;
}

// The text a,"b ""c""", gives three items: a, then b "c", then an empty one for the separator at
// the end. Blanks around a separator are skipped, and a blank alone also ends an item, so "a b"
// gives two.
QStringList SplitDelimitedText(const QString& text, QChar separator) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote within the item; a single one closes
                    // it. A missing closing quote lets the item run to the end of the text.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Text after the closing quote up to the next break belongs to the item.
            while (i < n && !IsBlank(text[i]) && text[i] != separator)
                item += text[i++];
        } else {
            while (i < n && !IsBlank(text[i]) && text[i] != separator)
                item += text[i++];
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == separator) {
            ++i;
            skipBlanks();
            // A separator at the very end still closes an empty item.
            if (i >= n)
                items << QString();
        }
    }
    return items;
}

}  // namespace kestrava::editor
