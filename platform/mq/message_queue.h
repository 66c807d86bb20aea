// MessageQueue: a queue of the system's message queuing, opened by its name
// with receive access (no sharing restriction), from which messages are
// received one at a time and so removed.
//
// The queue that CreateMessageQueue gives by default (SystemMessageQueue) is
// a POSIX message queue. A program or test that has another kind to offer
// registers it with SetMessageQueueFactory.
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

// A POSIX message queue (mq_open). The name gets a leading "/" when it has
// none. A message's body is its bytes as UTF-8, or in the system's ANSI code
// page when they are not UTF-8; its priority is the queue's; its arrival time
// is the moment it was received. POSIX keeps no label and no sending time, so
// both stay empty.
class SystemMessageQueue : public MessageQueue {
  public:
    SystemMessageQueue() = default;
    ~SystemMessageQueue() override { Close(); }
    SystemMessageQueue(const SystemMessageQueue&) = delete;
    SystemMessageQueue& operator=(const SystemMessageQueue&) = delete;

    void Open(const QString& formatName) override;
    bool IsOpen() const override { return descriptor_ != -1; }
    std::optional<QueueMessage> Receive(int timeoutMs) override;
    void Close() override;

  private:
    int descriptor_ = -1;
    QString name_;
    long messageSize_ = 0;
};

using MessageQueueFactory = std::function<std::unique_ptr<MessageQueue>()>;

// Replaces the kind CreateMessageQueue makes; an empty factory restores
// SystemMessageQueue. Returns the replaced factory.
MessageQueueFactory SetMessageQueueFactory(MessageQueueFactory factory);
// A new, closed queue of the registered kind.
std::unique_ptr<MessageQueue> CreateMessageQueue();

}  // namespace kestrava::mq
