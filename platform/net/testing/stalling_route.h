// StallingRoute: a GET route of a test server that answers only once
// released (or after half a minute), as a peer that stalls. Arrived() tells
// that a request is in flight, Released() whether the route was let go, so
// a test can tell a request ended by its client from one the route ended.
//
// Threading: the route runs on the server's threads; the calls are safe from
// any thread. Destroy it (which releases it) before its server.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace kestrava::net::testing {

class StallingRoute {
  public:
    StallingRoute(httplib::Server& server, const std::string& pattern) {
        server.Get(pattern, [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            arrived_ = true;
            ++inside_;
            if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; })) {
                timedOut_ = true;
            }
            --inside_;
            changed_.notify_all();
            res.set_content("late", "text/plain");
        });
    }
    // Waits until no request is inside the route any more: a request woken
    // by the release still reads this object.
    ~StallingRoute() {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return inside_ == 0; });
    }
    StallingRoute(const StallingRoute&) = delete;
    StallingRoute& operator=(const StallingRoute&) = delete;

    bool Arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // True when the half minute ran out: the client did not end the request.
    bool TimedOut() {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
    bool timedOut_ = false;
    int inside_ = 0;
};

}  // namespace kestrava::net::testing
