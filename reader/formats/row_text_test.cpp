/*
 * Tests the text helpers at the lengths where their block loops change over, and checks that a
 * string's buffer is reused when it is its own and left alone when it is shared.
 */
#include "reader/formats/row_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/qt_printers.h"

namespace kestrava::formats {
namespace {

TEST(RowTextTest, AsciiPrefixFindsTheFirstHighByteAtAnyPosition) {
    // Lengths 0 to 20 cover the loop over single bytes, whole words of eight, and the overlapping
    // last word.
    for (int n = 0; n <= 20; ++n) {
        QByteArray bytes(n, 'a');
        EXPECT_EQ(AsciiPrefix(bytes), n);
        for (int at = 0; at < n; ++at) {
            QByteArray high = bytes;
            high[at] = '\xE9';
            EXPECT_EQ(AsciiPrefix(high), at) << n << " " << at;
        }
    }
}

TEST(RowTextTest, TextsReuseTheRowsBuffer) {
    QString out(40, u'a');
    const QChar* buffer = out.constData();
    AssignUtf8(out, "short");
    EXPECT_EQ(out, QStringLiteral("short"));
    // The same address shows that shrinking from 40 characters to 5 did not allocate.
    EXPECT_EQ(out.constData(), buffer);
    // Mixes sequences of two and four bytes with a lone FF, which becomes U+FFFD without
    // swallowing the "!" after it.
    AssignUtf8(out, "caf\xC3\xA9 \xF0\x9F\x98\x80 \xFF!");
    EXPECT_EQ(out, QStringLiteral("caf\u00e9 \U0001F600 \uFFFD!"));
    EXPECT_TRUE(AssignAscii(out, "plain"));
    EXPECT_EQ(out, QStringLiteral("plain"));
    // Every length up to two blocks of sixteen, with a high byte anywhere.
    for (int n = 0; n <= 33; ++n) {
        QByteArray bytes(n, 'a');
        for (int i = 0; i < n; ++i) {
            bytes[i] = char('a' + i % 26);
        }
        EXPECT_TRUE(AssignAscii(out, bytes));
        EXPECT_EQ(out, QString::fromLatin1(bytes)) << n;
        for (int at = 0; at < n; ++at) {
            QByteArray high = bytes;
            high[at] = '\xE9';
            // Only the answer is checked, as `out` may hold anything after a refusal.
            EXPECT_FALSE(AssignAscii(out, high)) << n << " " << at;
        }
    }
    AssignUtf8(out, QByteArrayView());
    EXPECT_TRUE(out.isEmpty());
    AssignChars(out, QStringLiteral("copied"));
    EXPECT_EQ(out, QStringLiteral("copied"));

    // A string shared with another is detached, not changed under it.
    QString shared = out;
    // `shared` still points at the buffer of `out` here, so writing in place would change both.
    AssignUtf8(out, "other");
    EXPECT_EQ(shared, QStringLiteral("copied"));
}

TEST(RowTextTest, Numbers) {
    QString out;
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {-7, "-7"},
                 {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
                 {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"}};
    for (const auto& c : cases) {
        AssignNumber(out, c.value);
        EXPECT_EQ(out, QString::fromLatin1(c.text));
    }
    // The unsigned overload has to print this as it is; taken as signed it would be -1.
    AssignNumber(out, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(out, QStringLiteral("18446744073709551615"));
}

}  // namespace
}  // namespace kestrava::formats
