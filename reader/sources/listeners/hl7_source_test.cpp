// The HL7 listener against real MLLP clients on loopback: python3-hl7's
// mllp_send and socat.
#include "reader/sources/listeners/hl7_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/testing/listener_run.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using testing::RunClient;
using testing::TListenerRun;

const QByteArray kReply = "MSH|^~\\&|ACK\rMSA|AA|1";
const QByteArray kFramedReply = "\x0b" + kReply + "\x1c\r";

class HL7ListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        port_ = testing::FreePort();
        WriteResponse(kReply);
    }

    void WriteResponse(const QByteArray& bytes) {
        QFile f(dir_.filePath("response.hl7"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    TReaderConnection Connection(std::uint32_t limit = 0) const {
        TReaderConnection c;
        c.ConnectionType = TDataSourceType::dsHL7;
        c.Description = QStringLiteral("HL7 in");
        c.Server = QStringLiteral("127.0.0.1");
        c.Port = port_;
        c.ResponseFile = dir_.filePath("response.hl7");
        c.ReadAllData = true;
        c.ReadAllTables = limit == 0;
        c.NoOfTablesToRead = limit;
        return c;
    }

    THL7RowReader& RowReader() {
        return dynamic_cast<THL7RowReader&>(run_.Reader().RowReaderOf(TDataSourceType::dsHL7));
    }

    void Start(const TReaderConnection& c) {
        run_.Start(c);
        ASSERT_TRUE(testing::WaitListening(port_, std::chrono::seconds(60)));
    }

    // Sends `bytes` with socat and gives what came back within `wait`.
    QByteArray Socat(const QByteArray& bytes, const char* wait = "0.5") const {
        return RunClient("socat", {"-t", wait, "-", QStringLiteral("TCP:127.0.0.1:%1").arg(port_)},
                         bytes)
            .out;
    }

    QTemporaryDir dir_;
    std::uint16_t port_ = 0;
    TListenerRun run_;
};

TEST_F(HL7ListenerTest, FramesFromRawClientsBecomeRowsAndAreAnswered) {
    Start(Connection());
    // Stray bytes before the VT, and two frames in one write.
    EXPECT_EQ(Socat("noise\r\x0b"
                    "MSH|A\x1c\r\x0b"
                    "MSH|D\rPID|1\x1c\r"),
              kFramedReply + kFramedReply);
    // One frame over three writes, the FS and CR apart.
    const auto split = RunClient(
        "sh", {"-c", QStringLiteral("(printf '\\013MSH|G'; sleep 0.2; printf 'H\\034'; sleep 0.2; "
                                    "printf '\\r') | socat -t 0.5 - TCP:127.0.0.1:%1")
                         .arg(port_)});
    EXPECT_EQ(split.out, kFramedReply) << split.err.toStdString();
    ASSERT_TRUE(run_.WaitForRows(3));
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows(), QStringList({"MSH|A", "MSH|D\rPID|1", "MSH|GH"}));
    EXPECT_TRUE(run_.Log().contains("Information|Read: 3 Records/Lines/Messages (in total)"))
        << run_.Log().join('\n').toStdString();
}

TEST_F(HL7ListenerTest, MllpSendGetsRepliesForNamesInUtf8AndLatin1) {
    // The reply carries a name of its own, so its encoding shows.
    WriteResponse("MSA|AA|Zoë");
    Start(Connection());
    const QByteArray utf8 = "MSH|^~\\&|A|B|C|D|20260101||ADT^A01|1|P|2.5\rPID|||1||Zoë^Ann\r";
    const QByteArray latin1 =
        "MSH|^~\\&|A|B|C|D|20260101||ADT^A01|2|P|2.5||||||8859/1\rPID|||2||M\xfcller^Jo\r";
    QFile f(dir_.filePath("messages.hl7"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(utf8 + "\x1c" + latin1 + "\x1c");
    f.close();
    const auto sent = RunClient(
        "mllp_send", {"--port", QString::number(port_), "--file", f.fileName(), "127.0.0.1"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    ASSERT_TRUE(run_.WaitForRows(2));
    EXPECT_TRUE(run_.Stop());
    const QStringList rows = run_.Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("PID|||1||Zoë^Ann"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("PID|||2||Müller^Jo"))) << rows[1].toStdString();
    // Each reply in the encoding of its message, as mllp_send prints it.
    EXPECT_EQ(sent.out, "\x0bMSA|AA|Zo\xc3\xab\x1c\r\n\x0bMSA|AA|Zo\xeb\x1c\r\n");
}

// Published sample messages, sent as mllp_send sends a file of them, each
// arrive whole as one row and are answered.
TEST_F(HL7ListenerTest, PublishedSampleMessagesArriveWhole) {
    Start(Connection());
    const QString file = QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/hl7/published-samples.hl7");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList messages = QString::fromLatin1(f.readAll()).split(u'\x1c', Qt::SkipEmptyParts);
    ASSERT_EQ(messages.size(), 2);
    const auto sent =
        RunClient("mllp_send", {"--port", QString::number(port_), "--file", file, "127.0.0.1"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    ASSERT_TRUE(run_.WaitForRows(2));
    EXPECT_TRUE(run_.Stop());
    for (QString& m : messages) {
        m.chop(1);  // the CR that ends the last segment
    }
    EXPECT_EQ(run_.Rows(), messages);
    EXPECT_EQ(sent.out, "\x0b" + kReply + "\x1c\r\n\x0b" + kReply + "\x1c\r\n");
}

TEST_F(HL7ListenerTest, LimitOfThreeLeavesTheFourthMessageUnansweredAndUncounted) {
    Start(Connection(3));
    const QByteArray four =
        "\x0bMSH|1\x1c\r"
        "\x0bMSH|2\x1c\r"
        "\x0bMSH|3\x1c\r"
        "\x0bMSH|4\x1c\r";
    EXPECT_EQ(Socat(four), kFramedReply + kFramedReply + kFramedReply);
    ASSERT_TRUE(run_.Join());
    EXPECT_EQ(run_.Rows(), QStringList({"MSH|1", "MSH|2", "MSH|3"}));
    // The limit set the abort flag, so the loop ends without the limit line.
    EXPECT_FALSE(run_.Log().filter("Read first").size());
}

// As a message the job cannot take: no row, no answer, the connection
// closed; the listener goes on.
TEST_F(HL7ListenerTest, AnEmptyFrameOrTextThatIsNotHL7IsNeitherStoredNorAnswered) {
    Start(Connection());
    asio::io_context io;
    for (const std::string frame : {"", "hello world", "\r"}) {
        tcp::socket s = testing::ConnectFrom(io, "127.0.0.1", port_);
        asio::write(s, asio::buffer("\x0b" + frame + "\x1c\r"));
        bool closed = false;
        EXPECT_EQ(testing::ReadFor(s, 1, std::chrono::seconds(60), &closed), "") << frame;
        EXPECT_TRUE(closed) << frame;
    }
    tcp::socket s = testing::ConnectFrom(io, "127.0.0.1", port_);
    asio::write(s, asio::buffer(std::string("\x0bMSH|ok\x1c\r")));
    EXPECT_EQ(testing::ReadFor(s, kFramedReply.size(), std::chrono::seconds(60)), kFramedReply);
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows(), QStringList({"MSH|ok"}));
    const QString refused = "Error|" + ReaderMessages::kNotAnHL7Message;
    EXPECT_EQ(run_.Log().filter("Error|"), QStringList(3, refused));
}

// The run ends by itself, without a message or a stop.
TEST_F(HL7ListenerTest, LimitOfZeroEndsAfterTheFirstPass) {
    TReaderConnection c = Connection(0);
    c.ReadAllTables = false;
    TListenerRun run;
    run.Start(c);
    ASSERT_TRUE(run.Join()) << "the run did not end by itself within a minute";
    EXPECT_TRUE(run.Result());
    EXPECT_TRUE(run.Log().contains("Information|Read first 0 records/lines/messages"))
        << run.Log().join('\n').toStdString();
    EXPECT_TRUE(run.Rows().isEmpty());
}

TEST_F(HL7ListenerTest, EmptyResponseFileGivesRowsWithoutReplies) {
    WriteResponse({});
    Start(Connection());
    EXPECT_EQ(Socat("\x0bMSH|A\x1c\r"
                    "\x0bMSH|B\x1c\r"),
              QByteArray());
    ASSERT_TRUE(run_.WaitForRows(2));
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows(), QStringList({"MSH|A", "MSH|B"}));
}

TEST_F(HL7ListenerTest, MissingResponseFileLogsOneErrorAndOpensNoPort) {
    TReaderConnection c = Connection();
    c.ResponseFile = dir_.filePath("missing.hl7");
    run_.Start(c);
    ASSERT_TRUE(run_.Join());
    EXPECT_EQ(run_.Log().filter("Error|"),
              QStringList({"Error|File not found: " + c.ResponseFile}));
    EXPECT_FALSE(testing::WaitListening(port_, std::chrono::milliseconds(100)));
}

TEST_F(HL7ListenerTest, OverlongFrameEndsOnlyItsConnection) {
    Start(Connection());
    asio::io_context io;
    const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port_);
    tcp::socket keeps(io);
    keeps.connect(at);
    tcp::socket floods(io);
    floods.connect(at);
    const std::string flood = "\x0b" + std::string(20000, 'x');
    boost::system::error_code ec;
    asio::write(floods, asio::buffer(flood), ec);
    char byte = 0;
    // The listener closes the flooding connection: its read ends.
    asio::read(floods, asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof);

    asio::write(keeps, asio::buffer(std::string("\x0bMSH|still here\x1c\r")));
    std::string reply(static_cast<size_t>(kFramedReply.size()), '\0');
    asio::read(keeps, asio::buffer(reply));
    EXPECT_EQ(QByteArray::fromStdString(reply), kFramedReply);
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows(), QStringList({"MSH|still here"}));
}

TEST_F(HL7ListenerTest, PortInUseReachesTheCaller) {
    asio::io_context io;
    tcp::acceptor taken(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    run_.Start(Connection());
    try {
        run_.Join();
        ADD_FAILURE() << "no error";
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), "Address already in use");
    }
}

// How soon it ends is bench/listener_bench --stop-during-traffic's.
TEST_F(HL7ListenerTest, StopDuringTrafficEndsTheRunAndItsConnections) {
    Start(Connection());
    std::atomic<bool> sending{true};
    std::vector<std::thread> peers;
    for (int i = 0; i < 4; ++i) {
        peers.emplace_back([&] {
            asio::io_context io;
            tcp::socket s(io);
            boost::system::error_code ec;
            s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
            std::string reply(static_cast<size_t>(kFramedReply.size()), '\0');
            while (sending && !ec) {
                asio::write(s, asio::buffer(std::string("\x0bMSH|x\x1c\r")), ec);
                asio::read(s, asio::buffer(reply), ec);
            }
        });
    }
    ASSERT_TRUE(run_.WaitForRows(50));
    EXPECT_TRUE(run_.Stop()) << "the run did not end within a minute of the stop";
    // The peers still send: each learns that its connection was closed.
    for (std::thread& t : peers) {
        t.join();
    }
    sending = false;
    asio::io_context io;
    tcp::socket late(io);
    boost::system::error_code ec;
    late.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    EXPECT_TRUE(ec) << "the port still listens after the run";
}

TEST_F(HL7ListenerTest, StalledFramesAreCutAtTheirDeadlineSoAGoodPeerIsServed) {
    RowReader().Limits.RequestTimeout = std::chrono::milliseconds(300);
    Start(Connection());
    asio::io_context io;
    // From four addresses, so no one address reaches its cap of 32.
    std::vector<tcp::socket> stalled;
    for (int i = 0; i < 100; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % 4);
        stalled.push_back(testing::ConnectFrom(io, from.c_str(), port_));
        asio::write(stalled.back(), asio::buffer(std::string("\x0bMSH|")));
    }
    tcp::socket good = testing::ConnectFrom(io, "127.0.0.1", port_);
    asio::write(good, asio::buffer(std::string("\x0bMSH|good\x1c\r")));
    EXPECT_EQ(testing::ReadFor(good, kFramedReply.size(), std::chrono::seconds(60)), kFramedReply);
    // Every stalled frame was cut, none became a row.
    for (tcp::socket& s : stalled) {
        bool closed = false;
        testing::ReadFor(s, 1, std::chrono::seconds(60), &closed);
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows(), QStringList({"MSH|good"}));
}

// 64 connections from two addresses, each within its cap of 32, fill every
// slot with messages begun and stalled. Peers from other addresses take
// slots from them and are answered long before the stalled messages' deadline.
TEST_F(HL7ListenerTest, StalledMessagesFromTwoAddressesDoNotShutOutOthers) {
    RowReader().Limits.RequestTimeout = std::chrono::minutes(10);
    Start(Connection());
    asio::io_context io;
    std::vector<tcp::socket> stalled;
    for (int i = 0; i < 64; ++i) {
        stalled.push_back(testing::ConnectFrom(io, i % 2 == 0 ? "127.0.0.2" : "127.0.0.3", port_));
        asio::write(stalled.back(), asio::buffer(std::string("\x0bMSH|")));
    }
    std::vector<tcp::socket> good;
    for (const char* from : {"127.0.0.1", "127.0.0.4", "127.0.0.5"}) {
        SCOPED_TRACE(from);
        good.push_back(testing::ConnectFrom(io, from, port_));
        for (int i = 0; i < 2; ++i) {
            asio::write(good.back(), asio::buffer(std::string("\x0bMSH|good\x1c\r")));
            ASSERT_EQ(testing::ReadFor(good.back(), kFramedReply.size(), std::chrono::seconds(60)),
                      kFramedReply);
        }
    }
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows(), QStringList(6, "MSH|good"));
}

TEST_F(HL7ListenerTest, TheSenderIdleLongestMakesRoomForANewOne) {
    Start(Connection());
    asio::io_context io;
    // 64 senders, each from an address of its own, each served once and
    // then idle, hold every slot.
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 64; ++i) {
        const std::string from = "127.0.1." + std::to_string(1 + i);
        idle.push_back(testing::ConnectFrom(io, from.c_str(), port_));
        asio::write(idle.back(), asio::buffer("\x0bMSH|" + std::to_string(i) + "\x1c\r"));
        ASSERT_EQ(testing::ReadFor(idle.back(), kFramedReply.size(), std::chrono::seconds(60)),
                  kFramedReply);
    }
    // The server marks a connection idle after its reply has gone, so the
    // first sender's handler may still be on its way there: every other
    // sender is served again, which leaves the first idle longest by far.
    for (std::size_t i = 1; i < idle.size(); ++i) {
        asio::write(idle[i], asio::buffer("\x0bMSH|again " + std::to_string(i) + "\x1c\r"));
        ASSERT_EQ(testing::ReadFor(idle[i], kFramedReply.size(), std::chrono::seconds(60)),
                  kFramedReply);
    }
    tcp::socket late = testing::ConnectFrom(io, "127.0.0.1", port_);
    asio::write(late, asio::buffer(std::string("\x0bMSH|late\x1c\r")));
    EXPECT_EQ(testing::ReadFor(late, kFramedReply.size(), std::chrono::seconds(60)), kFramedReply);
    bool closed = false;
    testing::ReadFor(idle.front(), 1, std::chrono::seconds(60), &closed);
    EXPECT_TRUE(closed) << "the first sender, idle longest, was closed";
    // The others stay and are served.
    asio::write(idle.back(), asio::buffer(std::string("\x0bMSH|again\x1c\r")));
    EXPECT_EQ(testing::ReadFor(idle.back(), kFramedReply.size(), std::chrono::seconds(60)),
              kFramedReply);
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows().size(), 66 + 63);
}

TEST_F(HL7ListenerTest, OnePeerAddressHoldsAtMostHalfTheSlots) {
    RowReader().Limits.MaxConnections = 4;
    Start(Connection());
    asio::io_context io;
    std::vector<tcp::socket> same;
    for (int i = 0; i < 3; ++i) {
        same.push_back(testing::ConnectFrom(io, "127.0.0.9", port_));
    }
    bool closed = false;
    testing::ReadFor(same[2], 1, std::chrono::seconds(60), &closed);
    EXPECT_TRUE(closed) << "a third connection from one address is refused";
    // Another address still gets the free slots.
    tcp::socket other = testing::ConnectFrom(io, "127.0.0.1", port_);
    asio::write(other, asio::buffer(std::string("\x0bMSH|other\x1c\r")));
    EXPECT_EQ(testing::ReadFor(other, kFramedReply.size(), std::chrono::seconds(60)), kFramedReply);
    asio::write(same[0], asio::buffer(std::string("\x0bMSH|same\x1c\r")));
    EXPECT_EQ(testing::ReadFor(same[0], kFramedReply.size(), std::chrono::seconds(60)),
              kFramedReply);
    EXPECT_TRUE(run_.Stop());
}

}  // namespace
}  // namespace kestrava
