/*
 * Runs the message-queue source against a queue in memory that records its calls. While scope_
 * lives, the source gets that queue from mq::CreateMessageQueue; the tests put messages into
 * state_ with Add(), read, and then look at the rows, the calls made and the messages left. The
 * last test uses no fixture and goes to the system's own queue.
 */
#include <gtest/gtest.h>

#include "platform/mq/message_queue.h"
#include "platform/mq/testing/recording_queue.h"
#include "platform/rtl/date_time.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using mq::QueueMessage;

class MQSourceTest : public testing::FormatSourceTest {
  protected:
    MQSourceTest() : state_(std::make_shared<mq::testing::RecordingQueueState>()), scope_(state_) {}

    TReaderConnection Queue() {
        TReaderConnection c = Connection(TDataSourceType::dsMQ);
        c.QueueName = QStringLiteral("DIRECT=OS:host\\private$\\orders");
        return c;
    }

    // Arrival is set two seconds after sending, so 10:30:00 is followed by 10:30:02; with timed
    // false both times stay unset.
    void Add(const QString& label, const QString& body, int priority, bool timed = true) {
        QueueMessage m{label, body, priority, {}, {}};
        if (timed) {
            const rtl::TDateTime t = rtl::EncodeDate(2026, 12, 15) + rtl::EncodeTime(10, 30, 0, 0);
            m.SentTime = t;
            m.ArrivedTime = t + rtl::EncodeTime(0, 0, 2, 0);
        }
        state_->messages.push_back(m);
    }

    // Catches only mq::MqError; another exception passes through and fails the test.
    QString ReadError(const TReaderConnection& c) {
        try {
            Read(c);
        } catch (const mq::MqError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    }

    // Declared before scope_, which is built from it: members are initialised in the order of
    // declaration. It is shared, so it can still be examined after the read has let go of its
    // queue.
    std::shared_ptr<mq::testing::RecordingQueueState> state_;
    mq::testing::ScopedRecordingQueues scope_;
    // Counts the rows handed to onSetData, so that the handler can fail at a chosen one.
    int failAt_ = 0;
};

TEST_F(MQSourceTest, EveryMessageUntilOneSecondPassesWithoutOne) {
    Add("first", "body one", 3);
    Add("second", "body two", 7);
    Read(Queue());
    EXPECT_EQ(FieldNames(),
              (QStringList{"[Label]", "[Body]", "[Priority]", "[Sent Time]", "[Arrive Time]"}));
    EXPECT_EQ(reader_.FieldDescs[2].DataType, QStringLiteral("INTEGER"));
    EXPECT_EQ(reader_.FieldDescs[3].DataType, QStringLiteral("DATE"));
    EXPECT_EQ(rows_, (QList<QStringList>{
                         {"first", "body one", "3", "12/15/2026 10:30:00", "12/15/2026 10:30:02"},
                         {"second", "body two", "7", "12/15/2026 10:30:00", "12/15/2026 10:30:02"},
                     }));
    EXPECT_EQ(positions_, (QList<std::int64_t>{1, 2}));
    // The closing second is waited in slices, so that a stop is seen while it waits.
    QStringList calls{"open:DIRECT=OS:host\\private$\\orders", "receive:100", "receive:100"};
    // Ten slices of 100 ms make up the closing second. The two receives before them each returned
    // a message at once, and the wait starts again from zero after each message, which gives
    // twelve receives in all.
    for (int i = 0; i < 10; ++i) {
        calls << "receive:100";
    }
    calls << "close";
    EXPECT_EQ(state_->calls, calls);
    EXPECT_TRUE(state_->messages.empty());
}

// A preview names the fields and leaves every message on the queue.
TEST_F(MQSourceTest, APreviewTakesNoMessage) {
    Add("first", "body one", 3);
    reader_.Previewing = true;
    Read(Queue());
    EXPECT_EQ(FieldNames(),
              (QStringList{"[Label]", "[Body]", "[Priority]", "[Sent Time]", "[Arrive Time]"}));
    EXPECT_TRUE(rows_.isEmpty());
    // The source returns from a preview before it creates a queue, so not even an open is
    // recorded.
    EXPECT_EQ(state_->calls, QStringList());
    EXPECT_EQ(state_->messages.size(), 1u);
}

TEST_F(MQSourceTest, EmptyTextsAreNullsButThePriorityNever) {
    Add("", "", 0, false);
    Add("label", "", 1);
    Read(Queue());
    ASSERT_EQ(nulls_.size(), 2);
    // Index 2 is the priority: 0 is a value there, while an empty text or an unset time is null.
    EXPECT_EQ(nulls_[0], (QList<bool>{true, true, false, true, true}));
    EXPECT_EQ(rows_[0][2], QStringLiteral("0"));
    EXPECT_EQ(nulls_[1], (QList<bool>{false, true, false, false, false}));
}

// The queue's limit is NoOfTablesToRead. It is checked before the next receive, so of three
// messages two are read and the third stays queued.
TEST_F(MQSourceTest, TheMessageLimitLeavesTheRestQueued) {
    for (int i = 1; i <= 3; ++i) {
        Add(QString::number(i), "b", i);
    }
    TReaderConnection c = Queue();
    c.ReadAllTables = false;
    c.NoOfTablesToRead = 2;
    c.NoOfRecordsToRead = 1;  // not the queue's limit
    c.ReadAllData = false;
    Read(c);
    EXPECT_EQ(rows_.size(), 2);
    EXPECT_EQ(state_->messages.size(), 1u);
    EXPECT_TRUE(log_.contains("Information|Read first 2 records/lines/messages"));
    EXPECT_EQ(state_->calls.last(), QStringLiteral("close"));

    // The queue now holds "3" and "4". The stop is seen after the first row, before another
    // receive, so "4" stays.
    stopAfter_ = 1;
    Add("4", "b", 4);
    Read(Queue());
    EXPECT_EQ(rows_.size(), 1);
    EXPECT_EQ(state_->messages.size(), 1u);
}

// A message is counted as soon as it is received, before its row is processed: the failure at the
// second row therefore reports 2 taken, and the third message is still queued.
TEST_F(MQSourceTest, AReadThatFailsSaysHowManyMessagesItTook) {
    Add("1", "a", 1);
    Add("2", "b", 1);
    Add("3", "c", 1);
    reader_.onSetData = [this](const TTrValues&) {
        if (++failAt_ == 2) {
            throw mq::MqError(QStringLiteral("the row step failed"));
        }
    };
    EXPECT_EQ(ReadError(Queue()), QStringLiteral("the row step failed"));
    EXPECT_TRUE(log_.contains("Information|Messages taken from the queue: 2")) << log_.join('\n').toStdString();
    EXPECT_EQ(state_->messages.size(), 1u);
    // The queue is closed on the way out of the exception as well.
    EXPECT_EQ(state_->calls.last(), QStringLiteral("close"));
}

// Here opening raises nothing but leaves the queue closed, so the error comes from the source's
// own check and carries no reason. The close is recorded all the same, because the closer is set
// up before the open.
TEST_F(MQSourceTest, AQueueThatIsNotOpenFails) {
    state_->staysClosed = true;
    Add("x", "y", 1);
    EXPECT_EQ(ReadError(Queue()), QStringLiteral("Can't get access to queue:DIRECT=OS:host\\private$\\orders"));
    EXPECT_EQ(state_->calls.last(), QStringLiteral("close"));
    EXPECT_EQ(state_->messages.size(), 1u);
}

// The open itself fails here, so the message ends with the system's reason in brackets. The test
// relies on no queue of this name being present on the machine.
TEST(MQSourceSystemTest, AMissingSystemQueueFailsWithItsReason) {
    TDataReader reader;
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsMQ;
    c.QueueName = QStringLiteral("kestrava-no-such-queue");
    reader.SetConnection(c);
    try {
        reader.ReadData();
        FAIL() << "read";
    } catch (const mq::MqError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't get access to queue:kestrava-no-such-queue "
                                              "(No such file or directory)"));
    }
}

}  // namespace
}  // namespace kestrava
