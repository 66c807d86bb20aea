// The HTTP listener source: an HTTP/1.1 server whose every HEAD, GET or POST
// request becomes one row ([URI], [Host], [Command], [Query], [FileName],
// [FileData]) and is answered "Success", or "Failure" when the job rejected
// the row. Other methods are answered "OK" and give no row.
//
// When the job's target can commit at any row (onCommitRows), "Success" is
// sent only once the row is committed; the rows of all connections share
// commits (TGroupCommit), a row rolled back is answered 500, and one the
// target refused at the commit "Failure". A request the stopped job did not
// take is answered 503.
//
// Threading: ReadHTTP runs in the reader's thread; each connection has a
// thread of its own, which parses its request in parallel with the others and
// runs the record step, and the commit it finds due, while it holds
// ZubMutex(). The reader's progress event fires only in the reader's thread.
#pragma once

#include <memory>

#include "reader/sources/listeners/body_budget.h"
#include "reader/sources/listeners/group_commit.h"
#include "reader/sources/listeners/listener_server.h"
#include "reader/sources/listeners/peer_error_log.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

class THTTPRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadHTTP(reader); }

    // The whole listener run: returns when the job is stopped or the request
    // limit is reached. A port in use or an address that is not local throws.
    void ReadHTTP(TDataReader& reader);
    // Reads one request from `socket`, answers it and makes its row; tells
    // `phase` once the request begins to arrive and once it is read.
    void HTTPCommandGet(listeners::TListenerServer::Socket& socket,
                        listeners::TConnectionPhase& phase);

    std::uint16_t BoundPort() const { return FHTTPServer ? FHTTPServer->Port() : 0; }

    listeners::TListenerLimits Limits;

  private:
    TDataReader* reader_ = nullptr;
    std::unique_ptr<listeners::TListenerServer> FHTTPServer;
    std::unique_ptr<listeners::TGroupCommit> group_;
    std::unique_ptr<listeners::TPeerErrorLog> errors_;
    listeners::TBodyBudget bodies_{0};
};

void RegisterHTTPRowReader(TRowReaderRegistry& registry);

// Lays out the row of a request.
void DefineHTTPFields(TDataReader& reader);

}  // namespace kestrava
