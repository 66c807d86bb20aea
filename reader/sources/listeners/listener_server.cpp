#include "reader/sources/listeners/listener_server.h"

#include <sys/socket.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <vector>

#include "reader/reader_error.h"

namespace kestrava::listeners {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TListenerServer::TListenerServer(Handler handler) : handler_(std::move(handler)) {}

TListenerServer::~TListenerServer() {
    Stop();
}

void TListenerServer::Start(const QString& address, std::uint16_t port,
                            const TListenerLimits& limits) {
    maxConnections_ = limits.MaxConnections > 0 ? limits.MaxConnections : 1;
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
}

void TListenerServer::AcceptLoop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            slotFree_.wait(lock, [this] { return stopping_ || open_ < maxConnections_; });
            if (stopping_) {
                return;
            }
            ReapLocked(lock);
        }
        Socket socket(io_);
        boost::system::error_code ec;
        acceptor_->accept(socket, ec);
        std::unique_lock lock(mutex_);
        if (stopping_) {
            return;
        }
        if (ec) {
            // A peer that gave up before it was accepted, or no descriptors
            // left: try again rather than end the listener.
            lock.unlock();
            std::this_thread::sleep_for(
                std::chrono::milliseconds(ec == asio::error::connection_aborted ? 0 : 10));
            continue;
        }
        Connection& c = connections_.emplace_back(std::move(socket));
        ++open_;
        c.thread = std::thread([this, &c] { Serve(c); });
    }
}

void TListenerServer::Serve(Connection& c) {
    try {
        handler_(c.socket);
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

void TListenerServer::ReapLocked(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread> ended;
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->done) {
            ended.push_back(std::move(it->thread));
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    lock.unlock();
    for (std::thread& t : ended) {
        t.join();
    }
    lock.lock();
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
                boost::system::error_code ec;
                c.socket.shutdown(tcp::socket::shutdown_both, ec);
            }
        }
    }
    slotFree_.notify_all();
    acceptThread_.join();
    std::list<Connection> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(connections_);
    }
    for (Connection& c : all) {
        c.thread.join();
    }
    boost::system::error_code ec;
    acceptor_->close(ec);
    acceptor_.reset();
    open_ = 0;
}

}  // namespace kestrava::listeners
