// TListenerServer: the TCP server under both listener sources. It binds one
// address, accepts connections in a thread of its own and runs every
// connection in a thread of its own; at most MaxConnections are open at once,
// later peers wait in the backlog. Both listeners accept any peer that
// reaches the port.
//
// Threading: Start and Stop from the owner's thread; the handler runs in the
// connection threads, one call per connection.
#pragma once

#include <QString>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrava::listeners {

// Bounds on what outside peers may make a listener hold.
struct TListenerLimits {
    int MaxConnections = 64;
    std::int64_t MaxBodySize = 64LL * 1024 * 1024;  // HTTP request bodies
};

class TListenerServer {
  public:
    using Socket = boost::asio::ip::tcp::socket;
    // Serves one connection; returning (or throwing) closes it.
    using Handler = std::function<void(Socket&)>;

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
    // every thread. Handlers must return once their socket is shut down.
    void Stop();
    // The port bound (useful when Start was given 0).
    std::uint16_t Port() const { return port_; }

  private:
    struct Connection {
        Socket socket;
        std::thread thread;
        bool done = false;
        explicit Connection(Socket s) : socket(std::move(s)) {}
    };

    void AcceptLoop();
    void Serve(Connection& c);
    // Joins the threads of connections that have ended. Caller holds mutex_.
    void ReapLocked(std::unique_lock<std::mutex>& lock);

    Handler handler_;
    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable slotFree_;
    std::list<Connection> connections_;
    int open_ = 0;
    int maxConnections_ = 64;
    bool stopping_ = false;
    std::uint16_t port_ = 0;
};

}  // namespace kestrava::listeners
