// SilentServer: a TCP server on the loopback that takes connections and
// never answers; listening is enough for a client's connect to succeed, so
// the client waits in its first read. Took() tells that a connection came.
//
// Threading: one thread (the test's).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace kestrava::net::testing {

class SilentServer {
  public:
    SilentServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        for (int t : taken_)
            ::close(t);
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when the server could not listen.
    int Port() const { return port_; }
    // Whether a connection came since the last call.
    bool Took() {
        const std::size_t before = taken_.size();
        for (int t; (t = ::accept(fd_, nullptr, nullptr)) >= 0;)
            taken_.push_back(t);
        return taken_.size() > before;
    }

  private:
    int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int port_ = 0;
    std::vector<int> taken_;
};

}  // namespace kestrava::net::testing
