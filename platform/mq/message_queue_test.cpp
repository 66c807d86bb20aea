/*
 * Checks the POSIX queue against a real system queue, the error text for a queue that does not
 * exist, and the replacement of the default kind by a recording one. The first test sends through
 * PosixQueue and receives through SystemMessageQueue, so both must agree on the system name.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/mq/message_queue.h"
#include "platform/mq/testing/posix_queue.h"
#include "platform/mq/testing/recording_queue.h"

namespace kestrava::mq {
namespace {

using testing::PosixQueue;

TEST(MessageQueueTest, ThePosixQueueGivesBodiesByPriorityAndEndsWhenEmpty) {
    PosixQueue posix;
    ASSERT_TRUE(posix.ok()) << "mq_open: " << std::strerror(errno);
    posix.Send("low", 1);
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9f escape.
    posix.Send("Gr\xc3\xbc\xc3\x9f" "e", 7);
    posix.Send("caf\xe9", 3);  // not UTF-8: read in the ANSI code page

    SystemMessageQueue q;
    q.Open(posix.name());  // no leading "/": added
    ASSERT_TRUE(q.IsOpen());
    // Taken before receiving, as a lower bound for the arrival time.
    const rtl::TDateTime before = rtl::Now();
    const auto first = q.Receive(1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Body, QStringLiteral("Grüße"));
    EXPECT_EQ(first->Priority, 7);
    EXPECT_TRUE(first->Label.isEmpty());
    EXPECT_FALSE(first->SentTime);
    ASSERT_TRUE(first->ArrivedTime);
    EXPECT_GE(*first->ArrivedTime, before);
    // Sent in the order 1, 7, 3, the messages come back as 7, 3, 1.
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
        // The part in brackets is strerror's text for ENOENT.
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
    // The second receive is recorded although the list was already empty.
    EXPECT_EQ(state->calls, (QStringList{"open:q", "receive:1000", "receive:1000", "close"}));
    // Must stand after the inner block: the scope's destructor is what brings the default kind
    // back.
    EXPECT_NE(dynamic_cast<SystemMessageQueue*>(CreateMessageQueue().get()), nullptr);
}

}  // namespace
}  // namespace kestrava::mq
