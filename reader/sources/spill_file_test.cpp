#include "reader/sources/spill_file.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava {
namespace {

// Counts and runs of bytes come back as written, mixed with the other
// values, across the buffer's ends and with runs longer than the buffer.
TEST(SpillFileTest, CountsAndBytesComeBackAsWritten) {
    const std::vector<std::uint64_t> counts = {0, 1, 127, 128, 300, std::uint64_t(1) << 32,
                                               ~std::uint64_t(0)};
    const std::vector<std::string> runs = {"", "x", "\xC3\xA9t\xC3\xA9", std::string(1000, 'b')};
    const std::string longRun(3 << 20, 'a');
    const auto run = [&](int r) -> const std::string& {
        return r % 500 == 2 ? longRun : runs[size_t(r) % runs.size()];
    };
    constexpr int kRounds = 3000;
    TSpillFile spill;
    for (int r = 0; r < kRounds; ++r) {
        spill.PutCount(counts[size_t(r) % counts.size()]);
        spill.PutBytes(run(r));
        spill.PutInt(-r);
    }
    spill.Rewind();
    std::string scratch;
    for (int r = 0; r < kRounds; ++r) {
        ASSERT_EQ(spill.GetCount(), counts[size_t(r) % counts.size()]) << r;
        ASSERT_EQ(spill.GetBytes(scratch), run(r)) << r;
        ASSERT_EQ(spill.GetInt(), -r) << r;
    }
    EXPECT_TRUE(spill.AtEnd());
}

// Texts come back as written, one byte a character or two, across the
// buffer's ends, into a reused text and into one whose buffer is shared.
TEST(SpillFileTest, TextsComeBackAsWritten) {
    const std::vector<QString> texts = {
        QString(),
        QStringLiteral("abc"),
        QStringLiteral("Stra\u00dfe 5, Z\u00fcrich \u00ff"),
        QStringLiteral("\u0100"),
        QStringLiteral("12,50 \u20ac"),
        QString(3 << 19, u'\u00e9'),
        QString(3 << 19, u'\u4e2d'),
        QStringLiteral("said \"hi\"\n\t\u0000"),
    };
    constexpr int kRounds = 2000;
    // The long texts now and then, the short ones in turn.
    const size_t shortOnes[] = {0, 1, 2, 3, 4, 7};
    const auto text = [&](int r) -> const QString& {
        return texts[r % 400 == 5 ? 5 : r % 400 == 6 ? 6 : shortOnes[size_t(r) % 6]];
    };
    TSpillFile spill;
    for (int r = 0; r < kRounds; ++r) {
        spill.PutString(text(r));
        spill.PutInt(r);
    }
    spill.Rewind();
    QString reused;
    for (int r = 0; r < kRounds; ++r) {
        const QString held = reused;
        const QString heldCopy(held.constData(), held.size());
        spill.GetString(reused);
        ASSERT_EQ(reused, text(r)) << r;
        ASSERT_EQ(held, heldCopy) << r;
        ASSERT_EQ(spill.GetInt(), r) << r;
    }
    EXPECT_TRUE(spill.AtEnd());
}

}  // namespace
}  // namespace kestrava
