// TGroupCommit on its own: what each row of a group learns from its commit.
#include "reader/sources/listeners/group_commit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrava::listeners {
namespace {

using TRowFate = TGroupCommit::TRowFate;

// Two rows written while both messages were on their way share a group; the
// first to wait commits it.
TEST(GroupCommit, EachRowLearnsWhatItsGroupsCommitDidWithIt) {
    std::recursive_mutex write;
    int commits = 0;
    TGroupCommit groups(10, std::chrono::minutes(1), [&]() -> TCommitOutcome {
        switch (++commits) {
            case 1:
                return {true, {2}};
            case 2:
                throw std::runtime_error("the log cannot be written");
            default:
                return {false, {}};
        }
    }, write);
    const auto twoRows = [&] {
        groups.Enter();
        groups.Enter();
        const std::uint64_t a = groups.Written();
        EXPECT_EQ(groups.Written(), a);
        return a;
    };

    std::uint64_t group = twoRows();
    EXPECT_EQ(groups.Await(group, 1), TRowFate::Kept);
    EXPECT_EQ(groups.Await(group, 2), TRowFate::Refused);

    // A commit that throws loses its group, and no one waits for it for ever.
    group = twoRows();
    EXPECT_THROW(groups.Await(group, 3), std::runtime_error);
    EXPECT_EQ(groups.Await(group, 4), TRowFate::RolledBack);

    group = twoRows();
    EXPECT_EQ(groups.Await(group, 5), TRowFate::RolledBack);
    EXPECT_EQ(groups.Await(group, 6), TRowFate::RolledBack);
    groups.CommitOpen();
    EXPECT_EQ(commits, 3);
}

}  // namespace
}  // namespace kestrava::listeners
