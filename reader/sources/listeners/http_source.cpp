/*
 * Runs the HTTP listener and answers its requests. ReadHTTP, in the reader's thread, lays out the
 * fields, makes the commit group and the error log, starts the server and polls until the run
 * ends. Meanwhile HTTPCommandGet, in each connection's thread, reads a request, turns it into a
 * row under ZubMutex(), waits for the shared commit if there is one, and replies. The group and
 * the log must exist before the server starts and outlast its stop, because the connection threads
 * use both.
 */
#include "reader/sources/listeners/http_source.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <mutex>

#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/listeners/http_request.h"
#include "reader/sources/listeners/body_budget.h"
#include "reader/sources/listeners/listener_run.h"
#include "reader/textio/zub_mutex.h"

namespace kestrava {

namespace msg = ReaderMessages;
namespace http = boost::beast::http;
using listeners::TListenerServer;

namespace {

// These values index the row's columns, so they must keep the order of the names in
// DefineHTTPFields.
enum HttpField { kURI, kHost, kCommand, kQuery, kUploadName, kUploadData };

// The result travels in the status line alone: the body is empty and the connection is not kept. A
// write error is dropped, since a peer that has gone cannot be told anything.
void Reply(TListenerServer::Socket& socket, unsigned status, boost::beast::string_view reason) {
    http::response<http::empty_body> res;
    res.version(11);
    res.result(status);
    res.reason(reason);
    res.keep_alive(false);
    res.content_length(0);
    boost::system::error_code ec;
    http::write(socket, res, ec);
}

// After answering a request that was not read to its end: the rest of its
// bytes are read and dropped for a moment, so closing does not reset the
// connection before the peer has the answer.
void DrainUnread(TListenerServer::Socket& socket, listeners::TConnectionPhase& phase) {
    // The request's deadline bounds this too.
    phase.Arriving();
    boost::system::error_code ec;
    // Ending the sending side shows the peer that the answer is complete while its own bytes can
    // still be read.
    socket.shutdown(TListenerServer::Socket::shutdown_send, ec);
    const timeval wait{1, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::array<char, 65536> scratch;
    // At most about 16 MiB is dropped, so a peer that keeps sending cannot hold this thread
    // without end.
    std::int64_t left = 16LL * 1024 * 1024;
    while (left > 0) {
        const std::size_t n = socket.read_some(boost::asio::buffer(scratch), ec);
        if (ec) {
            return;
        }
        left -= static_cast<std::int64_t>(n);
    }
}

}  // namespace

void DefineHTTPFields(TDataReader& reader) {
    listeners::DefineListenerFields(
        reader, {"[URI]", "[Host]", "[Command]", "[Query]", "[FileName]", "[FileData]"});
}

void THTTPRowReader::ReadHTTP(TDataReader& reader) {
    reader_ = &reader;
    // The server is made once and kept for later runs. Its handler reaches the current reader
    // through reader_, which is set anew above on each run.
    if (!FHTTPServer) {
        FHTTPServer = std::make_unique<TListenerServer>(
            [this](TListenerServer::Socket& socket, listeners::TConnectionPhase& phase) {
                HTTPCommandGet(socket, phase);
            });
    }
    DefineHTTPFields(reader);
    reader.ResetCounters();
    const TReaderConnection& c = reader.Connection();
    // A group left from an earlier run must go: a null group_ is what tells HTTPCommandGet to
    // answer straight after the record step.
    group_.reset();
    if (reader.onCommitRows) {
        group_ = std::make_unique<listeners::TGroupCommit>(
            Limits.CommitRows, Limits.CommitDelay, [&reader] { return reader.onCommitRows(); },
            ZubMutex());
    }
    errors_ = std::make_unique<listeners::TPeerErrorLog>(
        [&reader](const QString& text) { reader.WriteToLog(msg::kError, text); },
        Limits.ErrorSummaryInterval);
    // Connection threads call Error under the same mutex, so flushing takes it too.
    auto flush = [this] {
        std::lock_guard lock(ZubMutex());
        errors_->Flush();
    };
    // Start stands before the try block, so when it throws, progress has not been deferred yet and
    // there is nothing to undo.
    FHTTPServer->Start(c.Server, static_cast<std::uint16_t>(c.Port & 0xFFFF), Limits);
    // Records are processed in connection threads, but progress may fire only in the reader's
    // thread, so reports are left pending for the loop below.
    reader.SetProgressDeferred(true);
    try {
        listeners::RunPollingLoop(
            reader, [] { std::this_thread::sleep_for(listeners::kPollInterval); },
            [&] {
                // The record step of a request thread left its report here.
                std::lock_guard lock(ZubMutex());
                if (reader.TakeDeferredProgress()) {
                    reader.ProgressReport();
                } else {
                    reader.FireProgress();
                }
            },
            &ZubMutex());
    } catch (...) {
        // Request threads may be waiting in Await for the open group, so it is committed before
        // the server is stopped.
        if (group_) {
            group_->CommitOpen();
        }
        FHTTPServer->Stop();
        // Flushed after the stop, so that errors of the last requests are included.
        flush();
        reader.SetProgressDeferred(false);
        throw;
    }
    if (group_) {
        group_->CommitOpen();
    }
    FHTTPServer->Stop();
    flush();
    reader.SetProgressDeferred(false);
}

void THTTPRowReader::HTTPCommandGet(TListenerServer::Socket& socket,
                                    listeners::TConnectionPhase& phase) {
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    // A negative limit cast to unsigned would become a huge one; it is raised to 0 instead.
    parser.body_limit(static_cast<std::uint64_t>(std::max<std::int64_t>(Limits.MaxBodySize, 0)));
    boost::system::error_code ec;
    // A connection that has sent nothing yet is idle; its first byte starts
    // the request's deadline.
    socket.wait(TListenerServer::Socket::wait_read, ec);
    if (ec || !phase.Arriving()) {
        return;
    }
    // An error here is not handled at once: it skips the body and is answered by the checks after
    // phase.Working().
    http::read_header(socket, buffer, parser, ec);
    // The body's bytes are held from here to the row: they count against
    // the budget of all connections (a chunked body as the largest allowed).
    listeners::TBodyReservation reservation(bodies_);
    // A request without a body is already done after its header and reserves nothing.
    if (!ec && !parser.is_done()) {
        const std::int64_t size = parser.content_length()
                                      ? static_cast<std::int64_t>(*parser.content_length())
                                      : Limits.MaxBodySize;
        const auto taken = reservation.Take(size, Limits.MaxBodiesInFlight);
        // The body has not been read yet, so a refusal costs no memory for it. 413 means the body
        // is too large for the budget as such, 503 that other bodies hold the room at the moment.
        if (taken != listeners::TBodyReservation::TResult::Taken) {
            phase.Working();
            if (taken == listeners::TBodyReservation::TResult::TooLarge) {
                Reply(socket, 413, "Payload Too Large");
            } else {
                Reply(socket, 503, "Service Unavailable");
            }
            DrainUnread(socket, phase);
            return;
        }
        http::read(socket, buffer, parser, ec);
    }
    if (!phase.Working()) {
        return;
    }
    // The declared size cannot reveal a chunked body's length, so the limit may be hit only while
    // reading.
    if (ec == http::error::body_limit) {
        Reply(socket, 413, "Payload Too Large");
        DrainUnread(socket, phase);
        return;
    }
    // A peer that closed or reset the connection gets no answer; other read errors, such as a
    // malformed header, get 400.
    if (ec) {
        if (ec != http::error::end_of_stream && ec != boost::asio::error::eof &&
            ec != boost::asio::error::connection_reset) {
            Reply(socket, 400, "Bad Request");
            DrainUnread(socket, phase);
        }
        return;
    }
    using TOutcome = listeners::THTTPRequestRow::TOutcome;
    const listeners::THTTPRequestRow data = listeners::ReadHTTPRequest(parser.get());
    switch (data.outcome) {
        case TOutcome::Row:
            break;
        case TOutcome::Ignored:
            Reply(socket, 200, "OK");
            return;
        case TOutcome::BadRequest:
            Reply(socket, 400, "Bad Request");
            return;
        case TOutcome::NoBoundary: {
            std::lock_guard lock(ZubMutex());
            errors_->Error(msg::kNoMultipartBoundary);
            Reply(socket, 500, "Internal Server Error");
            return;
        }
    }
    // The row holds the decoded text: the bytes go before the record step.
    std::string().swap(parser.get().body());

    TDataReader& reader = *reader_;
    bool rejected = false;
    std::uint64_t group = 0;
    std::int64_t record = 0;
    bool dropped = false;  // the stopped job did not take it
    // True while Enter has not been matched by Leave or Written, so that the catch block below
    // leaves the group only when that is still due.
    bool entered = false;
    if (group_) {
        group_->Enter();
        entered = true;
    }
    try {
        std::lock_guard lock(ZubMutex());
        TTrValues& row = reader.Row();
        row[kURI].StrValue = data.uri;
        row[kHost].StrValue = data.host;
        row[kCommand].StrValue = data.command;
        row[kUploadName].StrValue = data.fileName;
        // Both file columns are null by the file name, so an uploaded empty file gives empty data,
        // not null.
        row[kUploadName].ValueIsNull = data.fileName.isEmpty();
        row[kUploadData].StrValue = data.fileData;
        row[kUploadData].ValueIsNull = data.fileName.isEmpty();
        row[kQuery].StrValue = data.query;
        // "/x?" has an empty query and is stored as null, the same as "/x".
        row[kQuery].ValueIsNull = row[kQuery].StrValue.isEmpty();
        try {
            reader.ProcessRecord();
        } catch (const std::exception& e) {
            // The peer learns only that the request failed.
            errors_->Error(QString::fromUtf8(e.what()));
            // Rethrown to the outer handler, which runs after the lock is released and so sends
            // its answer without holding up other requests.
            throw;
        }
        rejected = reader.RecordRejected();
        dropped = reader.RecordDropped();
        if (group_) {
            // A rejected row is not in the table whatever the commit does.
            if (rejected || dropped) {
                // Leaving keeps group at 0, so the code below does not wait for a commit.
                group_->Leave();
            } else {
                group = group_->Written();
                // Read under the lock, before another connection's record can move the number on.
                record = reader.CurRecNo();
            }
            entered = false;
        }
    } catch (...) {
        if (entered) {
            group_->Leave();
        }
        Reply(socket, 500, "Internal Server Error");
        return;
    }
    if (dropped) {
        Reply(socket, 503, "Service Unavailable");
        return;
    }
    // Waiting happens outside the lock, so other connections can add their rows meanwhile. Only a
    // row that was neither rejected nor dropped gets here.
    if (group != 0) {
        using TRowFate = listeners::TGroupCommit::TRowFate;
        const TRowFate fate = group_->Await(group, record);
        if (fate == TRowFate::RolledBack) {
            Reply(socket, 500, "Internal Server Error");
            return;
        }
        // A row the target refused at the commit is answered like one rejected in the record step.
        rejected = fate == TRowFate::Refused;
    }
    if (rejected) {
        Reply(socket, 400, "Failure");
    } else {
        Reply(socket, 200, "Success");
    }
}

void RegisterHTTPRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::HTTP, [] { return std::make_unique<THTTPRowReader>(); });
}

}  // namespace kestrava
