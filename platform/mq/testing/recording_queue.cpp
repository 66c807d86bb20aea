/*
 * Implements the recording queue and the scope that registers it; queues made within one scope
 * share one state, so they draw on the same messages and add to the same call list.
 */
#include "platform/mq/testing/recording_queue.h"

namespace kestrava::mq::testing {

void RecordingMessageQueue::Open(const QString& formatName) {
    state_->calls << QStringLiteral("open:") + formatName;
    open_ = !state_->staysClosed;
}

std::optional<QueueMessage> RecordingMessageQueue::Receive(int timeoutMs) {
    state_->calls << QStringLiteral("receive:%1").arg(timeoutMs);
    if (state_->messages.empty()) {
        return std::nullopt;
    }
    QueueMessage m = std::move(state_->messages.front());
    state_->messages.pop_front();
    return m;
}

void RecordingMessageQueue::Close() {
    state_->calls << QStringLiteral("close");
    open_ = false;
}

ScopedRecordingQueues::ScopedRecordingQueues(std::shared_ptr<RecordingQueueState> state) {
    SetMessageQueueFactory(
        [state = std::move(state)] { return std::make_unique<RecordingMessageQueue>(state); });
}

// The empty factory brings back SystemMessageQueue, whatever was registered before the scope.
ScopedRecordingQueues::~ScopedRecordingQueues() {
    SetMessageQueueFactory({});
}

}  // namespace kestrava::mq::testing
