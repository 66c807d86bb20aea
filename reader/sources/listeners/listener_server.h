// TListenerServer: the TCP server under both listener sources. It binds one
// address, accepts connections in a thread of its own and runs every
// connection in a thread of its own, taken from the threads whose connection
// has ended (a new thread waits for the processor longest on a busy machine,
// and HTTP peers open a connection per request). Both listeners accept any peer that
// reaches the port, so what one peer can hold is bounded:
// - at most MaxConnections are open at once, and one peer address holds at
//   most half of them (a connection past that is closed at once);
// - a message that has begun to arrive must be complete within
//   RequestTimeout, else its connection is closed;
// - a connection idle between messages is kept, but when every slot is taken
//   the one idle longest is closed to make room; when none is idle the new
//   peer waits until a slot is freed.
// Handlers report their connection's phase through TConnectionPhase.
//
// Threading: Start and Stop from the owner's thread; the handler runs in the
// connection threads, one call per connection; a TConnectionPhase is written
// by its connection's thread and read by the accepting thread.
#pragma once

#include <QString>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrava::listeners {

// Bounds on what outside peers may make a listener hold.
struct TListenerLimits {
    int MaxConnections = 64;
    std::int64_t MaxBodySize = 64LL * 1024 * 1024;  // HTTP request bodies
    // All HTTP bodies held at once, across connections: a request past it
    // is answered 503, one larger than it alone 413.
    std::int64_t MaxBodiesInFlight = 256LL * 1024 * 1024;
    // From the first byte of a message (an HL7 frame, an HTTP request) to its
    // last.
    std::chrono::milliseconds RequestTimeout{30000};
    // Where the target can commit at any row, messages are answered only
    // once committed; a commit takes at most CommitRows rows and waits at
    // most CommitDelay for more to join.
    int CommitRows = 500;
    std::chrono::milliseconds CommitDelay{10};
    // An error peers repeat is logged in full a few times, then as one line
    // with its count per interval.
    std::chrono::milliseconds ErrorSummaryInterval{60000};
};

// Where a connection stands, as its handler tells the server.
class TConnectionPhase {
  public:
    // Between messages: may be closed to make room.
    void Idle() { Set(kIdle); }
    // A message has begun to arrive: the deadline runs.
    void Arriving() {
        if (phase_.load(std::memory_order_relaxed) != kArriving) {
            Set(kArriving);
        }
    }
    // The message is complete and being served: neither deadline nor
    // eviction. False when the server is stopping: the message must not be
    // served then (nothing of it is taken, and its peer gets no answer).
    bool Working() {
        Set(kWorking);
        return !closing_.load();
    }

  private:
    friend class TListenerServer;
    enum : int { kIdle, kArriving, kWorking };
    void Set(int phase) {
        since_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                     std::memory_order_relaxed);
        phase_.store(phase);
        if (phase != kWorking && closing_.load()) {
            ShutDown();
        }
    }
    // The server stops: shuts the connection down now, or, while a message
    // is served, as soon as that message has been answered. (Both sides store
    // before they load, so one of them sees the other.)
    void CloseAfterServing() {
        closing_.store(true);
        if (phase_.load() != kWorking) {
            ShutDown();
        }
    }
    void ShutDown();
    int socket_ = -1;
    std::atomic<bool> closing_{false};
    std::atomic<int> phase_{kIdle};
    std::atomic<std::chrono::steady_clock::rep> since_{
        std::chrono::steady_clock::now().time_since_epoch().count()};
};

class TListenerServer {
  public:
    using Socket = boost::asio::ip::tcp::socket;
    // Serves one connection; returning (or throwing) closes it. A new
    // connection starts Idle.
    using Handler = std::function<void(Socket&, TConnectionPhase&)>;

    explicit TListenerServer(Handler handler);
    // Stops the server when it still runs.
    ~TListenerServer();
    TListenerServer(const TListenerServer&) = delete;
    TListenerServer& operator=(const TListenerServer&) = delete;

    // Binds `address` (empty: every local address) and `port` and starts
    // accepting. Throws ReaderError with the system's text when the address
    // is not local or the port is in use. Precondition: not running.
    void Start(const QString& address, std::uint16_t port, const TListenerLimits& limits);
    // Closes the listening socket, shuts every open connection down and joins
    // every thread. A connection whose message is being served (Working) is
    // shut down once its handler leaves that phase, so its answer still goes
    // out. Handlers must return once their socket is shut down.
    void Stop();
    // The port bound (useful when Start was given 0).
    std::uint16_t Port() const { return port_; }

  private:
    struct Connection {
        Socket socket;
        boost::asio::ip::address peer;
        TConnectionPhase phase;
        bool done = false;
        bool closing = false;  // shut down by the server
        Connection(Socket s, boost::asio::ip::address p) : socket(std::move(s)), peer(p) {
            phase.socket_ = socket.native_handle();
        }
    };

    void AcceptLoop();
    void WatchLoop();
    // A connection thread: serves the connections handed to it one after
    // the other until the server stops.
    void WorkLoop();
    void Serve(Connection& c);
    // Closes connections whose message is past its deadline. Caller holds
    // mutex_.
    void EnforceDeadlinesLocked();
    // Closes the connection idle longest; false when none is idle. Caller
    // holds mutex_.
    bool EvictIdlestLocked();
    // Shuts `c` down so its handler returns. Caller holds mutex_.
    static void CloseLocked(Connection& c);
    // Forgets connections that have ended. Caller holds mutex_.
    void ReapLocked();

    Handler handler_;
    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::thread acceptThread_;
    std::thread watchThread_;
    std::condition_variable watchWake_;
    std::mutex mutex_;
    std::condition_variable slotFree_;
    std::list<Connection> connections_;
    std::vector<std::thread> workers_;
    std::condition_variable workReady_;
    std::deque<Connection*> waiting_;  // accepted, no thread yet
    int idleWorkers_ = 0;
    int open_ = 0;
    int maxConnections_ = 64;
    std::chrono::milliseconds requestTimeout_{30000};
    bool stopping_ = false;
    std::uint16_t port_ = 0;
};

}  // namespace kestrava::listeners
