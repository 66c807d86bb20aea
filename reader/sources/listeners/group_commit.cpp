/*
 * Gathers written rows into numbered groups and runs one commit per group without a thread of its
 * own: a waiter that finds its group due runs the commit while the others sleep on changed_.
 * Callers go through Enter, then Written and Await, or Leave when no row came. mutex_ guards the
 * counters and fates.
 */
#include "reader/sources/listeners/group_commit.h"

namespace kestrava::listeners {

using Clock = std::chrono::steady_clock;

TGroupCommit::TGroupCommit(int maxRows, std::chrono::milliseconds maxDelay, Commit commit,
                           std::recursive_mutex& writeLock)
    : maxRows_(maxRows > 0 ? maxRows : 1),
      maxDelay_(maxDelay),
      commit_(std::move(commit)),
      writeLock_(writeLock) {}

void TGroupCommit::Enter() {
    std::lock_guard lock(mutex_);
    ++entered_;
}

void TGroupCommit::Leave() {
    std::lock_guard lock(mutex_);
    --entered_;
    changed_.notify_all();
}

std::uint64_t TGroupCommit::Written() {
    std::lock_guard lock(mutex_);
    --entered_;
    if (rows_++ == 0) {
        first_ = Clock::now();
    }
    return open_;
}

bool TGroupCommit::DueLocked(Clock::time_point now) const {
    // With maxRows_ 10 and two messages entered, the first Written leaves entered_ at 1 and the
    // group waits; the second leaves 0, so it is due with two rows.
    return rows_ > 0 && (rows_ >= maxRows_ || entered_ <= 0 || now - first_ >= maxDelay_);
}

void TGroupCommit::CommitLocked(std::unique_lock<std::mutex>& lock) {
    committing_ = true;
    // Written takes mutex_ with writeLock_ already held, so waiting for writeLock_ with mutex_
    // locked could deadlock.
    lock.unlock();
    TCommitOutcome outcome;
    std::uint64_t group = 0;
    try {
        // No row is written while the commit runs, so the group taken here is
        // exactly what the commit keeps.
        std::lock_guard write(writeLock_);
        {
            std::lock_guard inner(mutex_);
            group = open_;
            ++open_;
            rows_ = 0;
        }
        outcome = commit_();
    } catch (...) {
        // The group counts as lost, so that no one waits for it for ever.
        lock.lock();
        lost_.insert(group);
        committed_ = group;
        committing_ = false;
        changed_.notify_all();
        throw;
    }
    lock.lock();
    if (!outcome.kept) {
        lost_.insert(group);
    }
    refused_.insert(outcome.refused.begin(), outcome.refused.end());
    committed_ = group;
    committing_ = false;
    changed_.notify_all();
}

TGroupCommit::TRowFate TGroupCommit::Await(std::uint64_t group, std::int64_t record) {
    std::unique_lock lock(mutex_);
    while (committed_ < group) {
        const auto now = Clock::now();
        if (!committing_ && open_ == group && DueLocked(now)) {
            CommitLocked(lock);
            continue;
        }
        // Once a commit has taken the group, first_ no longer times it, and only a notification
        // ends the wait.
        if (!committing_ && open_ == group && rows_ > 0) {
            changed_.wait_until(lock, first_ + maxDelay_);
        } else {
            changed_.wait(lock);
        }
    }
    // Looked up before lost_, so a refused record reports Refused even if its group was rolled
    // back; erasing keeps the set from growing.
    if (refused_.erase(record) > 0) {
        return TRowFate::Refused;
    }
    return lost_.count(group) == 0 ? TRowFate::Kept : TRowFate::RolledBack;
}

void TGroupCommit::CommitOpen() {
    std::unique_lock lock(mutex_);
    // CommitLocked needs committing_ false, so a running commit is waited out before rows_ is
    // read.
    changed_.wait(lock, [this] { return !committing_; });
    if (rows_ > 0) {
        CommitLocked(lock);
    }
}

}  // namespace kestrava::listeners
