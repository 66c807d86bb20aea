#include "reader/sources/listeners/listener_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <tuple>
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
        int held = ServedLocked(peer);
        for (const Pending& p : pending_) {
            held += p.peer == peer ? 1 : 0;
        }
        if (held >= perPeer || static_cast<int>(pending_.size()) >= maxConnections_) {
            socket.close(ec);
            continue;
        }
        pending_.push_back(Pending{std::move(socket), peer});
        AdmitLocked(0);
    }
}

int TListenerServer::ServedLocked(const asio::ip::address& peer) const {
    int n = 0;
    for (const Connection& c : connections_) {
        n += !c.done && !c.closing && c.peer == peer ? 1 : 0;
    }
    return n;
}

void TListenerServer::AdmitLocked(int spare) {
    ReapLocked();
    while (!stopping_ && !pending_.empty()) {
        auto best = pending_.begin();
        int least = ServedLocked(best->peer);
        for (auto it = std::next(best); it != pending_.end(); ++it) {
            const int served = ServedLocked(it->peer);
            if (served < least) {
                best = it;
                least = served;
            }
        }
        if (open_ >= maxConnections_) {
            // Slots already being freed go to the peers waiting first.
            if (freeing_ >= static_cast<int>(pending_.size()) || !MakeRoomLocked(best->peer)) {
                return;
            }
            continue;
        }
        Connection& c = connections_.emplace_back(std::move(best->socket), best->peer);
        pending_.erase(best);
        ++open_;
        waiting_.push_back(&c);
        if (static_cast<int>(waiting_.size()) > idleWorkers_ + spare) {
            workers_.emplace_back([this] { WorkLoop(); });
        } else {
            workReady_.notify_one();
        }
    }
}

bool TListenerServer::MakeRoomLocked(const asio::ip::address& peer) {
    const int mine = ServedLocked(peer);
    struct Candidate {
        int theirs;
        int phase;
        std::chrono::steady_clock::rep since;
        Connection* c;
    };
    std::vector<Candidate> candidates;
    for (Connection& c : connections_) {
        if (c.done || c.closing) {
            continue;
        }
        const int theirs = ServedLocked(c.peer);
        const int phase = c.phase.Phase();
        // An idle slot goes to a peer whose address holds no more than its
        // owner's; a message still arriving gives way only to an address
        // holding at least two fewer.
        if ((phase == TConnectionPhase::kIdle && theirs >= mine) ||
            (phase == TConnectionPhase::kArriving && theirs > mine + 1)) {
            candidates.push_back(
                {theirs, phase, c.phase.since_.load(std::memory_order_relaxed), &c});
        }
    }
    // From the address holding most; there idle before arriving, and the
    // one in its phase longest first.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(b.theirs, a.phase, a.since) < std::tie(a.theirs, b.phase, b.since);
    });
    for (const Candidate& candidate : candidates) {
        // The handler may have just taken a message: then it stays.
        if (candidate.c->phase.CloseIn(candidate.phase)) {
            candidate.c->closing = true;
            ++freeing_;
            return true;
        }
    }
    return false;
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
        boost::system::error_code ec;
        c->socket.shutdown(tcp::socket::shutdown_both, ec);
        c->socket.close(ec);
        c->done = true;
        --open_;
        if (c->closing) {
            --freeing_;
        }
        AdmitLocked(1);
    }
}

void TListenerServer::WatchLoop() {
    // Deadlines are looked at a few times per time-out, so one is kept
    // within a quarter of it (and a second at most).
    const auto every = std::clamp(requestTimeout_ / 4, std::chrono::milliseconds(5),
                                  std::chrono::milliseconds(1000));
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // A connection turns idle without telling: while peers wait, look
        // again soon.
        watchWake_.wait_for(
            lock, pending_.empty() ? every : std::min(every, std::chrono::milliseconds(20)));
        if (!stopping_) {
            EnforceDeadlinesLocked();
            AdmitLocked(0);
        }
    }
}

void TListenerServer::EnforceDeadlinesLocked() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto limit =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(requestTimeout_).count();
    for (Connection& c : connections_) {
        if (!c.done && !c.closing && now - c.phase.since_.load(std::memory_order_relaxed) > limit &&
            c.phase.CloseIn(TConnectionPhase::kArriving)) {
            c.closing = true;
            ++freeing_;
        }
    }
}

void TListenerServer::Serve(Connection& c) {
    try {
        handler_(c.socket, c.phase);
    } catch (...) {
        // An exception ends this connection only.
    }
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
    watchWake_.notify_all();
    acceptThread_.join();
    watchThread_.join();
    // With stopping_ set no one admits a connection or adds a worker.
    workReady_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
    workers_.clear();
    connections_.clear();
    pending_.clear();
    boost::system::error_code ec;
    acceptor_->close(ec);
    acceptor_.reset();
    open_ = 0;
    freeing_ = 0;
}

}  // namespace kestrava::listeners
