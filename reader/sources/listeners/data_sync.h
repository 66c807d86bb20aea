// The HL7 listener's hand-over: a connection thread puts a TDataSync for each
// message into the THandOverQueue and waits; the reader's thread drains the
// queue, runs each hand-over's body (the row and the reply) and releases the
// waiting thread with the reply. At stop the hand-overs still waiting are
// released without a row or a reply.
//
// Threading: Synchronize from connection threads; Drain and ReleaseAll from
// the reader's thread.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace kestrava::listeners {

using TProcessSockerData = std::function<void(const QString&)>;
using TOnGetTcpResponseString = std::function<void(QString&)>;

class THandOverQueue;

class TDataSync {
  public:
    QString Data;
    QString TcpResponseString;
    TProcessSockerData ProcessSockerData;
    TOnGetTcpResponseString GetTcpResponseString;

    // Hands this object to the reader's thread and waits until its body has
    // run there. False when the queue was released first (no row, no reply).
    // An exception of the body is thrown here.
    bool Synchronize(THandOverQueue& queue);
    // The body, in the reader's thread: the row, then the reply.
    void DoSynchronize();

  private:
    friend class THandOverQueue;
    enum class State { Waiting, Done, Released } state_ = State::Waiting;
    std::exception_ptr error_;
    std::condition_variable done_;
};

class THandOverQueue {
  public:
    // Opens the queue for a run.
    void Open();
    // Runs waiting hand-overs as they arrive until `interval` has passed.
    // `accept` is asked before each: false releases it unprocessed.
    void Drain(std::chrono::milliseconds interval, const std::function<bool()>& accept);
    // Releases every waiting hand-over, and every later one at once, until
    // Open.
    void ReleaseAll();

  private:
    friend class TDataSync;
    void Finish(TDataSync& sync, TDataSync::State state);

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<TDataSync*> waiting_;
    bool open_ = false;
};

}  // namespace kestrava::listeners
