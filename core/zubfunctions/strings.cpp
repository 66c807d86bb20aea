#include "core/zubfunctions/strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kestrava::zub {
namespace {

constexpr QChar kSpace = u' ';

enum class Case { kUpper, kLower };

// One ASCII unit, without a branch.
template <Case kCase>
char16_t MapAscii(char16_t c) {
    if constexpr (kCase == Case::kUpper) {
        return static_cast<char16_t>(c - (static_cast<char16_t>(c - u'a') < 26 ? 32 : 0));
    } else {
        return static_cast<char16_t>(c + (static_cast<char16_t>(c - u'A') < 26 ? 32 : 0));
    }
}

// Four units at a time in one 64-bit word, a unit in each 16-bit lane.
constexpr std::uint64_t kLanes = 0x0001000100010001;
constexpr std::uint64_t kBeyondAscii = kLanes * 0xFF80;

std::uint64_t LoadFour(const char16_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

void StoreFour(char16_t* p, std::uint64_t x) {
    std::memcpy(p, &x, sizeof x);
}

// For four ASCII units: 0x20 in the lanes of the letters the mapping
// changes, the bit that tells the cases apart. A lane plus (0x80 - c) has
// bit 7 set from c on, and never carries into the next lane.
template <Case kCase>
std::uint64_t CaseBits(std::uint64_t x) {
    constexpr char16_t first = kCase == Case::kUpper ? u'a' : u'A';
    const std::uint64_t from_first = x + kLanes * (0x80 - first);
    const std::uint64_t after_last = x + kLanes * (0x80 - first - 26);
    return (from_first & ~after_last & (kLanes * 0x80)) >> 2;
}

template <Case kCase>
char32_t MapCodePoint(char32_t c) {
    return kCase == Case::kUpper ? QChar::toUpper(c) : QChar::toLower(c);
}

// The mapping of each unit of the Basic Multilingual Plane, as what it adds
// to the unit (modulo 2^16), in pages of 256 units: asking Qt's tables for
// each unit costs far more. A unit whose mapping would need two units, and a
// surrogate, maps to itself; the pages where nothing changes share one page
// of zeros.
template <Case kCase>
class CaseTable {
  public:
    [[gnu::noinline]] CaseTable() {
        std::vector<char16_t> steps(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            const char32_t mapped = QChar::isSurrogate(c) ? c : MapCodePoint<kCase>(c);
            if (!QChar::requiresSurrogates(mapped)) {
                steps[c] = static_cast<char16_t>(mapped - c);
            }
        }
        std::size_t kept[kPages];
        std::size_t count = 1;  // the shared page of zeros first
        for (std::size_t page = 0; page < kPages; ++page) {
            const auto first = steps.begin() + static_cast<std::ptrdiff_t>(page * kPage);
            const bool changes =
                std::any_of(first, first + kPage, [](char16_t step) { return step != 0; });
            kept[page] = changes ? count++ : 0;
        }
        steps_.assign(count * kPage, 0);
        for (std::size_t page = 0; page < kPages; ++page) {
            if (kept[page] != 0) {
                std::copy_n(steps.begin() + static_cast<std::ptrdiff_t>(page * kPage), kPage,
                            steps_.begin() + static_cast<std::ptrdiff_t>(kept[page] * kPage));
            }
            pages_[page] = steps_.data() + kept[page] * kPage;
        }
    }
    char16_t Map(char16_t c) const {
        return static_cast<char16_t>(c + pages_[c >> 8][c & (kPage - 1)]);
    }

  private:
    static constexpr std::size_t kPage = 256;
    static constexpr std::size_t kPages = 0x10000 / kPage;
    const char16_t* pages_[kPages];
    std::vector<char16_t> steps_;
};

// Made on first use: a process that never maps a case pays nothing.
template <Case kCase>
[[gnu::always_inline]] inline const CaseTable<kCase>& TableOf() {
    static const CaseTable<kCase> table;
    return table;
}

// Maps the surrogate at in[i] into w: a pair as the code point it makes (a
// mapping that would change the number of units, none in practice, keeps
// the original), a lone one as itself. Where the next code point starts;
// `diff` collects the changed bits.
template <Case kCase>
[[gnu::noinline]] qsizetype MapSurrogate(const char16_t* in, char16_t* w, qsizetype i, qsizetype n,
                                         std::uint64_t& diff) {
    const char16_t c = in[i];
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
        const char16_t low = in[i + 1];
        const char32_t mapped = MapCodePoint<kCase>(QChar::surrogateToUcs4(c, low));
        w[i] = c;
        w[i + 1] = low;
        if (QChar::requiresSurrogates(mapped)) {
            w[i] = QChar::highSurrogate(mapped);
            w[i + 1] = QChar::lowSurrogate(mapped);
        }
        diff |= (w[i] ^ c) | (w[i + 1] ^ low);
        return i + 2;
    }
    w[i] = c;
    return i + 1;
}

// Maps each code point of in[i, n) into w[i, n) (which may be `in` itself).
// Whether a unit changed.
template <Case kCase>
bool MapUnits(const char16_t* in, char16_t* w, qsizetype i, qsizetype n) {
    const CaseTable<kCase>& table = TableOf<kCase>();
    std::uint64_t diff = 0;
    while (i < n) {
        for (; n - i >= 4; i += 4) {
            const std::uint64_t x = LoadFour(in + i);
            if (x & kBeyondAscii) {
                break;
            }
            const std::uint64_t bits = CaseBits<kCase>(x);
            diff |= bits;
            StoreFour(w + i, x ^ bits);
        }
        for (; i < n && in[i] < 0x80; ++i) {
            const char16_t c = in[i];
            const char16_t mapped = MapAscii<kCase>(c);
            diff |= c ^ mapped;
            w[i] = mapped;
        }
        for (; i < n && in[i] >= 0x80 && !QChar::isSurrogate(in[i]); ++i) {
            const char16_t c = in[i];
            const char16_t mapped = table.Map(c);
            diff |= c ^ mapped;
            w[i] = mapped;
        }
        if (i < n && QChar::isSurrogate(in[i])) {
            i = MapSurrogate<kCase>(in, w, i, n, diff);
        }
    }
    return diff != 0;
}

// The first unit the mapping may change: most texts are ASCII, and many
// already in the wanted case.
template <Case kCase>
qsizetype FirstToMap(const char16_t* in, qsizetype n) {
    qsizetype i = 0;
    for (; n - i >= 4; i += 4) {
        const std::uint64_t x = LoadFour(in + i);
        if ((x & kBeyondAscii) || CaseBits<kCase>(x)) {
            break;
        }
    }
    while (i < n && in[i] < 0x80 && MapAscii<kCase>(in[i]) == in[i]) {
        ++i;
    }
    return i;
}

const char16_t* Units(const QString& s) {
    return reinterpret_cast<const char16_t*>(s.constData());
}

// `s` mapped from its unit i on into a copy; `s` itself when nothing changes.
template <Case kCase>
QString MapCopy(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    const char16_t* const in = Units(s);
    QString out(n, Qt::Uninitialized);
    auto* const w = reinterpret_cast<char16_t*>(out.data());
    std::copy_n(in, i, w);
    // Not `changed ? out : s`, which would copy `out` (two atomic counts)
    // instead of moving it.
    if (!MapUnits<kCase>(in, w, i, n)) {
        return s;
    }
    return out;
}

// Each code point mapped on its own; the text is copied only when a unit
// changes.
template <Case kCase>
QString MapCodePoints(const QString& s) {
    const qsizetype i = FirstToMap<kCase>(Units(s), s.size());
    if (i == s.size()) {
        return s;
    }
    return MapCopy<kCase>(s, i);
}

// The same in the text's own buffer when nothing else shares it.
template <Case kCase>
QString MapCodePoints(QString&& s) {
    const qsizetype i = FirstToMap<kCase>(Units(s), s.size());
    if (i == s.size()) {
        return std::move(s);
    }
    if (!s.isDetached()) {
        return MapCopy<kCase>(s, i);
    }
    auto* const w = reinterpret_cast<char16_t*>(s.data());
    MapUnits<kCase>(w, w, i, s.size());
    return std::move(s);
}

bool StartsWithNoCase(const QString& s, const QString& prefix) {
    return s.size() >= prefix.size() && UpperCase(s.left(prefix.size())) == UpperCase(prefix);
}

bool EndsWithNoCase(const QString& s, const QString& suffix) {
    return s.size() >= suffix.size() && UpperCase(s.right(suffix.size())) == UpperCase(suffix);
}

}  // namespace

QString UpperCase(const QString& s) {
    return MapCodePoints<Case::kUpper>(s);
}

QString LowerCase(const QString& s) {
    return MapCodePoints<Case::kLower>(s);
}

QString UpperCase(QString&& s) {
    return MapCodePoints<Case::kUpper>(std::move(s));
}

QString LowerCase(QString&& s) {
    return MapCodePoints<Case::kLower>(std::move(s));
}

// w[i, n) mapped where it is. A text of 16 units or more is mapped four
// ASCII units at a time up to its first unit beyond ASCII; it ends with the
// last four, which may overlap units mapped already: mapping an ASCII unit
// twice gives what mapping it once gave. Every other unit goes through the
// table, shorter texts wholly: one loop for every script costs less than
// the mispredicted branches between ASCII and the rest.
template <Case kCase>
void MapInPlace(char16_t* w, qsizetype i, qsizetype n) {
    if (n - i >= 16) {
        for (;; i += 4) {
            if (n - i < 4) {
                i = n - 4;
            }
            const std::uint64_t x = LoadFour(w + i);
            if (x & kBeyondAscii) {
                break;
            }
            StoreFour(w + i, x ^ CaseBits<kCase>(x));
            if (i + 4 == n) {
                return;
            }
        }
    }
    const CaseTable<kCase>& table = TableOf<kCase>();
    std::uint64_t diff = 0;
    while (i < n) {
        const char16_t c = w[i];
        if (QChar::isSurrogate(c)) [[unlikely]] {
            i = MapSurrogate<kCase>(w, w, i, n, diff);
            continue;
        }
        w[i] = table.Map(c);
        ++i;
    }
}

std::size_t UpperCase(char16_t* text, std::size_t from, std::size_t size) {
    MapInPlace<Case::kUpper>(text, static_cast<qsizetype>(from), static_cast<qsizetype>(size));
    return size;
}

std::size_t LowerCase(char16_t* text, std::size_t from, std::size_t size) {
    MapInPlace<Case::kLower>(text, static_cast<qsizetype>(from), static_cast<qsizetype>(size));
    return size;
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
