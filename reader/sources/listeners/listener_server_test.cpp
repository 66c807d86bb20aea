// The listeners' server as the job ends it: a message being served when the
// server stops still gets its answer out, and the messages after it are not
// served.
#include "reader/sources/listeners/listener_server.h"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kestrava::listeners {
namespace {

using boost::asio::ip::tcp;
using namespace std::chrono_literals;

TEST(ListenerServer, AStopWhileAMessageIsServedStillSendsItsAnswer) {
    std::mutex mutex;
    std::condition_variable changed;
    bool serving = false;
    bool release = false;
    int served = 0;
    // One byte is one message, answered "ACK"; the first waits for release.
    TListenerServer server([&](TListenerServer::Socket& socket, TConnectionPhase& phase) {
        for (;;) {
            std::array<char, 1> byte;
            boost::system::error_code ec;
            boost::asio::read(socket, boost::asio::buffer(byte), ec);
            if (ec || !phase.Working()) {
                return;
            }
            std::unique_lock lock(mutex);
            ++served;
            serving = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            lock.unlock();
            boost::asio::write(socket, boost::asio::buffer(std::string("ACK")), ec);
            phase.Idle();
        }
    });
    server.Start(QStringLiteral("127.0.0.1"), 0, TListenerLimits{});

    boost::asio::io_context io;
    tcp::socket client(io);
    client.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server.Port()));
    boost::asio::write(client, boost::asio::buffer(std::string("M")));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return serving; }));
    }
    std::thread stopper([&] { server.Stop(); });
    // Stop shuts the connections down before it waits for their handlers.
    std::this_thread::sleep_for(200ms);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    stopper.join();
    // A message sent after the stop is not served.
    boost::system::error_code ec;
    boost::asio::write(client, boost::asio::buffer(std::string("N")), ec);

    std::string answer(3, '\0');
    boost::asio::read(client, boost::asio::buffer(answer), ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(answer, "ACK");
    EXPECT_EQ(served, 1);
}

}  // namespace
}  // namespace kestrava::listeners
