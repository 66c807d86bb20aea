// TGroupCommit: lets the messages of many connections share one commit of
// the target, so that a message is answered only once its row is kept and
// each commit still carries many rows. A row joins the open group; the group
// is committed once it holds MaxRows rows, once its first row has waited
// MaxDelay, or as soon as no other message is on its way to the target
// (waiting longer would only delay the peers already waiting). A commit
// can also tell of single rows that the target refused at it.
//
// Threading: every method from any thread. `commit` runs with `writeLock`
// held (the lock under which rows are written), in the thread that finds
// the group due; it is never run twice at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "reader/commit_outcome.h"

namespace kestrava::listeners {

class TGroupCommit {
  public:
    // Commits every row written so far. When it throws, its group counts
    // as rolled back and the exception goes on to the thread that ran it.
    using Commit = std::function<TCommitOutcome()>;
    enum class TRowFate { Kept, Refused, RolledBack };

    TGroupCommit(int maxRows, std::chrono::milliseconds maxDelay, Commit commit,
                 std::recursive_mutex& writeLock);

    // A message is on its way to the target: the group waits for it.
    void Enter();
    // Entered and gave no row (it failed or was dropped).
    void Leave();
    // Entered and its row is written: gives the number of its group.
    // Precondition: the caller holds the write lock, and Awaits the group
    // next (the writer commits a group its row makes due, so no one else is
    // woken for it).
    std::uint64_t Written();
    // Waits until group `group` has been committed, committing it itself
    // when it is due and no one else is; then tells what became of the row
    // of `record` (the reader's CurRecNo when it was written) in it.
    TRowFate Await(std::uint64_t group, std::int64_t record);
    // Commits the open group now when it holds rows (at stop, or when the
    // caller knows nothing else is coming).
    void CommitOpen();

  private:
    bool DueLocked(std::chrono::steady_clock::time_point now) const;
    // Commits the open group. Precondition: lock_ held (it is released while
    // the commit runs), committing_ false.
    void CommitLocked(std::unique_lock<std::mutex>& lock);

    const int maxRows_;
    const std::chrono::milliseconds maxDelay_;
    Commit commit_;
    std::recursive_mutex& writeLock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t open_ = 1;        // the group rows join
    std::uint64_t committed_ = 0;   // every group up to this one is done
    std::set<std::uint64_t> lost_;  // groups rolled back
    std::set<std::int64_t> refused_;  // records refused, until awaited
    int rows_ = 0;                  // rows of the open group
    int entered_ = 0;               // messages on their way
    bool committing_ = false;
    std::chrono::steady_clock::time_point first_;  // the open group's first row
};

}  // namespace kestrava::listeners
