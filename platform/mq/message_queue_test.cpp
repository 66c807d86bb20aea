#include <fcntl.h>
#include <mqueue.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <atomic>

#include "platform/mq/message_queue.h"
#include "platform/mq/testing/recording_queue.h"

namespace kestrava::mq {
namespace {

// A POSIX queue of the test's own, removed however the test ends.
class PosixQueue {
  public:
    PosixQueue() {
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("kestrava-mq-test-%1-%2").arg(getpid()).arg(++serial);
        mq_attr attr{};
        attr.mq_maxmsg = 8;
        attr.mq_msgsize = 256;
        d_ = mq_open(Path().constData(), O_CREAT | O_EXCL | O_WRONLY, 0600, &attr);
    }
    ~PosixQueue() {
        if (d_ != mqd_t(-1)) {
            mq_close(d_);
        }
        mq_unlink(Path().constData());
    }
    bool ok() const { return d_ != mqd_t(-1); }
    const QString& name() const { return name_; }
    void Send(const QByteArray& body, unsigned priority) {
        ASSERT_EQ(mq_send(d_, body.constData(), body.size(), priority), 0);
    }

  private:
    QByteArray Path() const { return '/' + name_.toLocal8Bit(); }
    QString name_;
    mqd_t d_;
};

TEST(MessageQueueTest, ThePosixQueueGivesBodiesByPriorityAndEndsWhenEmpty) {
    PosixQueue posix;
    ASSERT_TRUE(posix.ok()) << "mq_open: " << std::strerror(errno);
    posix.Send("low", 1);
    posix.Send("Gr\xc3\xbc\xc3\x9f" "e", 7);
    posix.Send("caf\xe9", 3);  // not UTF-8: read in the ANSI code page

    SystemMessageQueue q;
    q.Open(posix.name());  // no leading "/": added
    ASSERT_TRUE(q.IsOpen());
    const rtl::TDateTime before = rtl::Now();
    const auto first = q.Receive(1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Body, QStringLiteral("Grüße"));
    EXPECT_EQ(first->Priority, 7);
    EXPECT_TRUE(first->Label.isEmpty());
    EXPECT_FALSE(first->SentTime);
    ASSERT_TRUE(first->ArrivedTime);
    EXPECT_GE(*first->ArrivedTime, before);
    EXPECT_EQ(q.Receive(1000)->Body, QStringLiteral("café"));
    EXPECT_EQ(q.Receive(1000)->Body, QStringLiteral("low"));
    EXPECT_FALSE(q.Receive(10).has_value());
    q.Close();
    EXPECT_FALSE(q.IsOpen());

    // The same queue by its full name.
    posix.Send("again", 0);
    q.Open(u'/' + posix.name());
    EXPECT_EQ(q.Receive(1000)->Body, QStringLiteral("again"));
}

TEST(MessageQueueTest, AMissingQueueSaysWhy) {
    const std::unique_ptr<MessageQueue> q = CreateMessageQueue();
    try {
        q->Open(QStringLiteral("kestrava-no-such-queue"));
        FAIL() << "opened";
    } catch (const MqError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't get access to queue:kestrava-no-such-queue "
                                              "(No such file or directory)"));
    }
    EXPECT_FALSE(q->IsOpen());
    q->Close();
}

TEST(MessageQueueTest, ARegisteredKindReplacesItForItsScope) {
    auto state = std::make_shared<testing::RecordingQueueState>();
    state->messages.push_back(QueueMessage{QStringLiteral("a"), QStringLiteral("b"), 3, {}, {}});
    {
        testing::ScopedRecordingQueues scope(state);
        const std::unique_ptr<MessageQueue> q = CreateMessageQueue();
        q->Open(QStringLiteral("q"));
        ASSERT_TRUE(q->IsOpen());
        EXPECT_EQ(q->Receive(1000)->Label, QStringLiteral("a"));
        EXPECT_FALSE(q->Receive(1000).has_value());
        q->Close();
    }
    EXPECT_EQ(state->calls, (QStringList{"open:q", "receive:1000", "receive:1000", "close"}));
    EXPECT_NE(dynamic_cast<SystemMessageQueue*>(CreateMessageQueue().get()), nullptr);
}

}  // namespace
}  // namespace kestrava::mq
