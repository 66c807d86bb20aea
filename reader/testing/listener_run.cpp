/*
 * Runs a data reader on its own thread and gives tests the means to drive it over loopback TCP or
 * with client programs. The reader's events append rows and log lines under one mutex, and a
 * condition variable wakes the waiting test on a new row or at the end of the run. An exception
 * from the run is kept and thrown again in the thread that joins.
 */
#include "reader/testing/listener_run.h"

#include <poll.h>

#include <QProcess>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace kestrava::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::uint16_t FreePort() {
    asio::io_context io;
    // Port 0 lets the system choose. The acceptor closes on return, which frees the port for the
    // listener under test.
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

bool WaitListening(std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    asio::io_context io;
    while (std::chrono::steady_clock::now() < until) {
        tcp::socket s(io);
        boost::system::error_code ec;
        // A successful probe is a real connection, closed at once, so the listener sees one extra
        // client that sends nothing.
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (!ec) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

tcp::socket ConnectFrom(asio::io_context& io, const char* from, std::uint16_t port) {
    tcp::socket s(io);
    s.open(tcp::v4());
    // Binding before connecting fixes the peer address the listener sees; port 0 leaves the local
    // port to the system. Failures throw, as no error code is passed.
    s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    return s;
}

// May return more than `n` bytes, since each read takes whatever has arrived, up to 4096: asked
// for 5 with 8 waiting, it gives 8.
QByteArray ReadFor(tcp::socket& s, qsizetype n, std::chrono::milliseconds timeout, bool* closed) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    QByteArray got;
    if (closed != nullptr) {
        *closed = false;
    }
    while (got.size() < n) {
        // Recomputed each round, so `timeout` bounds the whole call and not each wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{s.native_handle(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        boost::system::error_code ec;
        const std::size_t k = s.read_some(asio::buffer(buffer, sizeof buffer), ec);
        // The peer's orderly close arrives as an error code too; any other read error is also
        // reported as closed.
        if (ec) {
            if (closed != nullptr) {
                *closed = true;
            }
            break;
        }
        got.append(buffer, static_cast<qsizetype>(k));
    }
    return got;
}

TClientResult RunClient(const QString& program, const QStringList& args, const QByteArray& input,
                        std::chrono::milliseconds timeout) {
    QProcess p;
    p.start(program, args);
    TClientResult r;
    if (!p.waitForStarted()) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    p.write(input);
    // Lets a program that reads its input to the end finish.
    p.closeWriteChannel();
    if (!p.waitForFinished(static_cast<int>(timeout.count()))) {
        p.kill();
        p.waitForFinished();
    }
    // A program that crashed or was killed at the timeout gives -1, like one that never started,
    // but the output it wrote before is still returned.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TListenerRun::TListenerRun() {
    reader_.SetonWriteToLog([this](const TLogMessage& m) {
        std::lock_guard lock(mutex_);
        log_ << m.Status + QStringLiteral("|") + m.MessageText;
    });
    reader_.onSetData = [this](const TTrValues& row) {
        // Called without the mutex, so the hook may use Rows() or Log(). It runs before the row is
        // stored: once WaitForRows(n) succeeds, the hook has returned for row n.
        if (onRow) {
            onRow(reader_);
        }
        QStringList values;
        for (const TTrValue& v : row) {
            values << (v.ValueIsNull ? QStringLiteral("<null>") : v.StrValue);
        }
        std::lock_guard lock(mutex_);
        rows_ << values.join(u'|');
        changed_.notify_all();
    };
}

TListenerRun::~TListenerRun() {
    // Still joinable when the test left without a successful Join. Destroying a joinable
    // std::thread would end the process, so the run is aborted and awaited, without a time limit.
    if (thread_.joinable()) {
        reader_.AbortExecution = true;
        thread_.join();
    }
}

void TListenerRun::Start(const TReaderConnection& c) {
    reader_.SetConnection(c);
    reader_.SetSourceFields(std::make_shared<TFieldMaps>());
    thread_ = std::thread([this] {
        bool result = false;
        std::exception_ptr error;
        // An exception that left the thread function would terminate the process, so it is carried
        // to Join instead.
        try {
            result = reader_.ReadData();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        result_ = result;
        error_ = error;
        // Set under the same lock as the result and the error, so whoever sees it sees those too.
        // It is never reset: one object serves one run.
        done_ = true;
        changed_.notify_all();
    });
}

bool TListenerRun::WaitForRows(int n, std::chrono::milliseconds timeout) {
    // The end of the run also wakes the wait, so waiting for 3 rows of a run that ended with 2
    // gives false at once instead of at the timeout.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return rows_.size() >= n || done_; }) &&
           rows_.size() >= n;
}

// After a timeout the run goes on and Join may be called again. After it has returned true or
// rethrown, the thread is joined and must not be joined again.
bool TListenerRun::Join(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return done_; })) {
            return false;
        }
    }
    thread_.join();
    if (error_) {
        std::exception_ptr e = error_;
        error_ = nullptr;
        std::rethrow_exception(e);
    }
    return true;
}

bool TListenerRun::Stop() {
    reader_.AbortExecution = true;
    return Join();
}

QStringList TListenerRun::Rows() {
    std::lock_guard lock(mutex_);
    return rows_;
}

QStringList TListenerRun::Log() {
    std::lock_guard lock(mutex_);
    return log_;
}

}  // namespace kestrava::testing
