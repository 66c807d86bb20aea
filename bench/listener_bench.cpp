// Load of the HL7 and HTTP listener sources: a job that loads every message
// into an SQLite table (or PostgreSQL's, from the KESTRAVA_PG_* variables of
// scripts/services.d/10-postgresql), fed over loopback by N connections that
// each send a message, wait for its answer and send the next. Every message
// is answered only once its row is committed; after each run the table is
// counted, and fewer rows than answers is a failure. Prints messages per
// second, the 99th-percentile reply time and the peak resident memory after
// the first tenth and at the end. --big-posts instead sends 64 concurrent
// posts of 16 MiB each and prints the answers and the peak memory;
// --stop-during-traffic stops an HL7 job while four peers keep sending and
// prints how long the job took to end (the goal: under a second).
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/driver/zub_importer.h"
#include "platform/db/session.h"

namespace {

using namespace kestrava;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::uint16_t FreePort() {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

void WaitListening(std::uint16_t port) {
    asio::io_context io;
    for (int i = 0; i < 500; ++i) {
        tcp::socket s(io);
        boost::system::error_code ec;
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (!ec) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

constexpr const char* kUsage =
    "usage: listener_bench [options]\n"
    "  --messages N        messages per source (default 20000)\n"
    "  --connections N     peers sending at once, each waiting for its answer (default 8)\n"
    "  --target KIND       sqlite (default) or postgresql (KESTRAVA_PG_* variables)\n"
    "  --sqlite-wal        the SQLite job sets journal_mode=WAL and synchronous=NORMAL in its\n"
    "                      SqlBefore: a commit is kept when the job crashes, but not flushed\n"
    "                      to the disk (default: the file as created, a flush per commit)\n"
    "  --hl7-only          only the HL7 listener\n"
    "  --http-only         only the HTTP listener\n"
    "  --big-posts         instead: 64 concurrent posts of 16 MiB, the answers and peak memory\n"
    "  --stop-during-traffic  instead: how long an HL7 job takes to end once stopped while\n"
    "                      four peers send (goal: under a second)\n"
    "  --help              this text\n";

struct TOptions {
    int messages = 20000;
    int connections = 8;
    bool postgres = false;
    bool wal = false;
    bool hl7 = true;
    bool http = true;
    bool bigPosts = false;
    bool stopDuringTraffic = false;
};

TOptions gOptions;

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

db::ConnectionSettings TargetSettings(const QTemporaryDir& dir, const QString& kind) {
    db::ConnectionSettings s;
    if (gOptions.postgres) {
        s.providerName = "POSTGRESQL";
        s.server = Env("KESTRAVA_PG_HOST");
        s.port = Env("KESTRAVA_PG_PORT").toInt();
        s.database = Env("KESTRAVA_PG_DB");
        s.username = Env("KESTRAVA_PG_USER");
        s.password = Env("KESTRAVA_PG_PASSWORD");
    } else {
        s.providerName = "SQLITE";
        s.database = dir.filePath(kind + ".sqlite");
        s.specificOptions.set("SQLite.CreateIfMissing", "True");
    }
    return s;
}

QString TableOf(const QString& kind) {
    return "bench_inbox_" + kind.toLower();
}

// The job's target: a new SQLite file, or a table of its own in PostgreSQL.
QString Target(const QTemporaryDir& dir, const QString& kind) {
    const db::ConnectionSettings s = TargetSettings(dir, kind);
    QString target;
    if (gOptions.postgres) {
        target = "DataTargetType=POSTGRESQL\nServer=" + s.server +
                 "\nPort=" + QString::number(s.port) + "\nDatabase=" + s.database +
                 "\nUserName=" + s.username + "\nPassword=" + s.password;
    } else {
        target = "DataTargetType=SQLITE\nDatabase=" + s.database;
    }
    auto session = db::Session::open(s);
    if (gOptions.postgres) {
        session->execute("DROP TABLE IF EXISTS " + TableOf(kind));
    }
    session->execute("CREATE TABLE " + TableOf(kind) + " (BODY VARCHAR(200))");
    return target + "\nTargetTable=" + TableOf(kind);
}

// The rows the job left in its table.
qint64 RowsInTable(const QTemporaryDir& dir, const QString& kind) {
    auto session = db::Session::open(TargetSettings(dir, kind));
    auto st = session->prepare("SELECT COUNT(*) FROM " + TableOf(kind));
    auto cursor = st->open();
    return cursor->next() ? cursor->text(0).toLongLong() : -1;
}

// The job: `kind` into a new table, `limit` messages (0: until stopped).
// `started` gets the job's driver before it runs, for a stop.
std::thread StartJob(const QTemporaryDir& dir, TDataSourceType type, const QString& field,
                     std::uint16_t port, std::uint32_t limit, bool& ok,
                     std::atomic<tZUBImporter*>* started = nullptr) {
    const QString kind = type == TDataSourceType::dsHL7 ? "HL7" : "HTTP";
    const QString before = gOptions.wal && !gOptions.postgres
                               ? "PRAGMA journal_mode=WAL\n\nPRAGMA synchronous=NORMAL\n"
                               : "";
    const QString script =
        "Datasource\n\nDataSourceType=APPLICATION"
        "\nReadAllData=True\n\nSourceFields\n\n:" +
        field + "=[0,0]\n\nDataTarget\n\n" + Target(dir, kind) +
        "\nTransformationType=ADD\n\nField=BODY\nMapping=Mapped To\nMappedTo=" +
        field +
        "\nCalculated=\nFormat=\nDefault=\nIfNull=Ignore\nIfError=Reject\nKey=False\nNotes=\n"
        "\nSqlBefore\n\n" +
        before + "\nSqlAfter\n";
    QFile ack(dir.filePath("ack.hl7"));
    ack.open(QIODevice::WriteOnly);
    ack.write("MSH|^~\\&|ACK\rMSA|AA|1");
    ack.close();
    return std::thread([=, &dir, &ok] {
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(dir.filePath(kind + ".log"));
        d.SetParseConnection(true);
        d.DecodeScript(script.split(u'\n'));
        // Job scripts name no listener kind; the host sets it.
        TReaderConnection c = d.RConnection();
        c.ConnectionType = type;
        c.Server = QStringLiteral("127.0.0.1");
        c.Port = port;
        c.ResponseFile = dir.filePath("ack.hl7");
        c.ReadAllTables = limit == 0;
        c.NoOfTablesToRead = limit;
        d.SetRConnection(c);
        d.SetWConnection(d.WConnection());
        if (started) {
            *started = &d;
        }
        QString error;
        ok = d.ImportData(error);
        if (!ok) {
            std::fprintf(stderr, "%s job failed: %s\n", qPrintable(kind), qPrintable(error));
        }
    });
}

double P99(std::vector<double>& ms) {
    if (ms.empty()) {
        return 0;
    }
    std::sort(ms.begin(), ms.end());
    return ms[static_cast<size_t>(static_cast<double>(ms.size() - 1) * 0.99)];
}

// `earlyKiB`: the peak after the first tenth of the run. False when the
// table holds fewer rows than were answered.
bool Report(const char* what, int answered, qint64 rows, Clock::duration took,
            std::vector<double>& ms, long earlyKiB) {
    const double s = std::chrono::duration<double>(took).count();
    std::printf(
        "%-5s %8d answered  %9.0f msg/s  p99 %7.2f ms  %lld rows in the table  peak RSS %ld KiB "
        "(%ld KiB after the first tenth)\n",
        what, answered, answered / s, P99(ms), static_cast<long long>(rows), PeakKiB(), earlyKiB);
    if (rows < answered) {
        std::printf("%s: %lld answered messages are not in the table\n", what,
                    static_cast<long long>(answered - rows));
        return false;
    }
    return true;
}

// Samples the peak resident memory every 20 ms while a run lasts, to tell
// the peak after its first tenth.
class TMemorySampler {
  public:
    TMemorySampler() : start_(Clock::now()), thread_([this] { Run(); }) {}
    ~TMemorySampler() { Stop(); }
    void Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
    }
    long AfterFirstTenth() {
        Stop();
        const auto tenth = start_ + (Clock::now() - start_) / 10;
        long kib = 0;
        for (const auto& [at, k] : samples_) {
            if (at <= tenth) {
                kib = k;
            }
        }
        return kib;
    }

  private:
    void Run() {
        while (!stop_) {
            samples_.emplace_back(Clock::now(), PeakKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Clock::time_point start_;
    std::atomic<bool> stop_{false};
    std::vector<std::pair<Clock::time_point, long>> samples_;
    std::thread thread_;
};

// Runs `peer(p, i)` for every message i of connection p in a thread per
// connection and gives the reply times in milliseconds of those it answered
// true for.
std::vector<double> RunPeers(int n, const std::function<bool(int p, int i)>& peer) {
    const int connections = gOptions.connections;
    std::vector<std::vector<double>> times(static_cast<size_t>(connections));
    std::vector<std::thread> peers;
    for (int p = 0; p < connections; ++p) {
        peers.emplace_back([&, p] {
            for (int i = p; i < n; i += connections) {
                const auto t0 = Clock::now();
                if (peer(p, i)) {
                    times[static_cast<size_t>(p)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                }
            }
        });
    }
    for (std::thread& t : peers) {
        t.join();
    }
    std::vector<double> all;
    for (const auto& t : times) {
        all.insert(all.end(), t.begin(), t.end());
    }
    return all;
}

bool RunHL7(const QTemporaryDir& dir, int n) {
    const std::uint16_t port = FreePort();
    bool ok = false;
    std::thread job =
        StartJob(dir, TDataSourceType::dsHL7, "[Data]", port, static_cast<std::uint32_t>(n), ok);
    WaitListening(port);
    asio::io_context io;
    std::vector<tcp::socket> sockets;
    for (int p = 0; p < gOptions.connections; ++p) {
        sockets.emplace_back(io).connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }
    TMemorySampler memory;
    const auto start = Clock::now();
    std::vector<double> ms = RunPeers(n, [&](int p, int) {
        tcp::socket& s = sockets[static_cast<size_t>(p)];
        const std::string msg = "\x0bMSH|^~\\&|BENCH|" + std::to_string(p) +
                                "|ADT^A01\rPID|||12345||Doe^Jane\x1c\r";
        asio::write(s, asio::buffer(msg));
        char reply[256];
        std::size_t got = 0;
        // The reply ends with FS CR.
        while (got < 2 || reply[got - 2] != '\x1c' || reply[got - 1] != '\r') {
            boost::system::error_code ec;
            got += s.read_some(asio::buffer(reply + got, sizeof reply - got), ec);
            if (ec) {
                return false;
            }
        }
        return true;
    });
    const auto took = Clock::now() - start;
    const long early = memory.AfterFirstTenth();
    sockets.clear();
    job.join();
    return Report("HL7", static_cast<int>(ms.size()), RowsInTable(dir, "HL7"), took, ms, early) &&
           ok;
}

// An HL7 job stopped while four peers send without a pause: how long it
// takes to end. False beyond the goal of a second.
bool RunStopDuringTraffic(const QTemporaryDir& dir) {
    const std::uint16_t port = FreePort();
    bool ok = false;
    std::atomic<tZUBImporter*> driver{nullptr};
    std::thread job = StartJob(dir, TDataSourceType::dsHL7, "[Data]", port, 0, ok, &driver);
    WaitListening(port);
    std::atomic<bool> sending{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> peers;
    for (int p = 0; p < 4; ++p) {
        peers.emplace_back([&] {
            asio::io_context io;
            tcp::socket s(io);
            boost::system::error_code ec;
            s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
            const std::string reply = "\x0bMSH|^~\\&|ACK\rMSA|AA|1\x1c\r";
            std::string got(reply.size(), '\0');
            while (sending && !ec) {
                asio::write(s, asio::buffer(std::string("\x0bMSH|x\x1c\r")), ec);
                asio::read(s, asio::buffer(got), ec);
                answered += ec ? 0 : 1;
            }
        });
    }
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (answered < 200 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto stop = Clock::now();
    driver.load()->RequestStop();
    job.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - stop).count();
    sending = false;
    for (std::thread& t : peers) {
        t.join();
    }
    std::printf("HL7 stopped during traffic: the job ended %.1f ms after the stop (%d answered, "
                "goal: under 1000 ms)\n",
                ms, answered.load());
    return ms < 1000;
}

// Every request on a connection of its own, as the listener closes each.
bool RunHTTP(const QTemporaryDir& dir, int n) {
    const std::uint16_t port = FreePort();
    bool ok = false;
    std::thread job =
        StartJob(dir, TDataSourceType::dsHTTP, "[Query]", port, static_cast<std::uint32_t>(n), ok);
    WaitListening(port);
    const tcp::endpoint to(asio::ip::make_address("127.0.0.1"), port);
    std::vector<std::unique_ptr<asio::io_context>> ios;
    for (int p = 0; p < gOptions.connections; ++p) {
        ios.push_back(std::make_unique<asio::io_context>());
    }
    TMemorySampler memory;
    const auto start = Clock::now();
    std::vector<double> ms = RunPeers(n, [&](int p, int i) {
        tcp::socket s(*ios[static_cast<size_t>(p)]);
        boost::system::error_code ec;
        s.connect(to, ec);
        const std::string request = "POST /post?n=" + std::to_string(i) +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                    "application/x-www-form-urlencoded\r\nContent-Length: "
                                    "1\r\n\r\nx";
        asio::write(s, asio::buffer(request), ec);
        std::string reply;
        char buffer[1024];
        while (!ec) {
            reply.append(buffer, s.read_some(asio::buffer(buffer), ec));
        }
        return reply.starts_with("HTTP/1.1 200 ");
    });
    const auto took = Clock::now() - start;
    const long early = memory.AfterFirstTenth();
    job.join();
    return Report("HTTP", static_cast<int>(ms.size()), RowsInTable(dir, "HTTP"), took, ms,
                  early) &&
           ok;
}

// 64 posts of 16 MiB at once; the listener holds at most its budget of
// bodies and answers the rest 503.
void RunBigPosts(const QTemporaryDir& dir) {
    constexpr int kPosts = 64;
    const std::uint16_t port = FreePort();
    bool ok = false;
    std::thread job = StartJob(dir, TDataSourceType::dsHTTP, "[FileName]", port, kPosts, ok);
    WaitListening(port);
    QFile body(dir.filePath("body.xml"));
    body.open(QIODevice::WriteOnly);
    const QByteArray mib(1024 * 1024, 'x');
    for (int i = 0; i < 16; ++i) {
        body.write(mib);
    }
    body.close();
    const long before = PeakKiB();
    QStringList args{"-s",
                     "-Z",
                     "--parallel-max",
                     QString::number(kPosts),
                     "-H",
                     "Content-Type: text/xml",
                     "-w",
                     "%{http_code}\n"};
    for (int i = 0; i < kPosts; ++i) {
        // Streamed from the file: --data-binary would read it into memory first.
        args << "-X"
             << "POST"
             << "-T" << body.fileName() << "-o"
             << "/dev/null" << QStringLiteral("http://127.0.0.1:%1/big%2").arg(port).arg(i);
    }
    QProcess curl;
    curl.start("curl", args);
    curl.waitForFinished(-1);
    int answered = 0;
    int busy = 0;
    for (const QByteArray& line : curl.readAllStandardOutput().split('\n')) {
        answered += line == "200" ? 1 : 0;
        busy += line == "503" ? 1 : 0;
    }
    // The job ends at its limit of posts answered 200: send the rest small.
    for (int i = answered; i < kPosts; ++i) {
        QProcess small;
        small.start("curl", {"-s", "-o", "/dev/null", "-d", "x",
                             QStringLiteral("http://127.0.0.1:%1/small").arg(port)});
        small.waitForFinished(-1);
    }
    job.join();
    std::printf(
        "64 posts of 16 MiB: %d answered 200, %d answered 503; peak RSS %ld KiB, "
        "%ld KiB before the posts\n",
        answered, busy, PeakKiB(), before);
}


// Reads the options into gOptions; false (with a message) for any it does
// not know.
bool ParseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        auto number = [&](int& into) {
            bool good = i + 1 < argc;
            if (good) {
                into = QByteArray(argv[++i]).toInt(&good);
            }
            return good && into > 0;
        };
        bool good = true;
        if (a == "--messages") {
            good = number(gOptions.messages);
        } else if (a == "--connections") {
            good = number(gOptions.connections);
        } else if (a == "--target" && i + 1 < argc) {
            const QByteArray kind = argv[++i];
            good = kind == "sqlite" || kind == "postgresql";
            gOptions.postgres = kind == "postgresql";
        } else if (a == "--sqlite-wal") {
            gOptions.wal = true;
        } else if (a == "--hl7-only") {
            gOptions.http = false;
        } else if (a == "--http-only") {
            gOptions.hl7 = false;
        } else if (a == "--big-posts") {
            gOptions.bigPosts = true;
        } else if (a == "--stop-during-traffic") {
            gOptions.stopDuringTraffic = true;
        } else {
            good = false;
        }
        if (!good) {
            std::fprintf(stderr, "listener_bench: bad argument %s\n%s", argv[i], kUsage);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (!ParseOptions(argc, argv)) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (gOptions.bigPosts) {
        RunBigPosts(dir);
        return 0;
    }
    if (gOptions.stopDuringTraffic) {
        return RunStopDuringTraffic(dir) ? 0 : 1;
    }
    std::printf("into %s%s, %d connections\n", gOptions.postgres ? "PostgreSQL" : "SQLite",
                gOptions.postgres ? ""
                : gOptions.wal    ? " (WAL, synchronous=NORMAL)"
                                  : " (a flush to the disk per commit)",
                gOptions.connections);
    bool ok = true;
    if (gOptions.hl7) {
        ok = RunHL7(dir, gOptions.messages) && ok;
    }
    if (gOptions.http) {
        ok = RunHTTP(dir, gOptions.messages) && ok;
    }
    return ok ? 0 : 1;
}
