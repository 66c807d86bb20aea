#include "reader/sources/spill_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrava
