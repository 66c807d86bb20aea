#include "core/zubfunctions/strings.h"

#include <algorithm>

namespace kestrava::zub {
namespace {

constexpr QChar kSpace = u' ';

// Maps each code point on its own; a mapping that would change the number of
// UTF-16 units (none in practice) keeps the original. The text is copied only
// when a unit changes. `ascii` maps the units below 0x80, which most texts
// hold alone, `map` the other code points.
template <typename Ascii, typename Map>
QString MapCodePoints(const QString& s, Ascii ascii, Map map) {
    const qsizetype n = s.size();
    const auto* const in = reinterpret_cast<const char16_t*>(s.constData());
    qsizetype i = 0;
    while (i < n && in[i] < 0x80 && ascii(in[i]) == in[i]) {
        ++i;
    }
    if (i == n) {
        return s;
    }
    QString out(n, Qt::Uninitialized);
    auto* const w = reinterpret_cast<char16_t*>(out.data());
    std::copy_n(in, i, w);
    bool changed = false;
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            w[i] = ascii(c);
            changed = changed || w[i] != c;
            continue;
        }
        w[i] = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            w[i + 1] = in[i + 1];
            const char32_t mapped = map(QChar::surrogateToUcs4(c, in[i + 1]));
            if (QChar::requiresSurrogates(mapped)) {
                w[i] = QChar::highSurrogate(mapped);
                w[i + 1] = QChar::lowSurrogate(mapped);
            }
            changed = changed || w[i] != c || w[i + 1] != in[i + 1];
            ++i;
        } else if (!QChar::isSurrogate(c)) {
            const char32_t mapped = map(c);
            if (!QChar::requiresSurrogates(mapped)) {
                w[i] = static_cast<char16_t>(mapped);
            }
            changed = changed || w[i] != c;
        }
    }
    // Not `changed ? out : s`, which would copy `out` (two atomic counts)
    // instead of moving it.
    if (!changed) {
        return s;
    }
    return out;
}

char32_t UpperAscii(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

char32_t LowerAscii(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

bool StartsWithNoCase(const QString& s, const QString& prefix) {
    return s.size() >= prefix.size() && UpperCase(s.left(prefix.size())) == UpperCase(prefix);
}

bool EndsWithNoCase(const QString& s, const QString& suffix) {
    return s.size() >= suffix.size() && UpperCase(s.right(suffix.size())) == UpperCase(suffix);
}

}  // namespace

// ASCII letters are mapped inline: most texts are mostly ASCII.
QString UpperCase(const QString& s) {
    return MapCodePoints(
        s, [](char16_t c) { return static_cast<char16_t>(UpperAscii(c)); },
        [](char32_t c) { return QChar::toUpper(c); });
}

QString LowerCase(const QString& s) {
    return MapCodePoints(
        s, [](char16_t c) { return static_cast<char16_t>(LowerAscii(c)); },
        [](char32_t c) { return QChar::toLower(c); });
}

QString ProperCase(const QString& s) {
    if (s.isEmpty()) {
        return s;
    }
    QString out = LowerCase(s);
    out[0] = out[0].toUpper();
    for (qsizetype i = 1; i < out.size(); ++i) {
        if (out[i - 1] == kSpace && out[i] != kSpace) {
            out[i] = out[i].toUpper();
        }
    }
    return out;
}

QString SubString(const QString& s, int index, int count) {
    if (count < 0 || index > s.size()) {
        return {};
    }
    const qsizetype from = index < 1 ? 0 : index - 1;
    return s.mid(from, count);
}

QString LeftString(const QString& s, int count) {
    return count <= 0 ? QString() : s.left(count);
}

QString RightString(const QString& s, int count) {
    return count <= 0 ? QString() : s.right(count);
}

QString LeftDelete(const QString& s, int length) {
    if (length <= 0) {
        return s;
    }
    return length >= s.size() ? QString() : s.mid(length);
}

QString RightDelete(const QString& s, int length) {
    if (length <= 0) {
        return s;
    }
    return length >= s.size() ? QString() : s.left(s.size() - length);
}

QString DeleteAt(const QString& s, int index, int count) {
    if (index < 1 || index > s.size() || count <= 0) {
        return s;
    }
    QString out = s;
    out.remove(index - 1, count);
    return out;
}

QString Replace(const QString& s, const QString& old_pattern, const QString& new_pattern) {
    if (old_pattern.isEmpty()) {
        return s;
    }
    QString out = s;
    out.replace(old_pattern, new_pattern, Qt::CaseSensitive);
    return out;
}

QString AddCharLeft(QChar fill, const QString& s, int count) {
    if (fill.isNull() || s.size() >= count) {
        return s;
    }
    return QString(count - s.size(), fill) + s;
}

QString AddCharRight(QChar fill, const QString& s, int count) {
    if (fill.isNull() || s.size() >= count) {
        return s;
    }
    return s + QString(count - s.size(), fill);
}

QString MakeString(QChar fill, int count) {
    if (fill.isNull() || count <= 0) {
        return {};
    }
    return QString(count, fill);
}

QString DeleteSpaces(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == kSpace && i > 0 && s[i - 1] == kSpace) {
            continue;
        }
        out.append(s[i]);
    }
    return out;
}

QString DeleteCharacters(const QString& s, const QString& characters) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (!characters.contains(c)) {
            out.append(c);
        }
    }
    return out;
}

QString EnsurePrefix(const QString& s, const QString& prefix) {
    return StartsWithNoCase(s, prefix) ? s : prefix + s;
}

QString EnsureSuffix(const QString& s, const QString& suffix) {
    return EndsWithNoCase(s, suffix) ? s : s + suffix;
}

QString EnsureNoPrefix(const QString& s, const QString& prefix) {
    return StartsWithNoCase(s, prefix) ? s.mid(prefix.size()) : s;
}

QString EnsureNoSuffix(const QString& s, const QString& suffix) {
    return EndsWithNoCase(s, suffix) ? s.left(s.size() - suffix.size()) : s;
}

int Sign(double value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

}  // namespace kestrava::zub
