// The listening end of a test relay on 127.0.0.1: a socket on a free port,
// and a pipe whose read end a relay polls beside it, so that it can be woken
// to stop.
//
// Threading: made and destroyed on one thread; Wake() from any.
#pragma once

#include <netinet/in.h>

namespace kestrava::unitest {

// 127.0.0.1, `port`.
sockaddr_in LoopbackAddress(int port);

class RelayListener {
  public:
    // Throws std::runtime_error when it cannot listen.
    RelayListener();
    ~RelayListener();
    RelayListener(const RelayListener&) = delete;
    RelayListener& operator=(const RelayListener&) = delete;

    int socket() const { return socket_; }
    int port() const { return port_; }
    // Readable once Wake() was called.
    int wakeFd() const { return wake_[0]; }
    void Wake() const;

  private:
    int socket_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
};

}  // namespace kestrava::unitest
