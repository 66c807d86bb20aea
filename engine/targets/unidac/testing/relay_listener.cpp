/*
 * Opens a loopback socket on a port the kernel picks, plus a pipe that serves as a stop signal for
 * the relay polling both.
 */
#include "engine/targets/unidac/testing/relay_listener.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace kestrava::unitest {

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

RelayListener::RelayListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 asks for a free port; getsockname then overwrites the address with the one given.
    sockaddr_in a = LoopbackAddress(0);
    socklen_t size = sizeof a;
    // The pipe comes last, so on failure there is at most the socket to close.
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(socket_, 16) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &size) != 0 || pipe(wake_) != 0) {
        if (socket_ >= 0) {
            close(socket_);
        }
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
}

RelayListener::~RelayListener() {
    close(socket_);
    close(wake_[0]);
    close(wake_[1]);
}

void RelayListener::Wake() const {
    // Nothing here reads the byte back, so wakeFd() stays readable and a relay that is busy now
    // still sees it at its next poll.
    const char stop = 0;
    (void)!write(wake_[1], &stop, 1);
}

}  // namespace kestrava::unitest
