#include "reader/sources/system/mq_source.h"

#include <memory>

#include "platform/mq/message_queue.h"
#include "platform/mq/mq_messages.h"
#include "platform/rtl/date_time_text.h"
#include "reader/data_reader.h"
#include "reader/sources/system/system_messages.h"

namespace kestrava {

namespace {

enum MqField { kLabel, kBody, kPriority, kSentTime, kArriveTime, kMqFieldCount };

// The read ends when no message arrives within a second; it waits in slices
// so that a stop is seen while it waits.
constexpr int kReceiveTimeoutMs = 1000;
constexpr int kReceiveSliceMs = 100;

void SetText(TTrValue& v, const QString& text) {
    v.StrValue = text;
    v.ValueIsNull = text.isEmpty();
}

QString TimeText(const std::optional<rtl::TDateTime>& t) {
    return t ? rtl::DateTimeToStr(*t) : QString();
}

// Closes the queue however the read ends.
struct TQueueCloser {
    mq::MessageQueue& queue;
    ~TQueueCloser() { queue.Close(); }
};

// The next message, or none when a second passes without one or the read is
// stopped while it waits.
std::optional<mq::QueueMessage> NextMessage(mq::MessageQueue& queue, const TDataReader& reader) {
    for (int waited = 0; waited < kReceiveTimeoutMs && !reader.Cancel();
         waited += kReceiveSliceMs) {
        if (auto m = queue.Receive(kReceiveSliceMs)) {
            return m;
        }
    }
    return std::nullopt;
}

}  // namespace

void RegisterMQRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::MQ, [] { return std::make_unique<TMQRowReader>(); });
}

void DefineMSMQFields(TDataReader& reader) {
    reader.SetFieldCount(kMqFieldCount);
    reader.DefineField(kLabel + 1, QStringLiteral("[Label]"), QStringLiteral("STRING"));
    reader.DefineField(kBody + 1, QStringLiteral("[Body]"), QStringLiteral("STRING"));
    reader.DefineField(kPriority + 1, QStringLiteral("[Priority]"), QStringLiteral("INTEGER"));
    reader.DefineField(kSentTime + 1, QStringLiteral("[Sent Time]"), QStringLiteral("DATE"));
    reader.DefineField(kArriveTime + 1, QStringLiteral("[Arrive Time]"), QStringLiteral("DATE"));
    reader.BindSourceFields();
}

void ReadMSMQ(TDataReader& reader) {
    DefineMSMQFields(reader);
    if (reader.Previewing) {
        return;
    }
    const TReaderConnection& c = reader.Connection();
    const std::unique_ptr<mq::MessageQueue> queue = mq::CreateMessageQueue();
    TQueueCloser closer{*queue};
    queue->Open(c.QueueName);
    if (!queue->IsOpen()) {
        throw mq::MqError(mq::MqMessages::CannotAccess(c.QueueName));
    }
    reader.SetFirstRecordInFile();
    TTrValues& row = reader.Row();
    // A message received has left the queue: a read that fails after taking
    // some says how many, so that none is lost without a word.
    std::int64_t taken = 0;
    try {
        while (auto m = NextMessage(*queue, reader)) {
            ++taken;
            SetText(row[kLabel], m->Label);
            SetText(row[kBody], m->Body);
            row[kPriority].StrValue = QString::number(m->Priority);
            row[kPriority].ValueIsNull = false;
            SetText(row[kSentTime], TimeText(m->SentTime));
            SetText(row[kArriveTime], TimeText(m->ArrivedTime));
            reader.SetPosition(reader.CurRecNo() + 1);
            reader.ProcessRecord();
            if (reader.Cancel()) {
                break;
            }
            if (!c.ReadAllTables && reader.CurRecNo() >= std::int64_t(c.NoOfTablesToRead)) {
                reader.LogRecordLimit(c.NoOfTablesToRead);
                break;
            }
        }
    } catch (...) {
        if (taken > 0) {
            reader.WriteToLog(QStringLiteral("Information"), SystemMessages::MessagesTaken(taken));
        }
        throw;
    }
}

}  // namespace kestrava
