#include "core/zubfunctions/strings.h"

#include <algorithm>
#include <utility>

namespace kestrava::zub {
namespace {

constexpr QChar kSpace = u' ';

// Maps each code point of in[i, n) into w[i, n) (which may be `in` itself);
// a mapping that would change the number of UTF-16 units (none in practice)
// keeps the original. `ascii` maps the units below 0x80, `map` the other
// code points. Whether a unit changed.
template <typename Ascii, typename Map>
bool MapUnits(const char16_t* in, char16_t* w, qsizetype i, qsizetype n, Ascii ascii, Map map) {
    bool changed = false;
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            w[i] = ascii(c);
            changed = changed || w[i] != c;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            const char16_t low = in[i + 1];
            const char32_t mapped = map(QChar::surrogateToUcs4(c, low));
            w[i] = c;
            w[i + 1] = low;
            if (QChar::requiresSurrogates(mapped)) {
                w[i] = QChar::highSurrogate(mapped);
                w[i + 1] = QChar::lowSurrogate(mapped);
            }
            changed = changed || w[i] != c || w[i + 1] != low;
            ++i;
        } else {
            w[i] = c;
            if (!QChar::isSurrogate(c)) {
                const char32_t mapped = map(c);
                if (!QChar::requiresSurrogates(mapped)) {
                    w[i] = static_cast<char16_t>(mapped);
                }
            }
            changed = changed || w[i] != c;
        }
    }
    return changed;
}

// The first unit the mapping may change: most texts are ASCII, and many
// already in the wanted case.
template <typename Ascii>
qsizetype FirstToMap(const QString& s, Ascii ascii) {
    const auto* const in = reinterpret_cast<const char16_t*>(s.constData());
    qsizetype i = 0;
    while (i < s.size() && in[i] < 0x80 && ascii(in[i]) == in[i]) {
        ++i;
    }
    return i;
}

// Each code point mapped on its own; the text is copied only when a unit
// changes.
template <typename Ascii, typename Map>
QString MapCodePoints(const QString& s, Ascii ascii, Map map) {
    const qsizetype n = s.size();
    const qsizetype i = FirstToMap(s, ascii);
    if (i == n) {
        return s;
    }
    const auto* const in = reinterpret_cast<const char16_t*>(s.constData());
    QString out(n, Qt::Uninitialized);
    auto* const w = reinterpret_cast<char16_t*>(out.data());
    std::copy_n(in, i, w);
    // Not `changed ? out : s`, which would copy `out` (two atomic counts)
    // instead of moving it.
    if (!MapUnits(in, w, i, n, ascii, map)) {
        return s;
    }
    return out;
}

// The same in the text's own buffer when nothing else shares it.
template <typename Ascii, typename Map>
QString MapCodePoints(QString&& s, Ascii ascii, Map map) {
    if (!s.isDetached()) {
        return MapCodePoints(std::as_const(s), ascii, map);
    }
    const qsizetype i = FirstToMap(s, ascii);
    if (i < s.size()) {
        auto* const w = reinterpret_cast<char16_t*>(s.data());
        MapUnits(w, w, i, s.size(), ascii, map);
    }
    return std::move(s);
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

QString UpperCase(QString&& s) {
    return MapCodePoints(
        std::move(s), [](char16_t c) { return static_cast<char16_t>(UpperAscii(c)); },
        [](char32_t c) { return QChar::toUpper(c); });
}

QString LowerCase(QString&& s) {
    return MapCodePoints(
        std::move(s), [](char16_t c) { return static_cast<char16_t>(LowerAscii(c)); },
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
