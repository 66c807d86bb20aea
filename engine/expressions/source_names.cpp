#include "engine/expressions/source_names.h"

#include <algorithm>
#include <vector>

namespace kestrava {

namespace {

bool IsIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

struct Name {
    QString text;
    int index;
};

// Whether `name` stands at `pos` of `text` as a whole word: it matches
// ignoring case and neither neighbour continues an identifier that the name
// begins or ends with.
bool MatchesAt(const QString& text, qsizetype pos, const QString& name) {
    if (pos + name.size() > text.size() ||
        QStringView(text).mid(pos, name.size()).compare(name, Qt::CaseInsensitive) != 0) {
        return false;
    }
    if (pos > 0 && IsIdentChar(name.front()) && IsIdentChar(text[pos - 1])) {
        return false;
    }
    const qsizetype end = pos + name.size();
    return !(end < text.size() && IsIdentChar(name.back()) && IsIdentChar(text[end]));
}

}  // namespace

QString RewriteSourceNames(const QString& Text, const QStringList& SourceNames) {
    std::vector<Name> names;
    for (int j = 0; j < SourceNames.size(); ++j) {
        if (!SourceNames[j].isEmpty()) {
            names.push_back({SourceNames[j], j});
        }
    }
    // Longest first; among equal lengths the source order stays.
    std::stable_sort(names.begin(), names.end(),
                     [](const Name& a, const Name& b) { return a.text.size() > b.text.size(); });

    QString out;
    out.reserve(Text.size() + 16);
    qsizetype i = 0;
    while (i < Text.size()) {
        const QChar c = Text[i];
        if (c == u'\'') {
            // A string literal, its doubled quotes included.
            qsizetype end = i + 1;
            while (end < Text.size()) {
                if (Text[end] == u'\'') {
                    if (end + 1 < Text.size() && Text[end + 1] == u'\'') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            out += QStringView(Text).mid(i, end - i);
            i = end;
            continue;
        }
        bool replaced = false;
        if (c == u'"') {
            for (const Name& n : names) {
                const qsizetype close = i + 1 + n.text.size();
                if (close < Text.size() && Text[close] == u'"' &&
                    QStringView(Text)
                            .mid(i + 1, n.text.size())
                            .compare(n.text, Qt::CaseInsensitive) == 0) {
                    out += QStringLiteral("GetSFS(%1)").arg(n.index);
                    i = close + 1;
                    replaced = true;
                    break;
                }
            }
        } else {
            for (const Name& n : names) {
                if (MatchesAt(Text, i, n.text)) {
                    out += QStringLiteral("GetSFF(%1)").arg(n.index);
                    i += n.text.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (replaced) {
            continue;
        }
        if (IsIdentChar(c)) {
            // Skip the rest of the identifier, so no name matches inside it.
            qsizetype end = i + 1;
            while (end < Text.size() && IsIdentChar(Text[end])) {
                ++end;
            }
            out += QStringView(Text).mid(i, end - i);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace kestrava
