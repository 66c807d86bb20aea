#include "reader/sources/listeners/hl7_source.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <boost/asio/write.hpp>
#include <thread>

#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/listeners/listener_run.h"
#include "reader/sources/listeners/wire_text.h"

namespace kestrava {

namespace msg = ReaderMessages;
using listeners::TListenerServer;

void DefineHL7Fields(TDataReader& reader) {
    listeners::DefineListenerFields(reader, {"[Data]"});
}

void THL7RowReader::ReadHL7(TDataReader& reader) {
    reader_ = &reader;
    if (!FTCPServer) {
        FTCPServer = std::make_unique<TListenerServer>(
            [this](TListenerServer::Socket& socket, listeners::TConnectionPhase& phase) {
                listeners::THL7FrameReader frames;
                while (HL7Execute(socket, frames, phase)) {
                }
            });
    }
    DefineHL7Fields(reader);
    reader.ResetCounters();

    const TReaderConnection& c = reader.Connection();
    if (!QFileInfo(c.ResponseFile).isFile()) {
        reader.WriteToLog(msg::kError, msg::FileNotFound(c.ResponseFile));
        reader.AbortExecution = true;
        FTCPServer.reset();
        return;
    }
    QFile file(c.ResponseFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReaderError(msg::FileNotFound(c.ResponseFile) + QStringLiteral(" ") +
                          file.errorString());
    }
    FTcpResponse = file.readAll();
    file.close();

    errors_ = std::make_unique<listeners::TPeerErrorLog>(
        [&reader](const QString& text) { reader.WriteToLog(msg::kError, text); },
        Limits.ErrorSummaryInterval);
    group_.reset();
    if (reader.onCommitRows) {
        group_ = std::make_unique<listeners::TGroupCommit>(
            Limits.CommitRows, Limits.CommitDelay, [&reader] { return reader.onCommitRows(); },
            writeLock_);
    }
    queue_.Open();
    FTCPServer->Start(c.Server, static_cast<std::uint16_t>(c.Port & 0xFFFF), Limits);
    auto stop = [this] {
        queue_.ReleaseAll();
        if (group_) {
            group_->CommitOpen();
        }
        // Gives replies already released a moment to reach their peers.
        std::this_thread::sleep_for(listeners::kPollInterval);
        FTCPServer->Stop();
        std::lock_guard lock(writeLock_);
        errors_->Flush();
    };
    try {
        listeners::RunPollingLoop(
            reader,
            [&] { queue_.Drain(listeners::kPollInterval, [&] { return !reader.AbortExecution; }); },
            [&] {
                // A commit in a connection thread may be logging.
                std::lock_guard lock(writeLock_);
                reader.FireProgress();
            },
            &writeLock_);
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

bool THL7RowReader::HL7Execute(TListenerServer::Socket& socket, listeners::THL7FrameReader& frames,
                               listeners::TConnectionPhase& phase) {
    std::optional<QByteArray> frame = frames.Next();
    std::array<char, 65536> buffer;
    while (!frame) {
        if (frames.Overflow()) {
            return false;
        }
        boost::system::error_code ec;
        const std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
        if (ec) {
            return false;
        }
        frames.Feed(QByteArrayView(buffer.data(), static_cast<qsizetype>(n)));
        // Bytes between frames (a trailing LF) do not start the deadline.
        // A connection closed to make room takes nothing it still got.
        if (frames.InFrame() && !phase.Arriving()) {
            return false;
        }
        frame = frames.Next();
    }
    if (!phase.Working()) {
        return false;
    }
    // After this message: idle, unless the next one has begun.
    struct TAfter {
        listeners::TConnectionPhase& phase;
        const listeners::THL7FrameReader& frames;
        ~TAfter() { frames.InFrame() ? phase.Arriving() : phase.Idle(); }
    } after{phase, frames};
    TDataReader& reader = *reader_;
    if (reader.AbortExecution) {
        return true;
    }
    // An empty frame or other text is not taken and, as a message the job
    // cannot take, not answered: its connection is closed.
    if (!listeners::IsHL7Message(*frame)) {
        std::lock_guard lock(writeLock_);
        errors_->Error(msg::kNotAnHL7Message);
        return false;
    }
    listeners::TWireCodec codec;
    listeners::TDataSync sync;
    sync.Data = listeners::DecodeWireText(*frame, listeners::HL7Charset(*frame), &codec);
    std::uint64_t group = 0;
    std::int64_t record = 0;
    bool dropped = false;  // the stopped job did not take it
    sync.ProcessSockerData = [this, &group, &record, &dropped](const QString& text) {
        std::lock_guard lock(writeLock_);
        HL7ProcessMessage(text);
        dropped = reader_->RecordDropped();
        if (group_ && !dropped) {
            group = group_->Written();
            record = reader_->CurRecNo();
        }
    };
    sync.GetTcpResponseString = [this](QString& text) { HL7GetResponse(text); };
    if (group_) {
        group_->Enter();
    }
    bool processed = false;
    try {
        processed = sync.Synchronize(queue_);
    } catch (...) {
        // A row already written waits for its group's commit unanswered.
        if (group_ && group == 0) {
            group_->Leave();
        }
        throw;
    }
    if (!processed) {
        if (group_) {
            group_->Leave();
        }
        return true;
    }
    // Not answered: the sender sends it again to a job that runs.
    if (dropped) {
        if (group_) {
            group_->Leave();
        }
        return false;
    }
    // A row the job rejected, also one the target refused at the commit,
    // is answered all the same: the reply is the response file's, and the
    // row is in the log and the rejected-records file.
    if (group_ && group_->Await(group, record) == listeners::TGroupCommit::TRowFate::RolledBack) {
        return false;
    }
    if (!sync.TcpResponseString.isEmpty()) {
        QByteArray reply;
        reply.append('\x0b');
        reply.append(listeners::EncodeWireText(sync.TcpResponseString, codec));
        reply.append("\x1c\r", 2);
        boost::system::error_code ec;
        boost::asio::write(socket, boost::asio::buffer(reply.constData(), reply.size()), ec);
        if (ec) {
            return false;
        }
    }
    return true;
}

void THL7RowReader::HL7ProcessMessage(const QString& text) {
    TDataReader& reader = *reader_;
    reader.Row()[0].StrValue = text;
    try {
        reader.ProcessRecord();
    } catch (const std::exception& e) {
        // The failure ends the peer's connection; the listener goes on.
        errors_->Error(QString::fromUtf8(e.what()));
        throw;
    }
    // Position and the limit are kept here, in the reader's thread, so a
    // message handed over after the last one counted never becomes a row.
    reader.SetPosition(reader.CurRecNo());
    const TReaderConnection& c = reader.Connection();
    if (!reader.AbortExecution && !c.ReadAllTables &&
        reader.CurRecNo() >= static_cast<std::int64_t>(c.NoOfTablesToRead)) {
        reader.AbortExecution = true;
    }
}

void THL7RowReader::HL7GetResponse(QString& text) {
    text = listeners::DecodeWireText(FTcpResponse);
    if (reader_->OnReplaceVariables) {
        text = reader_->OnReplaceVariables(text);
    }
}

void RegisterHL7RowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::HL7, [] { return std::make_unique<THL7RowReader>(); });
}

}  // namespace kestrava
