/*
 * Receives messages from a POSIX message queue and keeps the process-wide factory that decides
 * which kind of queue callers get. Open stores the descriptor, name and message size that Receive
 * later needs for the call, its error texts and its buffer. System failures become MqError with
 * the text of errno, while a plain time-out is an empty result.
 */
#include "platform/mq/message_queue.h"

#include <fcntl.h>
#include <mqueue.h>

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/mq/mq_messages.h"
#include "platform/rtl/ansi_code_page.h"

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

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Decoding runs when the result becomes a QString, so hasError is asked after that. Stateless
// makes a sequence cut off at the end an error too.
QString BodyText(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? rtl::AnsiToString(bytes) : text;
}

// mq_timedreceive wants an absolute time with nanoseconds below one billion: 1500 ms after 10 s
// 700000000 ns is first 11 s 1200000000 ns, then 12 s 200000000 ns.
timespec DeadlineAfter(int timeoutMs) {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += timeoutMs / 1000;
    t.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

}  // namespace

void SystemMessageQueue::Open(const QString& formatName) {
    Close();
    const QString name = formatName.startsWith(u'/') ? formatName : u'/' + formatName;
    const mqd_t d = mq_open(name.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (d == mqd_t(-1)) {
        throw MqError(MqMessages::CannotAccess(formatName, Reason(errno)));
    }
    mq_attr attr{};
    if (mq_getattr(d, &attr) != 0) {
        // Saved first, because mq_close may change errno.
        const int error = errno;
        mq_close(d);
        throw MqError(MqMessages::CannotAccess(formatName, Reason(error)));
    }
    descriptor_ = d;
    name_ = formatName;
    messageSize_ = attr.mq_msgsize;
}

std::optional<QueueMessage> SystemMessageQueue::Receive(int timeoutMs) {
    if (!IsOpen()) {
        throw MqError(MqMessages::CannotAccess(name_));
    }
    // A buffer smaller than the queue's message size would make the call fail with EMSGSIZE.
    std::vector<char> buffer(std::size_t(messageSize_) + 1);
    unsigned priority = 0;
    const timespec deadline = DeadlineAfter(timeoutMs);
    ssize_t n;
    // A signal may interrupt the wait; the deadline is absolute, so trying again does not lengthen
    // it.
    do {
        n = mq_timedreceive(descriptor_, buffer.data(), buffer.size(), &priority, &deadline);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == ETIMEDOUT) {
            return std::nullopt;
        }
        throw MqError(MqMessages::CannotReceive(name_, Reason(errno)));
    }
    QueueMessage m;
    m.Body = BodyText(QByteArrayView(buffer.data(), n));
    m.Priority = int(priority);
    m.ArrivedTime = rtl::Now();
    return m;
}

void SystemMessageQueue::Close() {
    if (descriptor_ != -1) {
        mq_close(descriptor_);
        descriptor_ = -1;
    }
}

MessageQueueFactory SetMessageQueueFactory(MessageQueueFactory factory) {
    std::lock_guard guard(FactoryLock());
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<MessageQueue> CreateMessageQueue() {
    MessageQueueFactory factory;
    {
        // Copied under the lock but called after its release, so a factory may use these functions
        // itself without a deadlock.
        std::lock_guard guard(FactoryLock());
        factory = Factory();
    }
    if (!factory) {
        return std::make_unique<SystemMessageQueue>();
    }
    return factory();
}

}  // namespace kestrava::mq
