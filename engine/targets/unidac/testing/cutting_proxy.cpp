/*
 * Relays bytes between clients and a loopback server on one poll-driven thread, and watches what
 * the clients send for the event that triggers the cut. When a read reaches it, the bytes due are
 * still sent to the server, then cut_ is set and all pairs are closed. The thread runs on
 * afterwards, dropping new clients, until the destructor wakes and joins it. Tests share just the
 * atomic cut_ with the thread.
 */
#include "engine/targets/unidac/testing/cutting_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kestrava::unitest {

namespace {

// False once the peer takes no more. With n = 0 nothing is sent and the result is true, as when a
// cut falls before the first byte of a read.
bool SendAllOf(int to, const char* data, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        // A peer that has gone must not end the test program (SIGPIPE).
        const ssize_t w = send(to, data + done, n - done, MSG_NOSIGNAL);
        if (w <= 0) {
            return false;
        }
        done += std::size_t(w);
    }
    return true;
}

struct RelayPair {
    // -1 marks a closed pair, which Run erases at the end of the round.
    int client = -1;
    int server = -1;
    std::int64_t clientBytes = 0;
    // The client's last bytes, so that a text split between two reads is
    // found.
    QByteArray tail;
};

}  // namespace

CuttingProxy::CuttingProxy(int port, Cut when) : target_(port), when_(std::move(when)) {
    thread_ = std::thread([this] { Run(); });
}

CuttingProxy::~CuttingProxy() {
    listener_.Wake();
    thread_.join();
}

void CuttingProxy::Run() {
    std::vector<RelayPair> pairs;
    // Counted over all connections together, whereas the byte count and the tail belong to one
    // pair.
    int seen = 0;  // occurrences of the text so far
    const auto closeAll = [&] {
        for (RelayPair& p : pairs) {
            // Closed, not reset: a reset would drop what the server has not
            // read yet, the text the cut came after among it.
            close(p.client);
            close(p.server);
        }
        pairs.clear();
    };
    for (;;) {
        std::vector<pollfd> fds{{listener_.wakeFd(), POLLIN, 0}, {listener_.socket(), POLLIN, 0}};
        for (const RelayPair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents) {
            break;
        }
        const std::size_t polled = pairs.size();
        if (fds[1].revents & POLLIN) {
            const int client = accept(listener_.socket(), nullptr, nullptr);
            // After the cut no server socket is opened, so the test below fails and the new client
            // is closed at once.
            const int server = cut_ ? -1 : socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = LoopbackAddress(target_);
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                pairs.push_back({client, server, 0, {}});
            } else {
                close(client);
                if (server >= 0) {
                    close(server);
                }
            }
        }
        bool cutNow = false;
        for (std::size_t i = 0; i < polled && !cutNow; ++i) {
            // Taken after the push_back above, which may move the vector's elements.
            RelayPair& pair = pairs[i];
            // Stopping at the cut keeps an answer that is already waiting on the server's socket
            // from reaching the client.
            for (int side = 0; side < 2 && !cutNow; ++side) {
                if (!fds[2 + 2 * i + std::size_t(side)].revents) {
                    continue;
                }
                const bool fromClient = side == 0;
                const int from = fromClient ? pair.client : pair.server;
                const int to = fromClient ? pair.server : pair.client;
                char buffer[16384];
                const ssize_t n = read(from, buffer, sizeof buffer);
                std::size_t pass = n > 0 ? std::size_t(n) : 0;
                if (fromClient && n > 0) {
                    // With a limit of 100, 90 bytes passed and 30 just read, pass becomes 10 and
                    // the cut follows. Reaching exactly 100 does not cut; the next byte does.
                    if (when_.afterClientBytes > 0 &&
                        pair.clientBytes + n > when_.afterClientBytes) {
                        pass = std::size_t(when_.afterClientBytes - pair.clientBytes);
                        cutNow = true;
                    }
                    pair.clientBytes += qint64(pass);
                    if (!when_.afterText.isEmpty() && !cutNow) {
                        // With the text COMMIT, reads of "xxCOM" and "MIT;" give the tail "xxCOM"
                        // and the window "xxCOMMIT;". The match at 2 ends at 8, beyond the 5 bytes
                        // of tail, so it counts.
                        const QByteArray window = pair.tail + QByteArray(buffer, n);
                        for (qsizetype at = window.indexOf(when_.afterText); at >= 0;
                             at = window.indexOf(when_.afterText, at + 1)) {
                            if (at + when_.afterText.size() > pair.tail.size() &&
                                ++seen == when_.occurrence) {
                                // pass is left alone, so the whole read goes to the server,
                                // including bytes that follow the text.
                                cutNow = true;
                            }
                        }
                        // One byte less than the text, so the tail can hold the start of an
                        // occurrence but never a whole one that would be counted again.
                        pair.tail = window.right(when_.afterText.size() - 1);
                    }
                }
                // Sent before the cut is carried out, so that the server gets the text the cut
                // comes after.
                const bool ok = n > 0 && SendAllOf(to, buffer, pass);
                // During a cut, closing is left to closeAll; doing it here as well would close the
                // same descriptors twice.
                if (!ok && !cutNow) {
                    shutdown(to, SHUT_WR);
                    close(from);
                    close(to);
                    pair = RelayPair();
                    break;
                }
            }
        }
        if (cutNow) {
            // Set first: the client may see the cut and its test read this
            // before the sockets are all closed.
            cut_ = true;
            closeAll();
        }
        std::erase_if(pairs, [](const RelayPair& p) { return p.client < 0; });
    }
    // Closes the pairs still open when the relay is stopped; after a cut the earlier ones are
    // already gone.
    closeAll();
}

}  // namespace kestrava::unitest
