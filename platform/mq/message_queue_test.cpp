#include <gtest/gtest.h>

#include "platform/mq/message_queue.h"
#include "platform/mq/testing/recording_queue.h"

namespace kestrava::mq {
namespace {

TEST(MessageQueueTest, TheSystemQueueRefusesToOpen) {
    const std::unique_ptr<MessageQueue> q = CreateMessageQueue();
    try {
        q->Open(QStringLiteral(".\\private$\\orders"));
        FAIL() << "opened";
    } catch (const MqError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't get access to queue:.\\private$\\orders "
                                              "(message queuing is not available on this "
                                              "platform)"));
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
