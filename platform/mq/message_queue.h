// MessageQueue: a queue of the system's message queuing, opened by its format
// name with receive access (no sharing restriction), from which messages are
// received one at a time and so removed.
//
// This system has no such message queuing: the queue that CreateMessageQueue
// gives by default (SystemMessageQueue) refuses to open with MqError. A
// program or test that has a queue to offer registers its kind with
// SetMessageQueueFactory.
//
// Threading: a queue serves one thread at a time. The factory functions are
// safe from any thread.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

namespace kestrava::mq {

class MqError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

// One received message; a missing label, body or time is empty.
struct QueueMessage {
    QString Label;
    QString Body;  // the body as text
    int Priority = 0;
    std::optional<rtl::TDateTime> SentTime;
    std::optional<rtl::TDateTime> ArrivedTime;
};

class MessageQueue {
  public:
    virtual ~MessageQueue() = default;

    // Opens the queue `formatName` for receiving; raises MqError with the
    // queuing's text when it cannot.
    virtual void Open(const QString& formatName) = 0;
    virtual bool IsOpen() const = 0;
    // Precondition: open. The next message, removed from the queue; none when
    // none arrives within `timeoutMs` milliseconds.
    virtual std::optional<QueueMessage> Receive(int timeoutMs) = 0;
    // Safe when not open.
    virtual void Close() = 0;
};

// The queue of this system: opening always fails with
// MqMessages::NotAvailable.
class SystemMessageQueue : public MessageQueue {
  public:
    void Open(const QString& formatName) override;
    bool IsOpen() const override { return false; }
    std::optional<QueueMessage> Receive(int timeoutMs) override;
    void Close() override {}
};

using MessageQueueFactory = std::function<std::unique_ptr<MessageQueue>()>;

// Replaces the kind CreateMessageQueue makes; an empty factory restores
// SystemMessageQueue. Returns the replaced factory.
MessageQueueFactory SetMessageQueueFactory(MessageQueueFactory factory);
// A new, closed queue of the registered kind.
std::unique_ptr<MessageQueue> CreateMessageQueue();

}  // namespace kestrava::mq
