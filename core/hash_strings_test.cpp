/*
 * Unit tests that drive TmwHashStrings through its public calls and compare the outcome with plain
 * Qt containers or literal values. Every test builds its own lists, so no state passes from one
 * test to another. Within a test the order of calls matters: lookups that answer an index may sort
 * the list, while value lookups leave the order alone, so an index or a key order holds only until
 * the next call that can reorder or insert. No expectation names a concrete hash number; order is
 * checked by comparing the HashValue of neighbours or by a snapshot of the keys.
 */
#include "core/hash_strings.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <memory>
#include <utility>

#include "platform/rtl/exception.h"

namespace kestrava {
namespace {

// Reads by index without a lookup, so the list is not sorted by it and the result shows the order
// the items have at this moment.
QStringList Keys(const TmwHashStrings& list) {
    QStringList keys;
    for (int i = 0; i < list.Count(); ++i)
        keys << QString::fromUtf8(list.GetItems(i)->Key);
    return keys;
}

QStringList Marked(const TmwHashStrings& list) {
    QStringList keys;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.GetItems(i)->Selected)
            keys << QString::fromUtf8(list.GetItems(i)->Key);
    }
    return keys;
}

TEST(HashStringsTest, CapacityGrowsByATenthPlusOne) {
    TmwHashStrings list;
    // Each growth adds a tenth, rounded down, plus one: from 9 it is 9 + 0 + 1 = 10, and from 10
    // it is 10 + 1 + 1 = 12, the first step larger than one.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    for (int i = 0; i < 11; ++i) {
        list.Add(QStringLiteral("k%1").arg(i));
        EXPECT_EQ(list.Capacity(), expected[i]) << "after item " << i + 1;
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);

    // Reserved space is used up before any growth: 100 items fit exactly, and the next one takes
    // the capacity to 100 + 10 + 1 = 111, this time through the sorted insert.
    list.SetCapacity(100);
    for (int i = 0; i < 100; ++i)
        list.Add(QStringLiteral("k%1").arg(i));
    EXPECT_EQ(list.Capacity(), 100);
    list.AddSorted(QStringLiteral("k100"));
    EXPECT_EQ(list.Capacity(), 111);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.GetItems(0), nullptr);
}

TEST(HashStringsTest, KeysDifferingInCaseMeet) {
    TmwHashStrings list;
    for (int i = 0; i < 50; ++i)
        list.SetValueOf(QStringLiteral("Var%1").arg(i), QString::number(i));
    list.SetValueOf("Total", "1");
    // The QString is spelled out because HashOf also takes a QByteArray, and a bare literal would
    // convert to either one, making the call ambiguous.
    EXPECT_EQ(list.HashOf(QString("Total")), list.HashOf(QString("TOTAL")));
    EXPECT_GE(list.IndexOf("TOTAL"), 0);
    EXPECT_EQ(list.IndexOf("total"), list.IndexOf("Total"));
    EXPECT_EQ(list.GetValueOf("tOtAl"), "1");

    const int count = list.Count();
    list.SetValueOf("TOTAL", "2");
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(list.GetValueOf("Total"), "2");
    EXPECT_EQ(list.GetValueOf("VAR17"), "17");
    // Near misses, one letter longer and one shorter than a stored key, must not match. QString()
    // compares equal to any empty string, so the value check shows only that the result is empty.
    EXPECT_EQ(list.IndexOf("Totals"), -1);
    EXPECT_EQ(list.GetValueOf("Tota"), QString());
    EXPECT_EQ(list.Remove("TOTAL") >= 0, true);
    EXPECT_EQ(list.IndexOf("Total"), -1);
}

TEST(HashStringsTest, CaseSensitiveListKeepsCasesApart) {
    TmwHashStrings list;
    list.SetCaseSensitive(true);
    list.SetValueOf("Total", "a");
    list.SetValueOf("TOTAL", "b");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetValueOf("Total"), "a");
    EXPECT_EQ(list.GetValueOf("TOTAL"), "b");
    EXPECT_EQ(list.IndexOf("total"), -1);

    list.SetCaseSensitive(true);  // the current value is no change
    try {
        list.SetCaseSensitive(false);
        FAIL() << "a list with items changed its case mode";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), "Must be empty");
    }
    EXPECT_TRUE(list.CaseSensitive());
    // Clearing the list is what allows the mode to change, since the refusal depends on the list
    // holding items.
    list.Clear();
    list.SetCaseSensitive(false);
    EXPECT_FALSE(list.CaseSensitive());
}

TEST(HashStringsTest, LookupsSortAndAddSortedKeepsHashOrder) {
    TmwHashStrings list;
    for (const char* k : {"delta", "alpha", "charlie", "bravo", "echo"})
        list.Add(k);
    EXPECT_FALSE(list.Sorted());
    // ValueIndex equals the position only while the items stand in order of addition; the IndexOf
    // call below sorts them, after which the two may differ.
    EXPECT_EQ(list.GetItems(0)->ValueIndex, 0);
    EXPECT_EQ(list.GetItems(4)->ValueIndex, 4);
    ASSERT_GE(list.IndexOf("charlie"), 0);
    EXPECT_TRUE(list.Sorted());
    list.AddSorted("foxtrot");
    list.AddSorted("golf");
    EXPECT_TRUE(list.Sorted());
    for (int i = 1; i < list.Count(); ++i) {
        EXPECT_LE(list.GetItems(i - 1)->HashValue, list.GetItems(i)->HashValue);
    }
    // AddSorted leaves ValueIndex at 0, although the list already held six items when this one
    // came in.
    EXPECT_EQ(list.GetItems(list.IndexOf("golf"))->ValueIndex, 0);

    // A second item with the same key goes right before the first.
    const int first = list.IndexOf("bravo");
    EXPECT_EQ(list.AddSorted("BRAVO"), first);
    EXPECT_EQ(list.GetItems(first + 1)->Key, "bravo");

    list.SetValueOf("hotel", "h");
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.GetValueOf("HOTEL"), "h");
}

TEST(HashStringsTest, RemoveTakesExactlyTheMatchingItem) {
    const QStringList keys = {"one", "two", "three", "four"};
    for (const QString& gone : keys) {
        TmwHashStrings list;
        for (const QString& k : keys)
            list.Add(k);
        // Sorting first makes the snapshot the order that Remove works on. Without it Remove would
        // sort by itself, and its index would not have to agree with the snapshot.
        list.QuickSort();
        const QStringList before = Keys(list);
        const int at = list.Remove(gone.toUpper());
        ASSERT_EQ(at, before.indexOf(gone)) << gone.toStdString();
        QStringList expected = before;
        expected.removeAt(at);
        EXPECT_EQ(Keys(list), expected);
        EXPECT_EQ(list.Remove(gone), -1);
    }
    TmwHashStrings single;
    single.Add("only");
    EXPECT_EQ(single.Remove("only"), 0);
    EXPECT_EQ(single.Count(), 0);
    EXPECT_EQ(single.IndexOf("only"), -1);
}

// Two keys of the same hash, found by trying keys until two meet.
std::pair<QString, QString> KeysOfOneHash(const TmwHashStrings& list) {
    // Maps each hash seen so far to its key. Hashes lie below 2^31, so if they spread evenly a
    // pair is expected after some 58,000 keys, not billions.
    QHash<std::uint32_t, QString> seen;
    for (int i = 0;; ++i) {
        const QString key = QStringLiteral("v%1").arg(i);
        const auto found = seen.constFind(list.HashOf(key));
        if (found != seen.cend())
            return {*found, key};
        seen.insert(list.HashOf(key), key);
    }
}

// A job stores a new variable in a row and reads variables in the next:
// value lookups must not sort the list again (which made such a job cost
// the square of its rows), and must still find every key.
TEST(HashStringsTest, ValueLookupsFindKeysWithoutSorting) {
    TmwHashStrings list;
    for (int i = 0; i < 2000; ++i) {
        list.SetValueOf(QStringLiteral("Key%1").arg(i), QString::number(i));
        // Each round reads an older key in another case and one not added yet: at i = 7 it expects
        // KEY3 to give 3 and Key8 to give nothing.
        ASSERT_EQ(list.GetValueOf(QStringLiteral("KEY%1").arg(i / 2)), QString::number(i / 2));
        ASSERT_EQ(list.GetValueOf(QStringLiteral("Key%1").arg(i + 1)), QString());
    }
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.Count(), 2000);
    for (int i = 0; i < list.Count(); ++i) {
        ASSERT_EQ(list.GetItems(i)->ValueIndex, i);  // still in the order of addition
    }

    const auto [a, b] = KeysOfOneHash(list);
    ASSERT_EQ(list.HashOf(a), list.HashOf(b));
    // Has the same default case mode as the list used to find the pair, so both keys share a hash
    // here too and only the key comparison can tell them apart.
    TmwHashStrings shared;
    shared.SetValueOf(a, "a");
    shared.SetValueOf(b, "b");
    shared.SetValueOf(a.toUpper(), "A");
    EXPECT_EQ(shared.Count(), 2);
    EXPECT_EQ(shared.GetValueOf(a), "A");
    EXPECT_EQ(shared.GetValueOf(b), "b");
    // Both keys start probing at the same slot, so taking one out must not cut off the path to the
    // other.
    EXPECT_GE(shared.Remove(a), 0);
    EXPECT_EQ(shared.GetValueOf(a), QString());
    EXPECT_EQ(shared.GetValueOf(b), "b");

    // An item the owner inserts at its place after a miss, and a cleared
    // list, are seen by the lookups.
    ASSERT_EQ(shared.IndexOf("Inserted"), -1);
    auto item = std::make_unique<TmwHashStringItem>();
    item->Key = "Inserted";
    item->Value = "i";
    // InsertItem relies on the caller for the hash, so it is set here. Only b is left in the list,
    // so the place in hash order is either 0 or 1.
    item->HashValue = shared.HashOf(QByteArray("Inserted"));
    const int at = item->HashValue < shared.HashOf(b) ? 0 : 1;
    shared.InsertItem(at, std::move(item));
    EXPECT_EQ(shared.GetValueOf("INSERTED"), "i");
    EXPECT_GE(shared.IndexOf("inserted"), 0);
    shared.Clear();
    EXPECT_EQ(shared.GetValueOf(b), QString());
    shared.SetValueOf(b, "again");
    EXPECT_EQ(shared.GetValueOf(b), "again");
}

// Removing keys, one after another and from runs of keys that met in the
// hash table, leaves every other key found by its value and no removed one.
TEST(HashStringsTest, ValueLookupsAfterRemovals) {
    TmwHashStrings list;
    QHash<QString, QString> kept;
    for (int i = 0; i < 3000; ++i) {
        // 3001 is prime and does not divide 7919, so the 3000 keys are distinct but come in
        // scattered order: v0, v1917, v833 and so on. The largest product, 2999 * 7919, fits an
        // int.
        const QString key = QStringLiteral("v%1").arg(i * 7919 % 3001);
        list.SetValueOf(key, QString::number(i));
        kept.insert(key, QString::number(i));
    }
    int step = 0;
    for (auto it = kept.begin(); it != kept.end();) {
        if (++step % 3 == 0) {
            ++it;
            continue;
        }
        ASSERT_GE(list.Remove(it.key()), 0) << it.key().toStdString();
        ASSERT_EQ(list.GetValueOf(it.key()), QString());
        // The erase comes last because the iterator supplies the key for the calls above; it
        // returns the next position, so the loop does not advance by itself.
        it = kept.erase(it);
        // Checking all remaining keys after every removal would be slow, so it is done only now
        // and then, while the table is still partly filled.
        if (step % 101 == 0) {
            for (auto k = kept.cbegin(); k != kept.cend(); ++k)
                ASSERT_EQ(list.GetValueOf(k.key()), k.value()) << k.key().toStdString();
        }
    }
    EXPECT_EQ(list.Count(), kept.size());
    for (auto k = kept.cbegin(); k != kept.cend(); ++k)
        EXPECT_EQ(list.GetValueOf(k.key().toUpper()), k.value());
}

TEST(HashStringsTest, SearchMarksByWildcard) {
    struct Case {
        const char* pattern;
        bool caseSensitive;
        QStringList marked;
        int found;
    };
    // The list is never sorted here, so the found indexes count in order of addition: beta 0,
    // amount 1, Alpha 2, A 3, b?x 4. The pattern a*a needs two letters, so it passes over the
    // single A.
    const Case cases[] = {
        {"A*", false, {"amount", "Alpha", "A"}, 1},
        {"A*", true, {"Alpha", "A"}, 2},
        {"*", true, {"beta", "amount", "Alpha", "A", "b?x"}, 0},
        {"?", false, {"A"}, 3},
        {"*t", false, {"amount"}, 1},
        {"b?x", false, {"b?x"}, 4},
        {"a*a", false, {"Alpha"}, 2},
        {"z*", false, {}, -1},
    };
    TmwHashStrings list;
    for (const char* k : {"beta", "amount", "Alpha", "A", "b?x"})
        list.Add(k);
    for (const Case& c : cases) {
        // All cases run on one list, so marks left by an earlier pattern would show up as extra
        // keys in the next comparison.
        list.Search(c.pattern, c.caseSensitive);
        EXPECT_EQ(Marked(list), c.marked) << c.pattern;
        EXPECT_EQ(list.FoundValueIndex(), c.found) << c.pattern;
    }
    list.Search("*", false);
    list.UnMark();
    EXPECT_EQ(Marked(list), QStringList());
}

TEST(HashStringsTest, ReplaceVariablesIgnoresCase) {
    TmwHashStrings list;
    list.SetValueOf("%name%", "Ada");
    // An empty key would match at every position of a text; its value must not appear in the
    // result.
    list.SetValueOf("", "never");
    list.SetValueOf("%city%", "Oxford");
    EXPECT_EQ(list.ReplaceVariables("%Name% and %NAME% from %CITY%"), "Ada and Ada from Oxford");
    EXPECT_EQ(list.ReplaceVariables(QString()), QString());
}

TEST(HashStringsTest, KeysAndValuesKeepTheirCharacters) {
    TmwHashStrings list;
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter e after 9f would be read as part of it.
    const QString key = QString::fromUtf8(
        "Gr\xc3\xb6\xc3\x9f"
        "e \xf0\x9f\x98\x80");
    list.SpeedyAdd(key.toUtf8());
    EXPECT_EQ(list.IndexOf(key), 0);
    // The key went in as UTF-8 bytes and is looked up here as a QString; the count of 1 below
    // shows that both forms reach the same item.
    list.SetValueOf(key, QString::fromUtf8("\xe2\x82\xac 5"));
    EXPECT_EQ(list.GetValueOf(key), QString::fromUtf8("\xe2\x82\xac 5"));
    EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace kestrava
