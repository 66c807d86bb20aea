#include "engine/expressions/source_names.h"

#include <QSet>
#include <algorithm>
#include <vector>

#include "platform/script/program.h"

namespace kestrava {

namespace {

bool IsIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

bool IsIdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}

struct Name {
    QString text;
    int index;
};

// The end of the string literal or comment that starts at `pos`, or `pos`
// when none starts there. An unterminated one runs to the end of the text.
qsizetype SkipLiteral(const QString& text, qsizetype pos) {
    const qsizetype n = text.size();
    const QChar c = text[pos];
    if (c == u'\'') {
        qsizetype end = pos + 1;
        while (end < n) {
            if (text[end] == u'\'') {
                if (end + 1 < n && text[end + 1] == u'\'') {
                    end += 2;
                    continue;
                }
                return end + 1;
            }
            ++end;
        }
        return n;
    }
    if (c == u'{') {
        const qsizetype close = text.indexOf(u'}', pos + 1);
        return close < 0 ? n : close + 1;
    }
    if (c == u'(' && pos + 1 < n && text[pos + 1] == u'*') {
        const qsizetype close = text.indexOf(QStringLiteral("*)"), pos + 2);
        return close < 0 ? n : close + 2;
    }
    if (c == u'/' && pos + 1 < n && text[pos + 1] == u'/') {
        qsizetype end = pos + 2;
        while (end < n && text[end] != u'\n' && text[end] != u'\r') {
            ++end;
        }
        return end;
    }
    return pos;
}

// The script's tokens as far as declarations need them: identifiers
// (upper-cased) and single symbol characters, without blanks, literals and
// comments.
QStringList Tokens(const QString& text) {
    QStringList tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype skipped = SkipLiteral(text, i);
        if (skipped != i) {
            if (text[i] == u'\'') {
                tokens << QStringLiteral("'");
            }
            i = skipped;
        } else if (IsIdentStart(text[i])) {
            qsizetype end = i + 1;
            while (end < text.size() && IsIdentChar(text[end])) {
                ++end;
            }
            tokens << text.mid(i, end - i).toUpper();
            i = end;
        } else if (text[i].isSpace()) {
            ++i;
        } else {
            tokens << QString(text[i]);
            ++i;
        }
    }
    return tokens;
}

bool IsProgramStart(const QString& token) {
    return token == u"VAR" || token == u"CONST" || token == u"BEGIN" || token == u"FUNCTION" ||
           token == u"PROCEDURE";
}

// The names the script declares, upper-cased: variables and constants (at
// the start of a declaration in a var or const section), routines, their
// parameters, and the variables of exception handlers.
QSet<QString> DeclaredNames(const QStringList& tokens) {
    QSet<QString> declared;
    bool in_section = false;  // a var or const section
    bool in_params = false;   // a routine's parameter list
    int depth = 0;            // parentheses inside a section
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens[i];
        const QString previous = i > 0 ? tokens[i - 1] : QString();
        const QString next = i + 1 < tokens.size() ? tokens[i + 1] : QString();
        if (t == u"VAR" || t == u"CONST") {
            in_section = !in_params;
            depth = 0;
        } else if (t == u"BEGIN") {
            in_section = false;
        } else if (t == u"FUNCTION" || t == u"PROCEDURE") {
            in_section = false;
            if (!next.isEmpty() && IsIdentStart(next.front())) {
                declared.insert(next);
                in_params = i + 2 < tokens.size() && tokens[i + 2] == u"(";
                if (in_params)
                    i += 2;
            }
        } else if (in_params) {
            if (t == u")") {
                in_params = false;
            } else if (IsIdentStart(t.front()) && t != u"VAR" && t != u"CONST" &&
                       (previous == u"(" || previous == u";" || previous == u"," ||
                        previous == u"VAR" || previous == u"CONST")) {
                declared.insert(t);
            }
        } else if (in_section) {
            if (t == u"(") {
                ++depth;
            } else if (t == u")") {
                --depth;
            } else if (depth == 0 && IsIdentStart(t.front()) &&
                       (previous == u"VAR" || previous == u"CONST" || previous == u";" ||
                        previous == u",")) {
                declared.insert(t);
            }
        } else if (previous == u"ON" && next == u":" && IsIdentStart(t.front())) {
            declared.insert(t);
        }
    }
    return declared;
}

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

// Whether the name from `pos` to `end` is used as a value: no call follows
// and no dot comes before it.
bool UsedAsValue(const QString& text, qsizetype pos, qsizetype end) {
    while (end < text.size() && text[end].isSpace()) {
        ++end;
    }
    if (end < text.size() && text[end] == u'(' &&
        !(end + 1 < text.size() && text[end + 1] == u'*')) {
        return false;
    }
    while (pos > 0 && text[pos - 1].isSpace()) {
        --pos;
    }
    return !(pos > 0 && text[pos - 1] == u'.');
}

}  // namespace

QString RewriteSourceNames(const QString& Text, const QStringList& SourceNames) {
    const QStringList tokens = Tokens(Text);
    QSet<QString> reserved = DeclaredNames(tokens);
    if (!tokens.isEmpty() && IsProgramStart(tokens.front())) {
        reserved.insert(QStringLiteral("RESULT"));
    }
    std::vector<Name> names;
    for (int j = 0; j < SourceNames.size(); ++j) {
        const QString& name = SourceNames[j];
        if (!name.isEmpty()) {
            names.push_back({name, j});
        }
    }
    // Longest first; among equal lengths the source order stays.
    std::stable_sort(names.begin(), names.end(),
                     [](const Name& a, const Name& b) { return a.text.size() > b.text.size(); });
    // A bare name that is a word of the language or one the script declares
    // names nothing of the source.
    std::vector<bool> bare(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const QString& text = names[k].text;
        bare[k] = !script::IsReservedWord(text) && !reserved.contains(text.toUpper());
    }

    QString out;
    out.reserve(Text.size() + 16);
    qsizetype i = 0;
    while (i < Text.size()) {
        const QChar c = Text[i];
        if (const qsizetype end = SkipLiteral(Text, i); end != i) {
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
            for (std::size_t k = 0; k < names.size(); ++k) {
                const Name& n = names[k];
                if (MatchesAt(Text, i, n.text)) {
                    if (!bare[k] || !UsedAsValue(Text, i, i + n.text.size())) {
                        break;  // the word stays as written
                    }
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
