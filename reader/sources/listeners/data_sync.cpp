/*
 * Passes messages from connection threads to the reader's thread and blocks each sender until its
 * message is answered or released. One mutex, the queue's, guards the waiting list, the open flag
 * and each hand-over's state and error.
 */
#include "reader/sources/listeners/data_sync.h"

namespace kestrava::listeners {

bool TDataSync::Synchronize(THandOverQueue& queue) {
    std::unique_lock lock(queue.mutex_);
    if (!queue.open_) {
        return false;
    }
    state_ = State::Waiting;
    // The queue holds a bare pointer; it stays valid because this call does not return while the
    // state is Waiting.
    queue.waiting_.push_back(this);
    queue.arrived_.notify_one();
    done_.wait(lock, [this] { return state_ != State::Waiting; });
    if (error_) {
        std::rethrow_exception(error_);
    }
    return state_ == State::Done;
}

void TDataSync::DoSynchronize() {
    ProcessSockerData(Data);
    QString reply;
    GetTcpResponseString(reply);
    TcpResponseString = reply;
}

void THandOverQueue::Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
}

// Call with mutex_ held: the woken thread then cannot return and destroy sync before notify_one is
// done.
void THandOverQueue::Finish(TDataSync& sync, TDataSync::State state) {
    sync.state_ = state;
    sync.done_.notify_one();
}

void THandOverQueue::Drain(std::chrono::milliseconds interval,
                           const std::function<bool()>& accept) {
    const auto deadline = std::chrono::steady_clock::now() + interval;
    std::unique_lock lock(mutex_);
    for (;;) {
        // A hand-over already waiting is taken even past the deadline.
        if (!arrived_.wait_until(lock, deadline, [this] { return !waiting_.empty(); })) {
            return;
        }
        TDataSync* sync = waiting_.front();
        waiting_.pop_front();
        // Unlocked so that other connections can queue while the body runs.
        lock.unlock();
        TDataSync::State state = TDataSync::State::Released;
        std::exception_ptr error;
        if (accept()) {
            try {
                sync->DoSynchronize();
                state = TDataSync::State::Done;
            } catch (...) {
                error = std::current_exception();
                state = TDataSync::State::Done;
            }
        }
        lock.lock();
        sync->error_ = error;
        Finish(*sync, state);
    }
}

void THandOverQueue::ReleaseAll() {
    std::lock_guard lock(mutex_);
    open_ = false;
    for (TDataSync* sync : waiting_) {
        Finish(*sync, TDataSync::State::Released);
    }
    waiting_.clear();
}

}  // namespace kestrava::listeners
