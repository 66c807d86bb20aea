// The message-queue source of the data reader: one row per message received
// from the queue named by Connection().QueueName, with the fields "[Label]",
// "[Body]", "[Priority]", "[Sent Time]" and "[Arrive Time]". Received
// messages leave the queue, each only to be handed to the record step; the
// read ends when none arrives within one second, at the message limit
// (NoOfTablesToRead unless ReadAllTables) or on abort, also while it waits. A
// queue that cannot be opened ends the read with the queuing's error
// (mq::MqError); a read that fails after taking messages logs how many.
//
// The queue comes from mq::CreateMessageQueue and is opened and closed
// within each read.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include "reader/sources/row_reader.h"

namespace kestrava {

// Registers the row reader under TRowReaderId::MQ.
void RegisterMQRowReader(TRowReaderRegistry& registry);

// Lays out the row of a queue's messages.
void DefineMSMQFields(TDataReader& reader);
// The whole read of the queue.
void ReadMSMQ(TDataReader& reader);

class TMQRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadMSMQ(reader); }
};

}  // namespace kestrava
