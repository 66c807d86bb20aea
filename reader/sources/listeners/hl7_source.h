// The HL7 listener source: a TCP server that takes HL7 messages in MLLP
// framing, makes each one a row of the single field "[Data]" and answers it
// with the content of the response file.
//
// Threading: ReadHL7 and every row run in the reader's thread; each
// connection has a thread of its own (HL7Execute), which hands its messages
// over through a TDataSync and waits for the reply.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "reader/sources/listeners/data_sync.h"
#include "reader/sources/listeners/hl7_frame_reader.h"
#include "reader/sources/listeners/listener_server.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

class THL7RowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadHL7(reader); }

    // The whole listener run: returns when the job is stopped or the message
    // limit is reached. A missing response file gives one Error line and no
    // server; a port in use or an address that is not local throws.
    void ReadHL7(TDataReader& reader);
    // Serves one message of a connection; false ends the connection (the peer
    // closed it, it was shut down, or a frame ran past the maximum length).
    bool HL7Execute(listeners::TListenerServer::Socket& socket, listeners::THL7FrameReader& frames);
    // Reader's thread: the message becomes the row and runs the record step.
    void HL7ProcessMessage(const QString& text);
    // Reader's thread: the reply, the response file's text through
    // OnReplaceVariables when that is set.
    void HL7GetResponse(QString& text);

    // The port of the running or last run (for a Port of 0).
    std::uint16_t BoundPort() const { return FTCPServer ? FTCPServer->Port() : 0; }

    listeners::TListenerLimits Limits;

  private:
    TDataReader* reader_ = nullptr;
    QByteArray FTcpResponse;
    listeners::THandOverQueue queue_;
    std::unique_ptr<listeners::TListenerServer> FTCPServer;
};

void RegisterHL7RowReader(TRowReaderRegistry& registry);

}  // namespace kestrava
