// A TCP relay on 127.0.0.1 in front of a test server that cuts its
// connections at an event the test chooses: once one connection's client
// has sent a number of bytes, or right after it has passed on the n-th
// occurrence of a text the client sent (such as a commit), before any
// answer to it comes back. A cut closes every connection relayed, as a
// network failure or a server stopped would, and the relay then refuses
// new ones.
//
// Threading: relays on a thread of its own; cut() may be read from any
// thread.
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/targets/unidac/testing/relay_listener.h"

namespace kestrava::unitest {

class CuttingProxy {
  public:
    struct Cut {
        // Cut before a client's byte beyond this many (0: never).
        std::int64_t afterClientBytes = 0;
        // Or cut right after relaying the `occurrence`-th time this text
        // came from a client (empty: never).
        QByteArray afterText;
        int occurrence = 1;
    };

    // Relays to `port` of 127.0.0.1. Requires a listening server there.
    CuttingProxy(int port, Cut when);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return listener_.port(); }
    // The cut has happened.
    bool cut() const { return cut_; }

  private:
    void Run();

    int target_;
    Cut when_;
    RelayListener listener_;
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

}  // namespace kestrava::unitest
