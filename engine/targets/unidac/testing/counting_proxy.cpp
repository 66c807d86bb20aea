/*
 * Relays bytes between clients and a loopback server on one thread driven by poll, counting the
 * connections it gets through to the server. The constructor starts the thread; the destructor
 * wakes it through the listener's pipe and joins it. Each client is paired with its own server
 * socket, and the end of either closes both. The socket pairs belong to the thread; the count is
 * atomic because tests read it meanwhile.
 */
#include "engine/targets/unidac/testing/counting_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace kestrava::unitest {

CountingProxy::CountingProxy(int port) : target_(port) {
    thread_ = std::thread([this] { Run(); });
}

CountingProxy::~CountingProxy() {
    // Must precede the join: poll waits without a timeout, so an idle relay would otherwise never
    // end.
    listener_.Wake();
    thread_.join();
}

void CountingProxy::Run() {
    // Pairs of sockets: a client's and the server's; -1 once closed.
    std::vector<std::pair<int, int>> pairs;
    for (;;) {
        // Slot 0 is the wake pipe and slot 1 the listener; pair i has its client at 2 + 2i and its
        // server at 3 + 2i, so pair 1 uses slots 4 and 5.
        std::vector<pollfd> fds{{listener_.wakeFd(), POLLIN, 0}, {listener_.socket(), POLLIN, 0}};
        for (const auto& [client, server] : pairs) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({server, POLLIN, 0});
        }
        // After a failure, such as an interrupting signal, revents cannot be relied on, so the
        // round starts over.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents) {
            break;
        }
        // Only the pairs that were polled; one accepted now waits for the next round.
        const std::size_t polled = pairs.size();
        if (fds[1].revents & POLLIN) {
            const int client = accept(listener_.socket(), nullptr, nullptr);
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = LoopbackAddress(target_);
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                // Counted before any byte is relayed, so a client that has had an answer is
                // already included.
                ++connections_;
                pairs.emplace_back(client, server);
            } else {
                close(client);
                close(server);
            }
        }
        for (std::size_t i = 0; i < polled; ++i) {
            for (int side = 0; side < 2; ++side) {
                const pollfd& p = fds[2 + 2 * i + std::size_t(side)];
                // Hang-ups and errors count too, not just POLLIN: the read below then returns 0 or
                // -1 and the pair is closed.
                if (!p.revents) {
                    continue;
                }
                const int from = side ? pairs[i].second : pairs[i].first;
                const int to = side ? pairs[i].first : pairs[i].second;
                char buffer[16384];
                const ssize_t n = read(from, buffer, sizeof buffer);
                bool ok = n > 0;
                for (ssize_t done = 0; ok && done < n;) {
                    // A peer that has gone must not end the test program (SIGPIPE).
                    const ssize_t w = send(to, buffer + done, std::size_t(n - done), MSG_NOSIGNAL);
                    ok = w > 0;
                    done += w;
                }
                if (!ok) {
                    shutdown(to, SHUT_WR);
                    close(from);
                    close(to);
                    pairs[i] = {-1, -1};
                    // The pair's other slot refers to a socket just closed, so it must not be
                    // read.
                    break;
                }
            }
        }
        // Erased after the loop, since removal inside it would break the match between i and the
        // slots of fds.
        std::erase(pairs, std::pair<int, int>{-1, -1});
    }
    for (const auto& [client, server] : pairs) {
        close(client);
        close(server);
    }
}

}  // namespace kestrava::unitest
