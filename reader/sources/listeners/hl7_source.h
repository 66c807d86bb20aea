// The HL7 listener source: a TCP server that takes HL7 messages in MLLP
// framing, makes each one a row of the single field "[Data]" and answers it
// with the content of the response file.
//
// When the job's target can commit at any row (onCommitRows), a message is
// answered only once its row is committed; the rows of all connections share
// commits (TGroupCommit). A message whose row was rolled back is not
// answered: its connection is closed, so the sender sends it again; so is
// one the stopped job did not take. A row
// the job rejects (also one the target refuses at the commit) is answered
// all the same, with the response file's text. An empty frame or text that
// is not an HL7 message is neither taken nor answered.
//
// Threading: ReadHL7 and every row run in the reader's thread; each
// connection has a thread of its own (HL7Execute), which hands its messages
// over through a TDataSync and waits for the reply and for the commit, which
// the connection thread that finds it due runs. Rows and commits run under
// writeLock_.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

#include "reader/sources/listeners/data_sync.h"
#include "reader/sources/listeners/group_commit.h"
#include "reader/sources/listeners/hl7_frame_reader.h"
#include "reader/sources/listeners/listener_server.h"
#include "reader/sources/listeners/peer_error_log.h"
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
    // Tells `phase` when a frame is arriving, served, or the link idle.
    bool HL7Execute(listeners::TListenerServer::Socket& socket, listeners::THL7FrameReader& frames,
                    listeners::TConnectionPhase& phase);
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
    std::recursive_mutex writeLock_;
    std::unique_ptr<listeners::TGroupCommit> group_;
    std::unique_ptr<listeners::TPeerErrorLog> errors_;
    std::unique_ptr<listeners::TListenerServer> FTCPServer;
};

void RegisterHL7RowReader(TRowReaderRegistry& registry);

// Lays out the row of a message.
void DefineHL7Fields(TDataReader& reader);

}  // namespace kestrava
