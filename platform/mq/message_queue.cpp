#include "platform/mq/message_queue.h"

#include <mutex>
#include <utility>

#include "platform/mq/mq_messages.h"

namespace kestrava::mq {

namespace {

std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

MessageQueueFactory& Factory() {
    static MessageQueueFactory factory;
    return factory;
}

}  // namespace

void SystemMessageQueue::Open(const QString& formatName) {
    throw MqError(MqMessages::NotAvailable(formatName));
}

std::optional<QueueMessage> SystemMessageQueue::Receive(int) {
    throw MqError(MqMessages::CannotAccess(QString()));
}

MessageQueueFactory SetMessageQueueFactory(MessageQueueFactory factory) {
    std::lock_guard guard(FactoryLock());
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<MessageQueue> CreateMessageQueue() {
    MessageQueueFactory factory;
    {
        std::lock_guard guard(FactoryLock());
        factory = Factory();
    }
    if (!factory) {
        return std::make_unique<SystemMessageQueue>();
    }
    return factory();
}

}  // namespace kestrava::mq
