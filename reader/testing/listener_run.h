// A listener source's read run in a thread of its own, as a host's job runs
// it, with the rows and log lines it produced, and the client programs the
// tests drive it with.
//
// Threading: Start, Stop and the accessors from the test's thread; the
// reader's events run in the run's thread and are guarded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "reader/data_reader.h"

namespace kestrava::testing {

// A TCP port that was free a moment ago on loopback.
std::uint16_t FreePort();
// True once something accepts connections on 127.0.0.1:`port`.
bool WaitListening(std::uint16_t port, std::chrono::milliseconds timeout);

// A connection to 127.0.0.1:`port` from the loopback address `from` (any of
// 127.0.0.0/8), so tests can play several peer addresses.
boost::asio::ip::tcp::socket ConnectFrom(boost::asio::io_context& io, const char* from,
                                         std::uint16_t port);
// Reads until `n` bytes came, the peer closed (`closed` set) or `timeout`
// passed; gives what came.
QByteArray ReadFor(boost::asio::ip::tcp::socket& s, qsizetype n, std::chrono::milliseconds timeout,
                   bool* closed = nullptr);

struct TClientResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs `program` with `args`, writes `input` to its standard input and
// closes it, and waits at most `timeout`.
TClientResult RunClient(const QString& program, const QStringList& args,
                        const QByteArray& input = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));

class TListenerRun {
  public:
    TListenerRun();
    ~TListenerRun();

    TDataReader& Reader() { return reader_; }
    // Starts ReadData in the run's thread with `c` and the listener's fields.
    void Start(const TReaderConnection& c);
    // Waits until the run has seen `n` rows; false on timeout.
    bool WaitForRows(int n, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits for ReadData to return; false on timeout. Rethrows what it threw.
    bool Join(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Sets the abort flag, as the Stop button does, and joins.
    bool Stop();

    // "value|value..." per row, "<null>" for a null value.
    QStringList Rows();
    // "Status|text" per line.
    QStringList Log();
    bool Result() const { return result_; }
    // Called in the run's thread for every row, inside the record step.
    std::function<void(TDataReader&)> onRow;

  private:
    TDataReader reader_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList rows_;
    QStringList log_;
    bool done_ = false;
    bool result_ = false;
    std::exception_ptr error_;
};

}  // namespace kestrava::testing
