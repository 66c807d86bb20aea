// RecordingMessageQueue: the message-queue double of the tests. Its queue is
// a list of messages the test fills; Receive takes them in order and, when
// the list is empty, answers at once that none arrived. Every call is
// recorded in the shared state, which the test keeps because the code under
// test owns the queue object.
//
// Threading: one thread, as MessageQueue.
#pragma once

#include <QStringList>
#include <deque>
#include <memory>

#include "platform/mq/message_queue.h"

namespace kestrava::mq::testing {

struct RecordingQueueState {
    std::deque<QueueMessage> messages;
    // Open succeeds but the queue does not report itself open.
    bool staysClosed = false;
    // Calls in order: "open:<name>", "receive:<timeout>", "close".
    QStringList calls;
};

class RecordingMessageQueue : public MessageQueue {
  public:
    explicit RecordingMessageQueue(std::shared_ptr<RecordingQueueState> state)
        : state_(std::move(state)) {}

    void Open(const QString& formatName) override;
    bool IsOpen() const override { return open_; }
    std::optional<QueueMessage> Receive(int timeoutMs) override;
    void Close() override;

  private:
    std::shared_ptr<RecordingQueueState> state_;
    bool open_ = false;
};

// For its lifetime CreateMessageQueue makes recording queues on `state`.
class ScopedRecordingQueues {
  public:
    explicit ScopedRecordingQueues(std::shared_ptr<RecordingQueueState> state);
    ~ScopedRecordingQueues();
    ScopedRecordingQueues(const ScopedRecordingQueues&) = delete;
    ScopedRecordingQueues& operator=(const ScopedRecordingQueues&) = delete;
};

}  // namespace kestrava::mq::testing
