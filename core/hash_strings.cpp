/*
 * Keeps key and value pairs in UTF-8 and finds them by hash in two ways. items_ owns the items and
 * gives them positions, while slots_ is an open-addressed table of plain pointers to the same
 * items. FindItem probes the table and leaves the order alone; FindIndex does a binary search over
 * items_ and first sorts them by hash if needed, which moves positions. Every insertion passes
 * through InsertItem and every removal through Remove, which keep both structures in step. An
 * item's HashValue must be set before it is indexed and must not change afterwards.
 */
#include "core/hash_strings.h"

#include <algorithm>
#include <new>

#include "platform/rtl/exception.h"

namespace kestrava {
namespace {

char AsciiUpper(char c) {
    // UTF-8 bytes of letters outside ASCII are not in this range and pass through unchanged, so
    // folding never damages a character.
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

QString AsciiUpper(const QString& text) {
    QString r = text;
    for (QChar& c : r) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return r;
}

// Wildcard match on UTF-16 code units: "*" any run, "?" one unit.
bool WildcardMatch(const QString& pattern, const QString& text) {
    // On a mismatch the last star takes one more unit and matching restarts behind it. With "a*c"
    // and "abcbc" the first "c" matches too early, the star then grows to "bcb", and the last "c"
    // completes the match.
    qsizetype p = 0, t = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// The UTF-8 of `text` in a buffer of its exact size.
QByteArray Utf8Of(const QString& text) {
    const qsizetype n = text.size();
    const auto* const units = reinterpret_cast<const char16_t*>(text.constData());
    // Pure ASCII has one byte for each unit, so the size is known beforehand and the units can be
    // narrowed directly. Other text is converted first and then squeezed to drop spare room.
    if (std::all_of(units, units + n, [](char16_t c) { return c < 0x80; })) {
        QByteArray out(n, Qt::Uninitialized);
        std::copy_n(units, n, out.data());
        return out;
    }
    QByteArray out = text.toUtf8();
    out.squeeze();
    return out;
}

// An item holding `key` and `value` behind it; its Key and Value refer to
// those bytes.
std::unique_ptr<TmwHashStringItem> ItemWithBytes(QByteArrayView key, QByteArrayView value) {
    // The 2 is for a NUL behind each text: key "ab" and value "xyz" take 2 + 3 + 2 = 7 bytes after
    // the item.
    const std::size_t size =
        sizeof(TmwHashStringItem) + std::size_t(key.size()) + std::size_t(value.size()) + 2;
    void* const block = ::operator new(size);
    auto* const item = new (block) TmwHashStringItem;
    char* const bytes = static_cast<char*>(block) + sizeof(TmwHashStringItem);
    std::copy_n(key.data(), key.size(), bytes);
    bytes[key.size()] = '\0';
    char* const valueBytes = bytes + key.size() + 1;
    std::copy_n(value.data(), value.size(), valueBytes);
    valueBytes[value.size()] = '\0';
    // fromRawData neither copies nor owns the bytes, so Key and Value, and shared copies of them,
    // are good only as long as the item's block.
    item->Key = QByteArray::fromRawData(bytes, key.size());
    item->Value = QByteArray::fromRawData(valueBytes, value.size());
    return std::unique_ptr<TmwHashStringItem>(item);
}

}  // namespace

TmwHashStrings::TmwHashStrings() = default;

TmwHashStrings::~TmwHashStrings() = default;

std::unique_ptr<TmwHashStringItem> TmwHashStrings::NewItem() {
    return std::make_unique<TmwHashStringItem>();
}

std::uint32_t TmwHashStrings::HashOf(const QByteArray& utf8Key) const {
    // FNV-1a over the UTF-8 bytes.
    std::uint32_t h = 2166136261u;
    for (char c : utf8Key) {
        // Must fold exactly as KeysMatch does; otherwise two keys that count as equal would start
        // probing at different slots.
        if (!caseSensitive_)
            c = AsciiUpper(c);
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    // Clears the top bit, so a hash also fits a signed 32-bit integer.
    return h & 0x7fffffffu;
}

std::uint32_t TmwHashStrings::HashOf(const QString& key) const {
    return HashOf(key.toUtf8());
}

bool TmwHashStrings::KeysMatch(const QByteArray& a, const QByteArray& b) const {
    if (a.size() != b.size())
        return false;
    if (caseSensitive_)
        return a == b;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

void TmwHashStrings::SetCapacity(int count) {
    // The capacity never falls below the number of items held.
    capacity_ = std::max(count, Count());
    items_.reserve(static_cast<std::size_t>(capacity_));
}

void TmwHashStrings::IndexItem(TmwHashStringItem* item) {
    // Keeps at least half of the slots free, so a probe always meets an empty one and ends. With
    // 16 slots the ninth item gives 18 > 16 and doubles the table; the nested calls then see 18
    // against 32 and do not grow it again. Sizes stay powers of two, which the mask needs.
    if ((Count() + 1) * 2 > static_cast<int>(slots_.size())) {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.item)
                IndexItem(s.item);
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = item->HashValue & mask;
    while (slots_[i].item)
        i = (i + 1) & mask;
    slots_[i] = Slot{item->HashValue, item};
}

// The item must be in the table, since the first loop stops only when it meets it.
void TmwHashStrings::UnindexItem(const TmwHashStringItem* item) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = item->HashValue & mask;
    while (slots_[i].item != item)
        i = (i + 1) & mask;
    // Moves back each later item of the run that may stand in the freed slot,
    // so that no probe stops short of it.
    for (std::size_t j = (i + 1) & mask; slots_[j].item; j = (j + 1) & mask) {
        const std::size_t home = slots_[j].hash & mask;
        // True when the item's home slot lies at or before the gap, counted around the end of the
        // table. With the gap at 3, an item at 5 with home 2 moves (3 >= 2), while one with home 4
        // stays (1 < 2).
        if (((j - home) & mask) >= ((j - i) & mask)) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = Slot{};
}

int TmwHashStrings::InsertItem(int index, std::unique_ptr<TmwHashStringItem> item) {
    if (Count() == capacity_) {
        // The nominal capacity grows by a tenth plus one, 100 items giving 111, but the real
        // reservation at least doubles, so a run of appends does not move the whole array every
        // few items.
        capacity_ = Count() + Count() / 10 + 1;
        if (items_.capacity() < static_cast<std::size_t>(capacity_))
            items_.reserve(std::max<std::size_t>(capacity_, items_.capacity() * 2));
    }
    index = std::clamp(index, 0, Count());
    // Has to come before the insert, which moves the pointer away; the growth test also counts on
    // the new item not being in Count() yet.
    IndexItem(item.get());
    items_.insert(items_.begin() + index, std::move(item));
    return index;
}

int TmwHashStrings::Append(std::unique_ptr<TmwHashStringItem> item) {
    item->HashValue = HashOf(item->Key);
    return AppendHashed(std::move(item));
}

int TmwHashStrings::AppendHashed(std::unique_ptr<TmwHashStringItem> item) {
    // Records the position at the time of appending. Sorting does not update it.
    item->ValueIndex = Count();
    sorted_ = false;
    return InsertItem(Count(), std::move(item));
}

// Does not look for an existing key, so duplicates are possible; SetValueOf is the call that
// replaces.
int TmwHashStrings::Add(const QString& key) {
    auto item = NewItem();
    item->Key = key.toUtf8();
    return Append(std::move(item));
}

int TmwHashStrings::Add(std::unique_ptr<TmwHashStringItem> item) {
    return Append(std::move(item));
}

int TmwHashStrings::SpeedyAdd(const QByteArray& utf8Key) {
    auto item = NewItem();
    item->Key = utf8Key;
    return Append(std::move(item));
}

void TmwHashStrings::QuickSort() {
    if (Count() >= 2) {
        // Only the pointers move, so the slot table stays valid. Items with equal hashes end up in
        // no particular order.
        std::sort(items_.begin(), items_.end(),
                  [](const auto& a, const auto& b) { return a->HashValue < b->HashValue; });
    }
    sorted_ = true;
}

int TmwHashStrings::InsertSorted(std::unique_ptr<TmwHashStringItem> item) {
    item->HashValue = HashOf(item->Key);
    if (!sorted_)
        QuickSort();
    // The new item goes in front of others with the same hash, which keeps the list sorted, so
    // sorted_ can stay true.
    const auto at = std::lower_bound(items_.begin(), items_.end(), item->HashValue,
                                     [](const std::unique_ptr<TmwHashStringItem>& i,
                                        std::uint32_t h) { return i->HashValue < h; });
    return InsertItem(static_cast<int>(at - items_.begin()), std::move(item));
}

int TmwHashStrings::AddSorted(const QString& key) {
    auto item = NewItem();
    item->Key = key.toUtf8();
    return InsertSorted(std::move(item));
}

int TmwHashStrings::AddSorted(std::unique_ptr<TmwHashStringItem> item) {
    return InsertSorted(std::move(item));
}

// May sort the list, so positions obtained earlier can be out of date after this call.
int TmwHashStrings::FindIndex(const QByteArray& utf8Key) {
    if (!sorted_)
        QuickSort();
    const std::uint32_t h = HashOf(utf8Key);
    auto it = std::lower_bound(items_.begin(), items_.end(), h,
                               [](const std::unique_ptr<TmwHashStringItem>& i, std::uint32_t v) {
                                   return i->HashValue < v;
                               });
    // Different keys can share a hash, so the whole run of equal hashes is compared by key.
    for (; it != items_.end() && (*it)->HashValue == h; ++it) {
        if (KeysMatch((*it)->Key, utf8Key))
            return static_cast<int>(it - items_.begin());
    }
    return -1;
}

TmwHashStringItem* TmwHashStrings::FindItem(const QByteArray& utf8Key) const {
    return FindItem(utf8Key, HashOf(utf8Key));
}

// `h` must be the hash of `utf8Key` under the current case setting.
TmwHashStringItem* TmwHashStrings::FindItem(const QByteArray& utf8Key, std::uint32_t h) const {
    // Without slots the mask below would wrap round to a huge value.
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask; slots_[i].item; i = (i + 1) & mask) {
        if (slots_[i].hash == h && KeysMatch(slots_[i].item->Key, utf8Key))
            return slots_[i].item;
    }
    return nullptr;
}

int TmwHashStrings::IndexOf(const QString& key) {
    return FindIndex(key.toUtf8());
}

QString TmwHashStrings::GetValueOf(const QString& name) const {
    const TmwHashStringItem* item = FindItem(name.toUtf8());
    // A missing key gives a null string, which compares equal to an empty value.
    return item ? QString::fromUtf8(item->Value) : QString();
}

void TmwHashStrings::SetValueOf(const QString& name, const QString& value) {
    const QByteArray key = Utf8Of(name);
    const std::uint32_t hash = HashOf(key);
    if (TmwHashStringItem* found = FindItem(key, hash)) {
        // Only the value changes; when case is ignored, the key keeps the spelling it was first
        // stored with.
        found->Value = Utf8Of(value);
        return;
    }
    auto item = ItemWithBytes(key, Utf8Of(value));
    item->HashValue = hash;
    AppendHashed(std::move(item));
}

// The returned position is the one after any sorting done by IndexOf, or -1 when the key is
// missing.
int TmwHashStrings::Remove(const QString& key) {
    const int i = IndexOf(key);
    if (i < 0)
        return i;
    // Must precede the erase, which destroys the item whose hash and address are needed here.
    UnindexItem(items_[i].get());
    items_.erase(items_.begin() + i);
    return i;
}

PmwHashStringItem TmwHashStrings::GetItems(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[index].get();
}

// Marks every item anew, so marks of an earlier search are lost. foundValueIndex_ becomes the
// position of the first match, or -1, and `caseSensitive` is independent of the list's own
// setting.
void TmwHashStrings::Search(const QString& pattern, bool caseSensitive) {
    foundValueIndex_ = -1;
    const bool all = pattern == QLatin1String("*");
    const QString p = caseSensitive ? pattern : AsciiUpper(pattern);
    for (int i = 0; i < Count(); ++i) {
        TmwHashStringItem& item = *items_[i];
        const QString key = QString::fromUtf8(item.Key);
        item.Selected = all || WildcardMatch(p, caseSensitive ? key : AsciiUpper(key));
        if (item.Selected && foundValueIndex_ < 0)
            foundValueIndex_ = i;
    }
}

void TmwHashStrings::UnMark() {
    for (auto& item : items_)
        item->Selected = false;
}

QString TmwHashStrings::ReplaceVariables(const QString& text) const {
    QString result = text;
    for (const auto& item : items_) {
        // Replacing an empty string would insert the value between all characters.
        if (item->Key.isEmpty())
            continue;
        // Works on the result so far, so values can be replaced in turn: with A giving "B" and B
        // giving "C", the text "A" becomes "C" if A comes first and "B" otherwise. The outcome can
        // therefore depend on whether the list was sorted.
        result.replace(QString::fromUtf8(item->Key), QString::fromUtf8(item->Value),
                       Qt::CaseInsensitive);
    }
    return result;
}

void TmwHashStrings::Clear() {
    // The slots hold plain pointers into items_, so they go first.
    slots_.clear();
    slots_.shrink_to_fit();
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
}

void TmwHashStrings::SetCaseSensitive(bool value) {
    if (value == caseSensitive_)
        return;
    // Stored hashes and slot places depend on the case setting, so it cannot change while items
    // exist. Setting the present value again is accepted at any time.
    if (Count() > 0)
        throw rtl::Exception(QStringLiteral("Must be empty"));
    caseSensitive_ = value;
}

}  // namespace kestrava
