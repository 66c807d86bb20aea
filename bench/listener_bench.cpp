// Load of the HL7 and HTTP listener sources: a job that loads every message
// into an SQLite table (or PostgreSQL's, from the KESTRAVA_PG_* variables of
// scripts/services.d/10-postgresql), fed over loopback by 8 MLLP connections
// and by curl's parallel mode. Every message is answered only once its row
// is committed. Prints messages per second, the 99th-percentile reply time
// and the peak resident memory after the first tenth and at the end.
// --big-posts instead sends 64 concurrent posts of 16 MiB each and prints
// the answers and the peak memory.
//
//   listener_bench [--messages N] [--hl7-only | --http-only] [--postgresql]
//   listener_bench --big-posts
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

bool gPostgres = false;

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// The job's target: a new SQLite file, or a table of its own in PostgreSQL.
QString Target(const QTemporaryDir& dir, const QString& kind) {
    db::ConnectionSettings s;
    QString target;
    if (gPostgres) {
        s.providerName = "POSTGRESQL";
        s.server = Env("KESTRAVA_PG_HOST");
        s.port = Env("KESTRAVA_PG_PORT").toInt();
        s.database = Env("KESTRAVA_PG_DB");
        s.username = Env("KESTRAVA_PG_USER");
        s.password = Env("KESTRAVA_PG_PASSWORD");
        target = "DataTargetType=POSTGRESQL\nServer=" + s.server +
                 "\nPort=" + QString::number(s.port) + "\nDatabase=" + s.database +
                 "\nUserName=" + s.username + "\nPassword=" + s.password;
    } else {
        s.providerName = "SQLITE";
        s.database = dir.filePath(kind + ".sqlite");
        s.specificOptions.set("SQLite.CreateIfMissing", "True");
        target = "DataTargetType=SQLITE\nDatabase=" + s.database;
    }
    auto session = db::Session::open(s);
    if (gPostgres) {
        session->execute("DROP TABLE IF EXISTS bench_inbox_" + kind.toLower());
    }
    session->execute("CREATE TABLE bench_inbox_" + kind.toLower() + " (BODY VARCHAR(200))");
    return target + "\nTargetTable=bench_inbox_" + kind.toLower();
}

// The job: `kind` into a new table, `limit` messages.
std::thread StartJob(const QTemporaryDir& dir, TDataSourceType type, const QString& field,
                     std::uint16_t port, std::uint32_t limit, bool& ok) {
    const QString kind = type == TDataSourceType::dsHL7 ? "HL7" : "HTTP";
    const QString script =
        "Datasource\n\nDataSourceType=APPLICATION"
        "\nReadAllData=True\n\nSourceFields\n\n:" +
        field + "=[0,0]\n\nDataTarget\n\n" + Target(dir, kind) +
        "\nTransformationType=ADD\n\nField=BODY\nMapping=Mapped To\nMappedTo=" + field +
        "\nCalculated=\nFormat=\nDefault=\nIfNull=Ignore\nIfError=Reject\nKey=False\nNotes=\n"
        "\nSqlBefore\n\nSqlAfter\n";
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
        c.ReadAllTables = false;
        c.NoOfTablesToRead = limit;
        d.SetRConnection(c);
        d.SetWConnection(d.WConnection());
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

// `earlyKiB`: the peak after the first tenth of the run.
void Report(const char* what, int n, Clock::duration took, std::vector<double>& ms, long earlyKiB) {
    const double s = std::chrono::duration<double>(took).count();
    std::printf(
        "%-5s %8d messages  %9.0f msg/s  p99 %7.2f ms  peak RSS %ld KiB (%ld KiB after "
        "the first tenth)\n",
        what, n, n / s, P99(ms), PeakKiB(), earlyKiB);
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

void RunHL7(const QTemporaryDir& dir, int n) {
    const std::uint16_t port = FreePort();
    bool ok = false;
    std::thread job =
        StartJob(dir, TDataSourceType::dsHL7, "[Data]", port, static_cast<std::uint32_t>(n), ok);
    WaitListening(port);
    constexpr int kConnections = 8;
    std::vector<std::vector<double>> times(kConnections);
    TMemorySampler memory;
    const auto start = Clock::now();
    std::vector<std::thread> peers;
    for (int p = 0; p < kConnections; ++p) {
        peers.emplace_back([&, p] {
            asio::io_context io;
            tcp::socket s(io);
            s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
            const std::string msg = "\x0bMSH|^~\\&|BENCH|" + std::to_string(p) +
                                    "|ADT^A01\rPID|||12345||Doe^Jane\x1c\r";
            char reply[256];
            for (int i = p; i < n; i += kConnections) {
                const auto t0 = Clock::now();
                asio::write(s, asio::buffer(msg));
                std::size_t got = 0;
                // The reply ends with FS CR.
                while (got < 2 || reply[got - 2] != '\x1c' || reply[got - 1] != '\r') {
                    got += s.read_some(asio::buffer(reply + got, sizeof reply - got));
                }
                times[static_cast<size_t>(p)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }
    for (std::thread& t : peers) {
        t.join();
    }
    const auto took = Clock::now() - start;
    job.join();
    std::vector<double> all;
    for (const auto& t : times) {
        all.insert(all.end(), t.begin(), t.end());
    }
    Report("HL7", n, took, all, memory.AfterFirstTenth());
}

void RunHTTP(const QTemporaryDir& dir, int n) {
    const std::uint16_t port = FreePort();
    bool ok = false;
    std::thread job =
        StartJob(dir, TDataSourceType::dsHTTP, "[Query]", port, static_cast<std::uint32_t>(n), ok);
    WaitListening(port);
    // One config entry per request, so every reply time is written. One
    // curl process tops out near 1,000 transfers a second here whatever its
    // parallelism, so several share the requests.
    constexpr int kCurls = 4;
    std::vector<std::unique_ptr<QProcess>> curls;
    TMemorySampler memory;
    const auto start = Clock::now();
    for (int k = 0; k < kCurls; ++k) {
        QFile config(dir.filePath(QStringLiteral("curl%1.cfg").arg(k)));
        config.open(QIODevice::WriteOnly);
        for (int i = k; i < n; i += kCurls) {
            config.write(
                QStringLiteral("url = \"http://127.0.0.1:%1/post?n=%2\"\noutput = /dev/null\n")
                    .arg(port)
                    .arg(i)
                    .toLatin1());
        }
        config.close();
        auto& curl = curls.emplace_back(std::make_unique<QProcess>());
        curl->start("curl", {"-s", "-Z", "--parallel-max", "4", "-d", "x", "-w", "%{time_total}\n",
                             "-K", config.fileName()});
    }
    std::vector<double> ms;
    for (auto& curl : curls) {
        curl->waitForFinished(-1);
        for (const QByteArray& line : curl->readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) {
                ms.push_back(line.toDouble() * 1000);
            }
        }
    }
    const auto took = Clock::now() - start;
    const long early = memory.AfterFirstTenth();
    job.join();
    Report("HTTP", static_cast<int>(ms.size()), took, ms, early);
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int n = 100000;
    bool hl7 = true;
    bool web = true;
    bool big = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--messages" && i + 1 < argc) {
            n = std::atoi(argv[++i]);
        } else if (a == "--hl7-only") {
            web = false;
        } else if (a == "--http-only") {
            hl7 = false;
        } else if (a == "--postgresql") {
            gPostgres = true;
        } else if (a == "--big-posts") {
            big = true;
        }
    }
    QTemporaryDir dir;
    if (big) {
        RunBigPosts(dir);
        return 0;
    }
    if (hl7) {
        RunHL7(dir, n);
    }
    if (web) {
        RunHTTP(dir, n);
    }
    return 0;
}
