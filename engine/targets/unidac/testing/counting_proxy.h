// A TCP relay on 127.0.0.1 in front of a test server that counts the
// connections made through it: a client's sessions, and the extra ones it
// opens on the side (a PostgreSQL cancel request is one).
//
// Threading: relays on a thread of its own; connections() may be read from
// any thread.
#pragma once

#include <QString>
#include <atomic>
#include <thread>

#include "engine/targets/unidac/testing/relay_listener.h"

namespace kestrava::unitest {

class CountingProxy {
  public:
    // Relays to `port` of 127.0.0.1. Requires a listening server there.
    explicit CountingProxy(int port);
    ~CountingProxy();
    CountingProxy(const CountingProxy&) = delete;
    CountingProxy& operator=(const CountingProxy&) = delete;

    // The port the relay listens on.
    int port() const { return listener_.port(); }
    // Connections accepted so far.
    int connections() const { return connections_; }

  private:
    void Run();

    int target_;
    RelayListener listener_;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace kestrava::unitest
