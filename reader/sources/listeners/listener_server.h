// TListenerServer: the TCP server under both listener sources. It binds one
// address, accepts connections in a thread of its own and runs every
// connection in a thread of its own, taken from the threads whose connection
// has ended (a new thread waits for the processor longest on a busy machine,
// and HTTP peers open a connection per request). Both listeners accept any peer that
// reaches the port, so what one peer can hold is bounded:
// - at most MaxConnections are served at once and as many wait for a slot,
//   and one peer address holds at most half of that many, served or
//   waiting (a connection past either is closed at once);
// - a message that has begun to arrive must be complete within
//   RequestTimeout, else its connection is closed;
// - a connection idle between messages is kept until every slot is taken
//   and a peer waits; then the waiting peer whose address holds fewest
//   connections takes a slot from the address holding most: its connection
//   idle longest (when that address holds no fewer than the peer's), else
//   its message begun longest ago (when it holds at least two more), so
//   stalled messages from a few addresses cannot shut everyone else out;
//   when no slot may be taken the peer waits for one to be freed.
// A connection is closed only in a phase the handler has not left: once the
// handler has taken a message (Working) it is served to its answer.
// Handlers report their connection's phase through TConnectionPhase.
//
// Threading: Start and Stop from the owner's thread; the handler runs in the
// connection threads, one call per connection; a TConnectionPhase is written
// by its connection's thread and by the server's threads that close it.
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

// Where a connection stands, as its handler tells the server. Each change
// is false once the server has closed the connection (to make room, at its
// deadline or at stop): the handler must then take nothing more from it.
class TConnectionPhase {
  public:
    // Between messages: may be closed to make room.
    bool Idle() { return Set(kIdle); }
    // A message has begun to arrive: the deadline runs.
    bool Arriving() { return state_.load() == kArriving || Set(kArriving); }
    // The message is complete and is to be served: neither deadline nor
    // eviction. False when the server closed the connection first: the
    // message must not be served then (nothing of it is taken, and its peer
    // gets no answer).
    bool Working() { return Set(kWorking); }

  private:
    friend class TListenerServer;
    enum : int { kIdle, kArriving, kWorking, kClosed = 4 };
    // The closed bit and the phase change in one step, so a handler that
    // took a message and a server that closes its connection never both win.
    bool Set(int phase) {
        since_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                     std::memory_order_relaxed);
        int now = state_.load();
        while ((now & kClosed) == 0) {
            if (state_.compare_exchange_weak(now, phase)) {
                return true;
            }
        }
        // Closed while Working (at stop): the shut-down was left to this side.
        ShutDown();
        return false;
    }
    // Closes the connection when it is in `phase` (not Working); false when
    // its handler changed phase first.
    bool CloseIn(int phase) {
        int expected = phase;
        if (!state_.compare_exchange_strong(expected, phase | kClosed)) {
            return false;
        }
        ShutDown();
        return true;
    }
    // The server stops: shuts the connection down now, or, while a message
    // is served, as soon as that message has been answered.
    void CloseAfterServing() {
        if ((state_.fetch_or(kClosed) & ~kClosed) != kWorking) {
            ShutDown();
        }
    }
    int Phase() const { return state_.load() & ~kClosed; }
    void ShutDown();
    int socket_ = -1;
    std::atomic<int> state_{kIdle};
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
    // Accepted, waiting for a slot.
    struct Pending {
        Socket socket;
        boost::asio::ip::address peer;
    };

    void AcceptLoop();
    void WatchLoop();
    // A connection thread: serves the connections handed to it one after
    // the other until the server stops.
    void WorkLoop();
    void Serve(Connection& c);
    // Gives waiting peers the free slots, and makes room for them where a
    // slot may be taken. `spare` threads are about to look for work.
    // Caller holds mutex_.
    void AdmitLocked(int spare);
    // Closes a connection so that a peer of `peer` can have its slot; false
    // when none may be closed for it. Caller holds mutex_.
    bool MakeRoomLocked(const boost::asio::ip::address& peer);
    // Connections of `peer` served and not being closed. Caller holds mutex_.
    int ServedLocked(const boost::asio::ip::address& peer) const;
    // Closes connections whose message is past its deadline. Caller holds
    // mutex_.
    void EnforceDeadlinesLocked();
    // Forgets connections that have ended. Caller holds mutex_.
    void ReapLocked();

    Handler handler_;
    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::thread acceptThread_;
    std::thread watchThread_;
    std::condition_variable watchWake_;
    std::mutex mutex_;
    std::list<Connection> connections_;
    std::deque<Pending> pending_;
    std::vector<std::thread> workers_;
    std::condition_variable workReady_;
    std::deque<Connection*> waiting_;  // admitted, no thread yet
    int idleWorkers_ = 0;
    int open_ = 0;     // admitted and not ended
    int freeing_ = 0;  // of those, shut down by the server
    int maxConnections_ = 64;
    std::chrono::milliseconds requestTimeout_{30000};
    bool stopping_ = false;
    std::uint16_t port_ = 0;
};

}  // namespace kestrava::listeners
