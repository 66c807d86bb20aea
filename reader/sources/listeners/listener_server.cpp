#include "reader/sources/listeners/listener_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <vector>

#include "reader/reader_error.h"

namespace kestrava::listeners {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

void TConnectionPhase::ShutDown() { ::shutdown(socket_, SHUT_RDWR); }

TListenerServer::TListenerServer(Handler handler) : handler_(std::move(handler)) {}

TListenerServer::~TListenerServer() {
    Stop();
}

void TListenerServer::Start(const QString& address, std::uint16_t port,
                            const TListenerLimits& limits) {
    maxConnections_ = limits.MaxConnections > 0 ? limits.MaxConnections : 1;
    requestTimeout_ = std::max(limits.RequestTimeout, std::chrono::milliseconds(1));
    stopping_ = false;
    boost::system::error_code ec;
    auto acceptor = std::make_unique<tcp::acceptor>(io_);
    auto open = [&](const tcp::endpoint& at) {
        ec.clear();
        acceptor->close(ec);
        ec.clear();
        acceptor->open(at.protocol(), ec);
        if (!ec && at.address().is_v6()) {
            acceptor->set_option(asio::ip::v6_only(false), ec);
        }
        if (!ec) {
            acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
        }
        if (!ec) {
            acceptor->bind(at, ec);
        }
        if (!ec) {
            acceptor->listen(asio::socket_base::max_listen_connections, ec);
        }
    };
    if (address.trimmed().isEmpty()) {
        // Every local address: both families where the system has IPv6.
        open(tcp::endpoint(tcp::v6(), port));
        if (ec) {
            open(tcp::endpoint(tcp::v4(), port));
        }
    } else {
        const auto ip = asio::ip::make_address(address.trimmed().toStdString(), ec);
        if (ec) {
            throw ReaderError(QString::fromStdString(ec.message()));
        }
        open(tcp::endpoint(ip, port));
    }
    if (ec) {
        throw ReaderError(QString::fromStdString(ec.message()));
    }
    port_ = acceptor->local_endpoint().port();
    acceptor_ = std::move(acceptor);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    watchThread_ = std::thread([this] { WatchLoop(); });
}

void TListenerServer::AcceptLoop() {
    const int perPeer = std::max(1, maxConnections_ / 2);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return;
            }
            ReapLocked();
        }
        Socket socket(io_);
        boost::system::error_code ec;
        acceptor_->accept(socket, ec);
        std::unique_lock lock(mutex_);
        if (stopping_) {
            return;
        }
        asio::ip::address peer;
        if (!ec) {
            peer = socket.remote_endpoint(ec).address();
        }
        if (ec) {
            // A peer that gave up before it was accepted, or no descriptors
            // left: try again rather than end the listener.
            lock.unlock();
            std::this_thread::sleep_for(
                std::chrono::milliseconds(ec == asio::error::connection_aborted ? 0 : 10));
            continue;
        }
        if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
            peer = asio::ip::make_address_v4(asio::ip::v4_mapped, peer.to_v6());
        }
        int held = 0;
        for (const Connection& c : connections_) {
            held += !c.done && !c.closing && c.peer == peer ? 1 : 0;
        }
        if (held >= perPeer) {
            socket.close(ec);
            continue;
        }
        while (!stopping_ && open_ >= maxConnections_) {
            bool closing = false;
            for (const Connection& c : connections_) {
                closing = closing || (c.closing && !c.done);
            }
            if (!closing) {
                EvictIdlestLocked();
            }
            // A connection turns idle without telling: look again soon.
            slotFree_.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (stopping_) {
            return;
        }
        Connection& c = connections_.emplace_back(std::move(socket), peer);
        ++open_;
        waiting_.push_back(&c);
        if (static_cast<int>(waiting_.size()) > idleWorkers_) {
            workers_.emplace_back([this] { WorkLoop(); });
        } else {
            workReady_.notify_one();
        }
    }
}

void TListenerServer::WorkLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        workReady_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        --idleWorkers_;
        // At stop the connections still waiting are served too: their
        // sockets are shut down, so their handlers return at once.
        if (waiting_.empty()) {
            return;
        }
        Connection* c = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        Serve(*c);
        lock.lock();
    }
}

void TListenerServer::WatchLoop() {
    // Deadlines are looked at a few times per time-out, so one is kept
    // within a quarter of it (and a second at most).
    const auto every = std::clamp(requestTimeout_ / 4, std::chrono::milliseconds(5),
                                  std::chrono::milliseconds(1000));
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        watchWake_.wait_for(lock, every);
        if (!stopping_) {
            EnforceDeadlinesLocked();
        }
    }
}

void TListenerServer::CloseLocked(Connection& c) {
    c.closing = true;
    boost::system::error_code ec;
    c.socket.shutdown(tcp::socket::shutdown_both, ec);
}

void TListenerServer::EnforceDeadlinesLocked() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto limit =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(requestTimeout_).count();
    for (Connection& c : connections_) {
        if (!c.done && !c.closing &&
            c.phase.phase_.load(std::memory_order_acquire) == TConnectionPhase::kArriving &&
            now - c.phase.since_.load(std::memory_order_relaxed) > limit) {
            CloseLocked(c);
        }
    }
}

bool TListenerServer::EvictIdlestLocked() {
    Connection* idlest = nullptr;
    std::chrono::steady_clock::rep oldest = 0;
    for (Connection& c : connections_) {
        if (c.done || c.closing ||
            c.phase.phase_.load(std::memory_order_acquire) != TConnectionPhase::kIdle) {
            continue;
        }
        const auto since = c.phase.since_.load(std::memory_order_relaxed);
        if (idlest == nullptr || since < oldest) {
            idlest = &c;
            oldest = since;
        }
    }
    if (idlest == nullptr) {
        return false;
    }
    CloseLocked(*idlest);
    return true;
}

void TListenerServer::Serve(Connection& c) {
    try {
        handler_(c.socket, c.phase);
    } catch (...) {
        // An exception ends this connection only.
    }
    std::lock_guard lock(mutex_);
    boost::system::error_code ec;
    c.socket.shutdown(tcp::socket::shutdown_both, ec);
    c.socket.close(ec);
    c.done = true;
    --open_;
    slotFree_.notify_all();
}

void TListenerServer::ReapLocked() {
    connections_.remove_if([](const Connection& c) { return c.done; });
}

void TListenerServer::Stop() {
    if (!acceptor_) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Wakes a blocking accept; the descriptor stays valid until the
        // accepting thread has been joined.
        ::shutdown(acceptor_->native_handle(), SHUT_RDWR);
        for (Connection& c : connections_) {
            if (!c.done) {
                // A message being served may have been taken already: its
                // peer gets the answer, and nothing after it is read.
                c.phase.CloseAfterServing();
            }
        }
    }
    slotFree_.notify_all();
    watchWake_.notify_all();
    acceptThread_.join();
    watchThread_.join();
    // The accepting thread has ended: no one adds a worker any more.
    workReady_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
    connections_.clear();
    boost::system::error_code ec;
    acceptor_->close(ec);
    acceptor_.reset();
    open_ = 0;
}

}  // namespace kestrava::listeners
