// TmwHashStrings: a list of key and value pairs kept in the order of a hash of
// the key, so that a key is found by a binary search on the hash and a short
// comparison among the items that share it. The import driver keeps the
// variables of a job in one; the list also marks keys by a wildcard pattern and
// replaces every key by its value in a text.
//
// Keys are compared ignoring ASCII letter case unless the list is made case
// sensitive while it is empty; the hash folds ASCII letter case in the same
// mode, so keys that differ only in case always meet.
//
// Beside the hash order the list keeps a hash table of its items, so that
// GetValueOf and SetValueOf find a key without sorting: a job that adds a new
// variable in every row would otherwise sort the whole list again for each.
// The table is one open-addressed array of hashes and items, so a variable
// costs no allocation of its own there and a lookup stays in that array until
// the key compares; the item array grows by doubling whatever Capacity()
// says, so a million variables are not copied again at every tenth. The
// lookups that answer an index (IndexOf, Remove, AddSorted) sort an unsorted
// list first.
//
// Keys and values are held as UTF-8 and converted at the interface. The list
// owns its items. A job's variable costs one allocation: its item with the
// key and value bytes behind it (a million variables would otherwise take
// three times as many, and twice the memory). Not thread safe: one thread
// uses a list at a time.
#ifndef KESTRAVA_CORE_HASH_STRINGS_H_
#define KESTRAVA_CORE_HASH_STRINGS_H_

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrava {

// An item that SetValueOf adds holds the bytes of its key and value itself,
// behind it, in one allocation; Key and Value then refer to them without
// owning them, so a copy of either that is to outlive the item must copy its
// bytes (QString::fromUtf8, QByteArray(data, size)).
struct TmwHashStringItem {
    std::int32_t ValueIndex = 0;  // number of items the list held when the item was added
    std::uint32_t HashValue = 0;  // TmwHashStrings::HashOf of the key, below 2^31
    std::uint32_t Count = 0;      // spare counter for the owner
    QByteArray Key;               // UTF-8
    QByteArray Value;             // UTF-8
    bool Selected = false;        // marked by the last Search

    // Items with their bytes behind them are freed as they were allocated.
    static void operator delete(void* p) { ::operator delete(p); }
};

using PmwHashStringItem = TmwHashStringItem*;

class TmwHashStrings {
  public:
    TmwHashStrings();
    virtual ~TmwHashStrings();
    TmwHashStrings(const TmwHashStrings&) = delete;
    TmwHashStrings& operator=(const TmwHashStrings&) = delete;

    // Appends a new item for `key` (ValueIndex = Count()) and marks the list
    // unsorted. Returns its index.
    int Add(const QString& key);
    // Appends a prepared item the same way; its hash is computed from its key.
    int Add(std::unique_ptr<TmwHashStringItem> item);
    // Add for a key that is already UTF-8.
    int SpeedyAdd(const QByteArray& utf8Key);

    // Inserts at the place that keeps the list in hash order (before the
    // items of equal hash), sorting an unsorted list first. ValueIndex stays
    // as it is (0 for a new item). Returns the index.
    int AddSorted(const QString& key);
    int AddSorted(std::unique_ptr<TmwHashStringItem> item);

    // Index of the item whose key matches `key`, or -1. Sorts an unsorted
    // list first, so indexes taken before a lookup may change.
    int IndexOf(const QString& key);

    // The value of the matching item; empty when there is none. Where keys
    // were added twice, one of their items. Does not sort.
    QString GetValueOf(const QString& name) const;
    // Replaces the value of the matching item, or appends a new item. Does
    // not sort.
    void SetValueOf(const QString& name, const QString& value);

    // Removes the matching item; returns its former index, or -1.
    int Remove(const QString& key);

    // The item at `index`, or nullptr outside 0 .. Count() - 1.
    PmwHashStringItem GetItems(int index) const;

    // Marks the items whose key matches `pattern` ("*" any run, "?" one
    // character) and clears the mark of the others. Without `caseSensitive`
    // the letters a to z of both sides count as upper case. FoundValueIndex()
    // becomes the index of the first marked item, or -1.
    void Search(const QString& pattern, bool caseSensitive);
    void UnMark();

    // `text` with every occurrence of each key, in list order, replaced by
    // its value, ignoring letter case. Empty keys are skipped.
    QString ReplaceVariables(const QString& text) const;

    // Frees every item; Count() and Capacity() become 0.
    virtual void Clear();

    // Throws rtl::Exception "Must be empty" when the flag changes on a list that
    // holds items; setting the current value never fails.
    void SetCaseSensitive(bool value);
    bool CaseSensitive() const { return caseSensitive_; }

    // The hash of `key` in the list's case mode.
    std::uint32_t HashOf(const QString& key) const;
    std::uint32_t HashOf(const QByteArray& utf8Key) const;

    // Stores `item` at `index` (0 .. Count()), growing the capacity by a
    // tenth plus one when full. Keeps the sorted flag as it is: the caller
    // inserts where the hash order holds (after an IndexOf miss). Requires:
    // the item's HashValue is HashOf its key.
    int InsertItem(int index, std::unique_ptr<TmwHashStringItem> item);
    // Requires: count >= Count().
    void SetCapacity(int count);
    // Orders the items by hash and marks the list sorted.
    void QuickSort();

    int Count() const { return static_cast<int>(items_.size()); }
    int Capacity() const { return capacity_; }
    bool Sorted() const { return sorted_; }
    int FoundValueIndex() const { return foundValueIndex_; }

  protected:
    // A new item with every field zero, false or empty.
    virtual std::unique_ptr<TmwHashStringItem> NewItem();

  private:
    int FindIndex(const QByteArray& utf8Key);
    TmwHashStringItem* FindItem(const QByteArray& utf8Key) const;
    TmwHashStringItem* FindItem(const QByteArray& utf8Key, std::uint32_t hash) const;
    void IndexItem(TmwHashStringItem* item);
    void UnindexItem(const TmwHashStringItem* item);
    int Append(std::unique_ptr<TmwHashStringItem> item);
    // Appends an item whose hash is known, without computing it again.
    int AppendHashed(std::unique_ptr<TmwHashStringItem> item);
    int InsertSorted(std::unique_ptr<TmwHashStringItem> item);
    bool KeysMatch(const QByteArray& a, const QByteArray& b) const;

    std::vector<std::unique_ptr<TmwHashStringItem>> items_;
    // Every item by its HashValue, whatever the order of items_: linear
    // probing in a power-of-two array at most half full; a null item is a
    // free slot.
    struct Slot {
        std::uint32_t hash = 0;
        TmwHashStringItem* item = nullptr;
    };
    std::vector<Slot> slots_;
    int capacity_ = 0;
    bool caseSensitive_ = false;
    bool sorted_ = false;
    int foundValueIndex_ = -1;
};

}  // namespace kestrava

#endif  // KESTRAVA_CORE_HASH_STRINGS_H_
