// Whole jobs whose source is a listener: messages and requests from real
// clients on loopback load an SQLite table through the job driver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <optional>
#include <thread>

#include "engine/driver/zub_importer.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "reader/testing/listener_run.h"
#include "testing/db/private_database.h"

namespace kestrava {
namespace {

using unitest::Backend;

// A listener job's target; the fixture's SQLite file and Inbox unless given.
struct TJobTarget {
    const unitest::Target* target = nullptr;
    QString table = "Inbox";
    QString sqlBefore;
    bool writeRejected = false;
};

class ListenerJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        lite_ = unitest::TestTarget(Backend::SQLite, dir_);
        ASSERT_TRUE(lite_);
        auto session = db::Session::open(lite_->settings);
        session->execute("CREATE TABLE Inbox (BODY VARCHAR(200), PATH VARCHAR(50))");
        port_ = testing::FreePort();
    }

    // Runs the job in a thread of its own: `kind` as source, `limit`
    // messages (0: until stopped), the fields given mapped into Inbox. Job
    // scripts name no listener kind, so the host sets it in the source
    // connection.
    void Start(TDataSourceType kind, std::uint32_t limit, const QString& body, const QString& path,
               const QString& commitData = "False", const TJobTarget& to = {}) {
        const unitest::Target& t = to.target != nullptr ? *to.target : *lite_;
        const QString fields = kind == TDataSourceType::dsHL7
                                   ? ":[Data]=[0,0]\n"
                                   : ":[URI]=[0,0]\n:[Host]=[0,0]\n:[Command]=[0,0]\n"
                                     ":[Query]=[0,0]\n:[FileName]=[0,0]\n:[FileData]=[0,0]\n";
        QString script =
            QString("Datasource\n\nDataSourceType=APPLICATION\nReadAllData=True\n") +
            (to.writeRejected ? "WriteRejected=True\n" : "") + "\nSourceFields\n\n" +
            fields +
            "\n"
            "DataTarget\n\nDataTargetType=" +
            t.kind + "\nServer=" + t.server + "\nPort=" + (t.port.isEmpty() ? "0" : t.port) +
            "\nDatabase=" + t.database + "\nUserName=" + t.user + "\nPassword=" + t.password +
            "\nTargetTable=" + to.table + "\nTransformationType=ADD\nCommitData=" + commitData +
            "\n\n" + unitest::Block("BODY", "Mapped To", body, {});
        if (!path.isEmpty()) {
            script += unitest::Block("PATH", "Mapped To", path, {});
        }
        script += "\nSqlBefore\n\n" + to.sqlBefore + "\nSqlAfter\n";
        job_ = std::thread([this, script, kind, limit] {
            tZUBImporter d;
            d.SetWriteLog(true);
            d.SetLogFile(dir_.filePath("job.log"));
            d.SetRejectedFile(dir_.filePath("rejected.txt"));
            d.SetParseConnection(true);
            d.DecodeScript(script.split(u'\n'));
            TReaderConnection c = d.RConnection();
            c.ConnectionType = kind;
            c.Server = QStringLiteral("127.0.0.1");
            c.Port = port_;
            c.ResponseFile = dir_.filePath("ack.hl7");
            c.ReadAllTables = limit == 0;
            c.NoOfTablesToRead = limit;
            d.SetRConnection(c);
            d.SetWConnection(d.WConnection());
            running_ = &d;
            ok_ = d.ImportData(error_);
            running_ = nullptr;
            figures_ = d.Figures();
        });
        ASSERT_TRUE(testing::WaitListening(port_, std::chrono::seconds(60)));
    }

    void Finish() {
        job_.join();
        EXPECT_TRUE(ok_) << error_.toStdString()
                         << unitest::ReadFile(dir_.filePath("job.log")).toStdString();
    }

    // The HL7 reply file: "MSA|AA".
    void WriteAck() {
        QFile ack(dir_.filePath("ack.hl7"));
        ASSERT_TRUE(ack.open(QIODevice::WriteOnly));
        ack.write("MSA|AA");
    }

    QString Address(const QString& path = {}) const {
        return QStringLiteral("127.0.0.1:%1").arg(port_) + path;
    }

    QTemporaryDir dir_;
    std::optional<unitest::Target> lite_;
    std::uint16_t port_ = 0;
    std::thread job_;
    std::atomic<tZUBImporter*> running_{nullptr};
    bool ok_ = false;
    QString error_;
    TJobFigures figures_;
};

TEST_F(ListenerJobTest, HL7MessagesLoadTheTable) {
    ASSERT_NO_FATAL_FAILURE(WriteAck());
    Start(TDataSourceType::dsHL7, 2, "[Data]", {});
    // mllp_send reads its messages from a file: its standard input fails.
    QFile messages(dir_.filePath("messages.hl7"));
    ASSERT_TRUE(messages.open(QIODevice::WriteOnly));
    messages.write(
        "MSH|^~\\&|A|B|1\rPID|||Zoë\x1c"
        "MSH|^~\\&|A|B|2\rPID|||Bo\x1c");
    messages.close();
    const auto sent = testing::RunClient("mllp_send", {"--port", QString::number(port_), "--file",
                                                       messages.fileName(), "127.0.0.1"});
    EXPECT_EQ(sent.out, "\x0bMSA|AA\x1c\r\n\x0bMSA|AA\x1c\r\n") << sent.err.toStdString();
    Finish();
    EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT BODY FROM Inbox ORDER BY BODY"),
              "MSH|^~\\&|A|B|1\rPID|||Zoë\nMSH|^~\\&|A|B|2\rPID|||Bo");
}

TEST_F(ListenerJobTest, HTTPRequestsLoadTheTable) {
    Start(TDataSourceType::dsHTTP, 2, "[Query]", "[URI]");
    for (const char* path : {"/a?x=1", "/b?x=2"}) {
        const auto r = testing::RunClient("curl", {"-s", "-i", "http://" + Address(path)});
        EXPECT_TRUE(r.out.startsWith("HTTP/1.1 200 Success\r\n")) << r.out.toStdString();
    }
    Finish();
    EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT BODY, PATH FROM Inbox ORDER BY PATH"),
              "x=1|/a\nx=2|/b");
}

// Every acknowledged message is in the table when its answer comes, as
// another connection sees it, and stays after Stop, whatever CommitData says.
TEST_F(ListenerJobTest, AnHL7AcknowledgementComesOnlyAfterItsRowIsCommitted) {
    ASSERT_NO_FATAL_FAILURE(WriteAck());
    const QByteArray framed = "\x0bMSA|AA\x1c\r";
    for (const char* commitData : {"False", "True"}) {
        SCOPED_TRACE(commitData);
        db::Session::open(lite_->settings)->execute("DELETE FROM Inbox");
        Start(TDataSourceType::dsHL7, 0, "[Data]", {}, commitData);
        boost::asio::io_context io;
        auto peer = testing::ConnectFrom(io, "127.0.0.1", port_);
        for (int i = 1; i <= 5; ++i) {
            boost::asio::write(peer,
                               boost::asio::buffer("\x0bMSH|" + std::to_string(i) + "\x1c\r"));
            ASSERT_EQ(testing::ReadFor(peer, framed.size(), std::chrono::seconds(60)), framed);
            EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT COUNT(*) FROM Inbox"), std::to_string(i));
        }
        running_.load()->RequestStop();
        job_.join();
        EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT COUNT(*) FROM Inbox"), "5");
    }
}

TEST_F(ListenerJobTest, ConcurrentHTTPRequestsShareCommitsAndStayAfterStop) {
    Start(TDataSourceType::dsHTTP, 0, "[Query]", "[URI]");
    std::atomic<int> answered{0};
    std::vector<std::thread> peers;
    for (int p = 0; p < 8; ++p) {
        peers.emplace_back([&, p] {
            for (int i = 0; i < 5; ++i) {
                const auto r = testing::RunClient(
                    "curl", {"-s", "-i", "-d", "x",
                             "http://" + Address(QStringLiteral("/p%1?n=%2").arg(p).arg(i))});
                if (r.out.startsWith("HTTP/1.1 200 Success\r\n")) {
                    ++answered;
                }
            }
        });
    }
    for (std::thread& t : peers) {
        t.join();
    }
    EXPECT_EQ(answered, 40);
    EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT COUNT(*) FROM Inbox"), "40");
    running_.load()->RequestStop();
    job_.join();
    EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT COUNT(*) FROM Inbox"), "40");
    EXPECT_FALSE(unitest::ReadFile(dir_.filePath("job.log")).contains("rolled back"));
}

// A group whose commit fails (a deferred foreign key, checked only at the
// commit) is answered to no one and not counted as inserted: the HL7 sender
// loses its connection, the HTTP client gets 500; the groups around it stay.
// The job's own connection turns SQLite's foreign keys on, which its script
// before can do as no transaction is open yet.
TEST_F(ListenerJobTest, AGroupThatFailsAtItsCommitIsNeitherAnsweredNorCounted) {
    ASSERT_NO_FATAL_FAILURE(WriteAck());
    const QByteArray framed = "\x0bMSA|AA\x1c\r";
    for (const Backend backend : {Backend::SQLite, Backend::PostgreSql}) {
        SCOPED_TRACE(backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
        const std::optional<unitest::Target> target =
            backend == Backend::SQLite ? lite_ : unitest::TestTarget(backend, dir_);
        if (!target) {
            continue;
        }
        // Tables of this process's own on the shared server.
        const qint64 pid = QCoreApplication::applicationPid();
        const QString parent = unitest::Folded(backend, QStringLiteral("kx_gc_parent_%1").arg(pid));
        const QString checked = unitest::Folded(backend, QStringLiteral("kx_gc_rows_%1").arg(pid));
        auto session = db::Session::open(target->settings);
        session->execute("DROP TABLE IF EXISTS " + checked);
        session->execute("DROP TABLE IF EXISTS " + parent);
        // The HL7 message and the HTTP query that may be kept.
        session->execute("CREATE TABLE " + parent + " (ID VARCHAR(20) PRIMARY KEY)");
        session->execute("INSERT INTO " + parent + " VALUES ('MSH|1')");
        session->execute("INSERT INTO " + parent + " VALUES ('1')");
        session->execute("CREATE TABLE " + checked + " (BODY VARCHAR(20) REFERENCES " + parent +
                         " (ID) DEFERRABLE INITIALLY DEFERRED, PATH VARCHAR(50))");
        const QString foreignKeys = backend == Backend::SQLite ? "PRAGMA foreign_keys=ON" : "";
        const TJobTarget to{&*target, checked, foreignKeys};

        Start(TDataSourceType::dsHL7, 0, "[Data]", {}, "True", to);
        boost::asio::io_context io;
        auto peer = testing::ConnectFrom(io, "127.0.0.1", port_);
        boost::asio::write(peer, boost::asio::buffer(std::string("\x0bMSH|1\x1c\r")));
        EXPECT_EQ(testing::ReadFor(peer, framed.size(), std::chrono::seconds(60)), framed);
        boost::asio::write(peer, boost::asio::buffer(std::string("\x0bMSH|2\x1c\r")));
        bool closed = false;
        EXPECT_EQ(testing::ReadFor(peer, framed.size(), std::chrono::seconds(60), &closed), "");
        EXPECT_TRUE(closed);
        auto again = testing::ConnectFrom(io, "127.0.0.1", port_);
        boost::asio::write(again, boost::asio::buffer(std::string("\x0bMSH|1\x1c\r")));
        EXPECT_EQ(testing::ReadFor(again, framed.size(), std::chrono::seconds(60)), framed);
        running_.load()->RequestStop();
        job_.join();
        EXPECT_EQ(unitest::ReadRows(*target, "SELECT COUNT(*) FROM " + checked), "2");
        EXPECT_EQ(figures_.Inserted, 2);

        Start(TDataSourceType::dsHTTP, 0, "[Query]", "[URI]", "True", to);
        for (const auto& [query, status] :
             {std::pair{"1", "200 Success"}, {"2", "500 "}, {"1", "200 Success"}}) {
            const auto r =
                testing::RunClient("curl", {"-s", "-i", "http://" + Address(QStringLiteral("/x?") + query)});
            EXPECT_TRUE(r.out.startsWith(QByteArray("HTTP/1.1 ") + status))
                << query << ": " << r.out.toStdString();
        }
        running_.load()->RequestStop();
        job_.join();
        EXPECT_EQ(unitest::ReadRows(*target, "SELECT COUNT(*) FROM " + checked), "4");
        EXPECT_EQ(figures_.Inserted, 2);
        session->execute("DROP TABLE " + checked);
        session->execute("DROP TABLE " + parent);
    }
}

// A request that comes between a Stop and the server's end is not taken
// by the stopped job, so it must not be answered "Success".
TEST_F(ListenerJobTest, ARequestAfterStopIsNotAnsweredAsKept) {
    Start(TDataSourceType::dsHTTP, 0, "[Query]", "[URI]");
    running_.load()->RequestStop();
    const auto r = testing::RunClient("curl", {"-s", "-i", "http://" + Address("/x?1")});
    job_.join();
    EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT COUNT(*) FROM Inbox"), "0");
    EXPECT_FALSE(r.out.startsWith("HTTP/1.1 200")) << r.out.toStdString();
    EXPECT_TRUE(r.out.isEmpty() || r.out.startsWith("HTTP/1.1 503")) << r.out.toStdString();
}

// A row the database refuses (here a CHECK) costs only itself: it is
// logged and rejected, its HTTP request is answered "Failure" and its HL7
// message, like any row the job rejects, with the response file; every other
// row is answered as kept and is in the table. PostgreSQL takes a group's
// rows ahead of their outcome and learns of a refused one only at the
// group's commit; the others refuse it at once. Which rows share a group is
// up to the timing of the peers.
TEST_F(ListenerJobTest, ARowTheDatabaseRefusesCostsOnlyItself) {
    ASSERT_NO_FATAL_FAILURE(WriteAck());
    // Peer p sends p * 5 + 1 ... p * 5 + 5; multiples of 4 are refused.
    constexpr int kPeers = 8;
    constexpr int kEach = 5;
    QStringList kept;
    QStringList refused;
    for (int n = 1; n <= kPeers * kEach; ++n) {
        (n % 4 == 0 ? refused : kept) << QString::number(n);
    }
    const auto runPeers = [&](const std::function<void(int p)>& peer) {
        std::vector<std::thread> peers;
        for (int p = 0; p < kPeers; ++p) {
            peers.emplace_back(peer, p);
        }
        for (std::thread& t : peers) {
            t.join();
        }
    };
    for (const Backend backend :
         {Backend::SQLite, Backend::PostgreSql, Backend::MariaDb, Backend::Firebird}) {
        SCOPED_TRACE(static_cast<int>(backend));
        std::optional<unitest::Target> target = unitest::TestTarget(backend, dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target);
        std::optional<testing::PrivateDatabase> own;
        if (backend == Backend::PostgreSql || backend == Backend::MariaDb) {
            own.emplace(backend == Backend::PostgreSql ? testing::SharedServer::PostgreSql
                                                       : testing::SharedServer::MariaDb);
            target = unitest::OnDatabase(*target, own->Name());
        }
        const QString table = unitest::Folded(backend, "checked");
        auto session = db::Session::open(target->settings);
        // Refused as an HTTP query ("4") and as an HL7 message ("MSH|4").
        QStringList refusedValues;
        for (const QString& n : refused) {
            refusedValues << "'" + n + "'"
                          << "'MSH|" + n + "'";
        }
        session->execute("CREATE TABLE " + table + " (BODY VARCHAR(20) CHECK (BODY NOT IN (" +
                         refusedValues.join(", ") + ")), PATH VARCHAR(50))");
        const TJobTarget to{&*target, table, {}, true};
        // The numbers, in order, of the messages or queries in the table.
        const auto numbers = [](QStringList values) {
            for (QString& v : values) {
                v.remove(u'"').remove(QStringLiteral("MSH|"));
            }
            std::sort(values.begin(), values.end(),
                      [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
            return values;
        };
        const auto rows = [&] {
            return numbers(
                QString::fromStdString(unitest::ReadRows(*target, "SELECT BODY FROM " + table))
                    .split(u'\n', Qt::SkipEmptyParts));
        };
        // Each refused row is logged and counted once, and its rejected line
        // holds its number as source field `field`.
        const auto expectRefusedOnce = [&](int field) {
            const QString log = unitest::ReadFile(dir_.filePath("job.log"));
            EXPECT_EQ(log.count("Record/Line: "), refused.size()) << log.toStdString();
            EXPECT_FALSE(log.contains("rolled back")) << log.toStdString();
            EXPECT_EQ(figures_.Inserted, kept.size());
            EXPECT_EQ(figures_.Rejected, refused.size());
            QStringList values;
            for (const QString& line : unitest::ReadFile(dir_.filePath("rejected.txt"))
                                           .split("\r\n", Qt::SkipEmptyParts)) {
                values << line.section(u',', field, field);
            }
            EXPECT_EQ(numbers(values), refused);
            QFile::remove(dir_.filePath("rejected.txt"));
            QFile::remove(dir_.filePath("job.log"));
        };

        Start(TDataSourceType::dsHTTP, 0, "[Query]", "[URI]", "True", to);
        runPeers([&](int p) {
            for (int i = 1; i <= kEach; ++i) {
                const int n = p * kEach + i;
                const auto r = testing::RunClient(
                    "curl", {"-s", "-i", "http://" + Address(QStringLiteral("/x?%1").arg(n))});
                const QByteArray status = n % 4 == 0 ? "HTTP/1.1 400 Failure\r\n"
                                                     : "HTTP/1.1 200 Success\r\n";
                EXPECT_TRUE(r.out.startsWith(status)) << n << ": " << r.out.toStdString();
            }
        });
        EXPECT_EQ(rows(), kept);
        running_.load()->RequestStop();
        job_.join();
        expectRefusedOnce(3);  // [Query]

        session->execute("DELETE FROM " + table);
        const QByteArray framed = "\x0bMSA|AA\x1c\r";
        Start(TDataSourceType::dsHL7, 0, "[Data]", {}, "True", to);
        runPeers([&](int p) {
            boost::asio::io_context io;
            auto peer = testing::ConnectFrom(io, "127.0.0.1", port_);
            for (int i = 1; i <= kEach; ++i) {
                const int n = p * kEach + i;
                boost::asio::write(peer,
                                   boost::asio::buffer("\x0bMSH|" + std::to_string(n) + "\x1c\r"));
                EXPECT_EQ(testing::ReadFor(peer, framed.size(), std::chrono::seconds(60)), framed)
                    << n;
            }
        });
        EXPECT_EQ(rows(), kept);
        running_.load()->RequestStop();
        job_.join();
        expectRefusedOnce(0);  // [Data]
    }
}

// A peer that sends a message until it is answered, reconnecting when its
// connection is closed, as an HL7 sender or an HTTP client does.
// `exchange` sends message `n` on `s` and tells whether the answer came (1),
// the connection was closed unanswered (0) or neither happened within its
// bound (-1: false here). `once`: every answer ends its connection.
bool SendUntilAnswered(std::uint16_t port, const std::string& from, int n,
                       const std::function<int(boost::asio::ip::tcp::socket&, int)>& exchange,
                       bool once, std::optional<boost::asio::ip::tcp::socket>& s,
                       boost::asio::io_context& io) {
    for (;;) {
        try {
            if (!s) {
                s.emplace(testing::ConnectFrom(io, from.c_str(), port));
            }
        } catch (const boost::system::system_error&) {
            s.reset();
            continue;
        }
        switch (exchange(*s, n)) {
            case 1:
                if (once) {
                    s.reset();
                }
                return true;
            case 0:
                s.reset();  // closed unanswered: again on a new connection
                break;
            default:
                return false;
        }
    }
}

// More peers than the listener serves at once (64), and hostile ones from
// two addresses whose messages begin and stall: connections are closed to
// make room, also while their next message arrives. Each message is stored
// exactly once and answered; none is stored and then left unanswered, which
// its sender would send again.
TEST_F(ListenerJobTest, PeersOutnumberingTheSlotsHaveEachMessageStoredOnceAndAnswered) {
    ASSERT_NO_FATAL_FAILURE(WriteAck());
    constexpr int kPeers = 100;
    constexpr int kEach = 4;
    const std::chrono::seconds bound(60);
    const QByteArray framed = "\x0bMSA|AA\x1c\r";
    using TExchange = std::function<int(boost::asio::ip::tcp::socket&, int)>;
    const TExchange hl7 = [&](boost::asio::ip::tcp::socket& s, int n) {
        boost::system::error_code ec;
        boost::asio::write(s, boost::asio::buffer("\x0bMSH|" + std::to_string(n) + "\x1c\r"), ec);
        bool closed = false;
        const QByteArray got = testing::ReadFor(s, framed.size(), bound, &closed);
        return got == framed ? 1 : closed || ec ? 0 : -1;
    };
    const TExchange http = [&](boost::asio::ip::tcp::socket& s, int n) {
        const std::string request =
            "GET /x?" + std::to_string(n) + " HTTP/1.1\r\nHost: peer\r\n\r\n";
        boost::system::error_code ec;
        boost::asio::write(s, boost::asio::buffer(request), ec);
        bool closed = false;
        const QByteArray ok = "HTTP/1.1 200 Success\r\n";
        const QByteArray got = testing::ReadFor(s, ok.size(), bound, &closed);
        return got.startsWith(ok) ? 1 : closed || got.startsWith("HTTP/1.1 5") ? 0 : -1;
    };
    for (const Backend backend : {Backend::SQLite, Backend::PostgreSql}) {
        SCOPED_TRACE(backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
        std::optional<unitest::Target> target = unitest::TestTarget(backend, dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target);
        std::optional<testing::PrivateDatabase> own;
        if (backend == Backend::PostgreSql) {
            own.emplace(testing::SharedServer::PostgreSql);
            target = unitest::OnDatabase(*target, own->Name());
        }
        const QString table = unitest::Folded(backend, "crowded");
        db::Session::open(target->settings)
            ->execute("CREATE TABLE " + table + " (BODY VARCHAR(50), PATH VARCHAR(50))");
        for (const bool isHL7 : {true, false}) {
            SCOPED_TRACE(isHL7 ? "HL7" : "HTTP");
            db::Session::open(target->settings)->execute("DELETE FROM " + table);
            const TJobTarget to{&*target, table, {}, false};
            if (isHL7) {
                Start(TDataSourceType::dsHL7, 0, "[Data]", {}, "True", to);
            } else {
                Start(TDataSourceType::dsHTTP, 0, "[Query]", "[URI]", "True", to);
            }
            boost::asio::io_context hostileIo;
            std::vector<boost::asio::ip::tcp::socket> stalled;
            for (int i = 0; i < 32; ++i) {
                stalled.push_back(
                    testing::ConnectFrom(hostileIo, i % 2 == 0 ? "127.0.4.1" : "127.0.4.2", port_));
                boost::asio::write(
                    stalled.back(),
                    boost::asio::buffer(std::string(isHL7 ? "\x0bMSH|" : "GET /x?0 HTTP/1.1\r\n")));
            }
            std::atomic<int> unanswered{0};
            std::vector<std::thread> peers;
            for (int p = 0; p < kPeers; ++p) {
                peers.emplace_back([&, p] {
                    boost::asio::io_context io;
                    std::optional<boost::asio::ip::tcp::socket> s;
                    const std::string from = "127.0.3." + std::to_string(p + 1);
                    for (int i = 1; i <= kEach; ++i) {
                        if (!SendUntilAnswered(port_, from, p * kEach + i, isHL7 ? hl7 : http,
                                               !isHL7, s, io)) {
                            ++unanswered;
                        }
                    }
                });
            }
            for (std::thread& t : peers) {
                t.join();
            }
            running_.load()->RequestStop();
            job_.join();
            EXPECT_EQ(unanswered, 0) << "peers neither answered nor closed within the bound";
            const std::string all = std::to_string(kPeers * kEach);
            EXPECT_EQ(
                unitest::ReadRows(*target, "SELECT COUNT(*), COUNT(DISTINCT BODY) FROM " + table),
                all + "|" + all);
        }
    }
}

}  // namespace
}  // namespace kestrava
