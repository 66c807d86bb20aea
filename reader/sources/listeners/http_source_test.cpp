// The HTTP listener against curl on loopback.
#include "reader/sources/listeners/http_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <boost/asio/write.hpp>
#include <mutex>
#include <set>

#include "platform/rtl/ansi_code_page.h"
#include "reader/reader_error.h"
#include "reader/testing/listener_run.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using testing::RunClient;
using testing::TListenerRun;

// Each test runs a listener on a free loopback port, sends it requests and compares the answers,
// rows and log. Limits and callbacks are set before Start, because the run takes them up from
// there; rows are compared after the run has ended.
class HTTPListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        port_ = testing::FreePort();
        host_ = QStringLiteral("127.0.0.1:%1").arg(port_);
    }

    TReaderConnection Connection(std::uint32_t limit = 0) const {
        TReaderConnection c;
        c.ConnectionType = TDataSourceType::dsHTTP;
        c.Description = QStringLiteral("HTTP in");
        c.Server = QStringLiteral("127.0.0.1");
        c.Port = port_;
        c.ReadAllData = true;
        // A limit of 0 reads without end; any other value ends the run after that many rows.
        c.ReadAllTables = limit == 0;
        c.NoOfTablesToRead = limit;
        return c;
    }

    THTTPRowReader& RowReader() {
        // A cast to a reference throws when the reader is of another type, so a wrong registration
        // fails the test instead of giving a null pointer.
        return dynamic_cast<THTTPRowReader&>(run_.Reader().RowReaderOf(TDataSourceType::dsHTTP));
    }

    void Start(const TReaderConnection& c) {
        run_.Start(c);
        // Waiting until the port accepts connections keeps the first curl call from being refused.
        ASSERT_TRUE(testing::WaitListening(port_, std::chrono::seconds(60)));
    }

    QString Url(const QString& path) const { return "http://" + host_ + path; }

    // The status line curl -i shows, and the whole answer.
    QString Curl(const QStringList& args, QByteArray* all = nullptr) const {
        // With -i the status line and headers come on standard output ahead of the body; -s keeps
        // the progress meter out.
        const auto r = RunClient("curl", QStringList{"-s", "-i"} + args);
        if (all != nullptr) {
            *all = r.out;
        }
        return QString::fromLatin1(r.out.left(r.out.indexOf("\r\n")));
    }

    QString File(const QString& name, const QByteArray& bytes) const {
        // The file is closed as f goes out of scope, so its bytes are on disk before curl opens
        // it. Opening for writing truncates, so a name can be used again within a test.
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QTemporaryDir dir_;
    std::uint16_t port_ = 0;
    QString host_;
    TListenerRun run_;
};

// The requests are sent one after another, each answered before the next, so the rows can be
// compared in sending order.
TEST_F(HTTPListenerTest, RequestsBecomeRows) {
    Start(Connection());
    const QString text = File("f.txt", "line 1\r\nZoë\n");
    QByteArray bytes;
    // All 256 byte values, including NUL, CR and LF, show that a file's data is neither cut at a
    // NUL, as a field's value is, nor altered at line ends.
    for (int b = 0; b < 256; ++b) {
        bytes.append(static_cast<char>(b));
    }
    const QString binary = File("all.bin", bytes);
    const QString xml = File("doc.xml", "<a>é</a>");
    const QString ok = "HTTP/1.1 200 Success";
    EXPECT_EQ(Curl({Url("/x?a=1")}), ok);
    // The file stands between two fields, which must still join in order as "a=1&b=2".
    EXPECT_EQ(Curl({"-F", "a=1", "-F", "f=@" + text, "-F", "b=2", Url("/up")}), ok);
    EXPECT_EQ(Curl({"-F", "c=3", Url("/up")}), ok);
    EXPECT_EQ(Curl({"-F", "bin=@" + binary, Url("/bin")}), ok);
    // A quoted and an RFC 2231 file name.
    EXPECT_EQ(Curl({"-H", "Content-Type: multipart/form-data; boundary=\"b q\"", "--data-binary",
                    "--b q\r\nContent-Disposition: form-data; name=\"g\"; "
                    "filename*=UTF-8''%C3%A9t%C3%A9.txt\r\n\r\nsummer\r\n--b q--\r\n",
                    Url("/u8")}),
              ok);
    EXPECT_EQ(Curl({"-H", "Content-Type: text/xml", "--data-binary", "@" + xml, Url("/xml")}), ok);
    // curl sends -d as a urlencoded form, whose body gives no fields: "k=v" is absent from the row
    // and the query is the URL's "z=9".
    EXPECT_EQ(Curl({"-d", "k=v", Url("/y?z=9")}), ok);
    // curl sends a HEAD request for -I.
    EXPECT_EQ(Curl({"-I", Url("/h")}), ok);
    ASSERT_TRUE(run_.WaitForRows(8));
    EXPECT_TRUE(run_.Stop());
    const QString h = host_;
    // A row's text is its columns in field order, joined by "|", with "<null>" for a null.
    EXPECT_EQ(
        run_.Rows(),
        QStringList(
            {"/x|" + h + "|GET|a=1|<null>|<null>",
             "/up|" + h + "|POST|a=1&b=2|f.txt|line 1\r\nZoë\n",
             "/up|" + h + "|POST|c=3|<null>|<null>",
             "/bin|" + h + "|POST|<null>|all.bin|" + rtl::AnsiToString(bytes),
             "/u8|" + h + "|POST|<null>|été.txt|summer", "/xml|" + h + "|POST|<null>|Xml|<a>é</a>",
             "/y|" + h + "|POST|z=9|<null>|<null>", "/h|" + h + "|HEAD|<null>|<null>|<null>"}));
}

TEST_F(HTTPListenerTest, FilesThatAreNotTextKeepTheirBytes) {
    Start(Connection());
    // Two bytes that happen to be valid UTF-8 ("é").
    const QString file = File("u.bin", "\xC3\xA9");
    // The first two types are not text and keep C3 A9 as two characters. The last three are
    // decoded to one "é": by the text/ prefix, by the charset, and by the XML type.
    for (const char* type : {"application/octet-stream", "image/png", "text/plain",
                             "application/octet-stream; charset=utf-8", "application/xml"}) {
        EXPECT_EQ(Curl({"-F", "f=@" + file + ";type=" + type, Url("/t")}), "HTTP/1.1 200 Success");
    }
    ASSERT_TRUE(run_.WaitForRows(5));
    EXPECT_TRUE(run_.Stop());
    QStringList data;
    for (const QString& row : run_.Rows()) {
        // Section 5 onward is the sixth column, the file data.
        data << row.section(u'|', 5);
    }
    const QString bytes = rtl::AnsiToString("\xC3\xA9");
    EXPECT_EQ(data, (QStringList{bytes, bytes, QStringLiteral("é"), QStringLiteral("é"),
                                 QStringLiteral("é")}));
}

// Directory parts in either slash style and control characters are removed from upload names,
// while a leading dot stays.
TEST_F(HTTPListenerTest, UploadNamesArriveAsTheirBaseNameOnly) {
    Start(Connection());
    // The C++ literal's four backslashes are two in the header, where a quoted string escapes each
    // backslash with another, so the name sent has single ones. ".." and "a/.." leave no base
    // name, hence null. In "okname.txt" the bytes 01 and 7F and the tab are gone.
    const QList<std::pair<QByteArray, QString>> cases = {
        {"../../../../x", "x"}, {"/etc/passwd", "passwd"}, {"C:\\\\dir\\\\..\\\\y.txt", "y.txt"},
        {"..", "<null>"},       {"a/..", "<null>"},        {"ok\x01na\x7fme\t.txt", "okname.txt"},
        {".hidden", ".hidden"},
    };
    for (const auto& [name, base] : cases) {
        // The form is written out by hand and sent from a file, so the name reaches the listener
        // byte for byte as listed.
        const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" +
                                name + "\"\r\n\r\ndata\r\n--b--\r\n";
        EXPECT_EQ(Curl({"-H", "Content-Type: multipart/form-data; boundary=b", "--data-binary",
                        "@" + File("body", body), Url("/up")}),
                  "HTTP/1.1 200 Success")
            << name.toStdString();
    }
    ASSERT_TRUE(run_.WaitForRows(static_cast<int>(cases.size())));
    EXPECT_TRUE(run_.Stop());
    const QStringList rows = run_.Rows();
    // An assertion rather than an expectation: the loop below indexes rows by case and must not
    // run past a shorter list.
    ASSERT_EQ(rows.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // Column 4 is the file name.
        EXPECT_EQ(rows[i].split(u'|')[4], cases[i].second) << cases[i].first.toStdString();
    }
}

TEST_F(HTTPListenerTest, MalformedFormsAndOtherMethodsGiveNoRow) {
    Start(Connection());
    const auto form = [&](const QString& type, const QString& body) {
        return Curl({"-H", "Content-Type: " + type, "--data-binary", body, Url("/f")});
    };
    // The body has proper boundary lines, but the header names no boundary, so they cannot be
    // recognised.
    EXPECT_EQ(form("multipart/form-data", "--x\r\n\r\nv\r\n--x--\r\n"), "HTTP/1.1 400 Bad Request");
    // The first boundary line is already the closing one, so the form ends before the part that
    // follows it.
    EXPECT_EQ(form("multipart/form-data; boundary=x", "--x--\r\n--x\r\n\r\nv\r\n"),
              "HTTP/1.1 400 Bad Request");
    // No boundary line at all is told apart from the two cases above: 500 instead of 400, and a
    // line in the log.
    EXPECT_EQ(form("multipart/form-data; boundary=x", "no boundary line"),
              "HTTP/1.1 500 Internal Server Error");
    // Other methods get "OK", not "Success", because no row was made.
    EXPECT_EQ(Curl({"-X", "PUT", "-d", "v", Url("/p")}), "HTTP/1.1 200 OK");
    EXPECT_EQ(Curl({"-X", "DELETE", Url("/p")}), "HTTP/1.1 200 OK");
    EXPECT_TRUE(run_.Stop());
    EXPECT_TRUE(run_.Rows().isEmpty());
    // Only the third form is logged; the two answered with 400 leave no error line.
    EXPECT_EQ(run_.Log().filter("Error|"),
              QStringList({"Error|The multipart body ends before its first boundary line"}));
}

// A repeated error must not fill the log: the first few are written out and the rest are summed up
// in one line.
TEST_F(HTTPListenerTest, RepeatedPeerErrorsAreLoggedAFewTimesThenCounted) {
    Start(Connection());
    // One curl process sends all the requests, and -w prints a status code for each of them.
    QStringList args{"-s",
                     "-o",
                     "/dev/null",
                     "-w",
                     "%{http_code}\n",
                     "-H",
                     "Content-Type: multipart/form-data; boundary=x",
                     "--data-binary",
                     "no boundary line"};
    for (int i = 0; i < 40; ++i) {
        args << Url(QStringLiteral("/bad%1").arg(i));
    }
    const auto r = RunClient("curl", args);
    // The answers have empty bodies, so the output holds nothing but the 40 codes.
    EXPECT_EQ(r.out, QByteArray("500\n").repeated(40));
    EXPECT_TRUE(run_.Stop());
    const QString error = "Error|The multipart body ends before its first boundary line";
    // Of 40 equal errors 5 are written in full, and the flush at the end of the run reports the
    // other 40 - 5 = 35.
    EXPECT_EQ(
        run_.Log().filter("Error|"),
        QStringList(5, error) + QStringList({error + " (35 more times since the last such line)"}));
}

TEST_F(HTTPListenerTest, RejectedRowFailureAndThrowingConsumer) {
    // The callback runs within the record step, so it stands for a target that refuses a row or
    // fails on it.
    run_.onRow = [](TDataReader& reader) {
        const QString uri = reader.Row()[0].StrValue;
        if (uri == "/reject") {
            reader.SetRejectRecord();
        } else if (uri == "/throw") {
            // The exception's text must reach the log but not the peer, whose answer is checked
            // for it below.
            throw ReaderError(QStringLiteral("target said no: secret detail"));
        }
    };
    Start(Connection());
    QByteArray answer;
    EXPECT_EQ(Curl({Url("/reject")}, &answer), "HTTP/1.1 400 Failure");
    EXPECT_TRUE(answer.contains("Connection: close\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Content-Length: 0\r\n")) << answer.toStdString();
    EXPECT_EQ(Curl({Url("/throw")}, &answer), "HTTP/1.1 500 Internal Server Error");
    EXPECT_FALSE(answer.contains("secret")) << answer.toStdString();
    // A request after the exception still succeeds, so neither the lock nor the server was left
    // stuck by it.
    EXPECT_EQ(Curl({Url("/fine")}), "HTTP/1.1 200 Success");
    EXPECT_TRUE(run_.Stop());
    // A rejected row is no error: it shows up only in the count of the information line.
    EXPECT_EQ(run_.Log().filter("Error|"), QStringList({"Error|target said no: secret detail"}));
    EXPECT_TRUE(run_.Log().contains("Information|Rejected: 1 Record(s)"))
        << run_.Log().join('\n').toStdString();
}

TEST_F(HTTPListenerTest, OversizedBodyGets413WithoutARow) {
    // Start hands the limits to the server, so they have to be set before it.
    RowReader().Limits.MaxBodySize = 1024;
    Start(Connection());
    // 200000 bytes are far above the limit of 1024, while the 8 bytes of "<small/>" sent
    // afterwards pass and give the only row.
    const QString big = File("big.txt", QByteArray(200000, 'x'));
    EXPECT_EQ(Curl({"-H", "Content-Type: text/xml", "--data-binary", "@" + big, Url("/big")}),
              "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(Curl({"-H", "Content-Type: text/xml", "--data-binary", "<small/>", Url("/s")}),
              "HTTP/1.1 200 Success");
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows().size(), 1);
}

// Connections that never finish their headers must be closed at the request deadline, and a proper
// request must get its answer in spite of them.
TEST_F(HTTPListenerTest, StalledHeadersAreCutAtTheirDeadlineSoCurlIsAnswered) {
    RowReader().Limits.RequestTimeout = std::chrono::milliseconds(300);
    Start(Connection());
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::socket> stalled;
    for (int i = 0; i < 100; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % 4);
        stalled.push_back(testing::ConnectFrom(io, from.c_str(), port_));
        // The request line is sent without the blank line that ends the headers, so the listener
        // goes on waiting for more.
        boost::asio::write(stalled.back(), boost::asio::buffer(std::string("GET / HTTP/1.1\r\n")));
    }
    // The 10 seconds bound curl's wait, so a blocked listener fails the test instead of hanging
    // it.
    EXPECT_EQ(Curl({"--max-time", "10", Url("/good")}), "HTTP/1.1 200 Success");
    for (auto& s : stalled) {
        bool closed = false;
        testing::ReadFor(s, 1 << 20, std::chrono::seconds(60), &closed);
        // The listener itself must have closed the connection; this side only reads.
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(run_.Rows().size(), 1);
}

TEST_F(HTTPListenerTest, BodiesInFlightShareOneBudget) {
    // The budget is 1048576 bytes. The held 921600 and a small body of 204800 make 1126400, which
    // is too much together, though each fits alone.
    RowReader().Limits.MaxBodiesInFlight = 1024 * 1024;
    Start(Connection());
    const QString small = File("small.xml", QByteArray(200 * 1024, 'x'));
    const QString large = File("large.xml", QByteArray(2 * 1024 * 1024, 'x'));
    const QStringList xml{"-H", "Content-Type: text/xml", "--data-binary"};
    // 2 MiB exceed the whole budget, so the answer is 413 even with no other body in flight.
    EXPECT_EQ(Curl(xml + QStringList{"@" + large, Url("/large")}),
              "HTTP/1.1 413 Payload Too Large");
    // A peer sending a body of 900 KiB holds most of the budget.
    boost::asio::io_context io;
    auto holder = testing::ConnectFrom(io, "127.0.0.1", port_);
    // Only 4 bytes of the body are sent: the reservation goes by the declared length, not by what
    // has arrived.
    boost::asio::write(holder, boost::asio::buffer(std::string(
                                   "POST /hold HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
                                   "Content-Length: 921600\r\n\r\nxxxx")));
    // Until the listener has read its header, a request may still pass.
    QString status;
    int passed = 0;
    for (int i = 0; i < 100 && status != "HTTP/1.1 503 Service Unavailable"; ++i) {
        status = Curl(xml + QStringList{"@" + small, Url("/busy")});
        // Requests that get in before the holder's reservation make rows too, so they are counted
        // for the final check.
        passed += status == "HTTP/1.1 200 Success" ? 1 : 0;
    }
    EXPECT_EQ(status, "HTTP/1.1 503 Service Unavailable");
    // Closing makes the listener's read of the body fail, and the end of that request gives its
    // reservation back.
    holder.close();
    // status still holds the 503 here, so the loop sends at least one request and repeats until
    // the room is free.
    for (int i = 0; i < 100 && status != "HTTP/1.1 200 Success"; ++i) {
        status = Curl(xml + QStringList{"@" + small, Url("/after")});
    }
    EXPECT_EQ(status, "HTTP/1.1 200 Success");
    EXPECT_TRUE(run_.Stop());
    // The one added is the "/after" row; the held, refused and oversized requests gave none.
    EXPECT_EQ(run_.Rows().size(), passed + 1);
}

TEST_F(HTTPListenerTest, ConcurrentRequestsReachTheTargetOneAfterTheOther) {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    run_.onRow = [&](TDataReader&) {
        // Counts the callbacks running at the same moment and keeps the highest count seen.
        most = std::max(most.load(), ++inside);
        // Staying inside for 150 ms makes record steps overlap visibly if nothing keeps them
        // apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --inside;
    };
    Start(Connection());
    const auto r =
        RunClient("curl", {"-s", "-Z", "--parallel-immediate", "-o", "/dev/null", "-o", "/dev/null",
                           "-o", "/dev/null", Url("/1"), Url("/2"), Url("/3")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(run_.WaitForRows(3));
    EXPECT_TRUE(run_.Stop());
    EXPECT_EQ(most, 1);
}

TEST_F(HTTPListenerTest, LimitOfTwoEndsTheRun) {
    Start(Connection(2));
    EXPECT_EQ(Curl({Url("/1")}), "HTTP/1.1 200 Success");
    EXPECT_EQ(Curl({Url("/2")}), "HTTP/1.1 200 Success");
    // Join, not Stop: the run has to end by itself at the second row.
    ASSERT_TRUE(run_.Join());
    EXPECT_TRUE(run_.Log().contains("Information|Read first 2 records/lines/messages"))
        << run_.Log().join('\n').toStdString();
    // Once the run is over the port must no longer accept connections.
    EXPECT_FALSE(testing::WaitListening(port_, std::chrono::milliseconds(100)));
}

TEST_F(HTTPListenerTest, ProgressFiresInTheReadersThreadOnly) {
    // Guards the sets and the list, which the reader's thread and the connection threads fill
    // while the test reads them.
    std::mutex m;
    std::set<std::thread::id> progressThreads;
    std::set<std::thread::id> rowThreads;
    QStringList records;
    run_.Reader().onProgress = [&](const TStatusInfo& info, bool&) {
        std::lock_guard lock(m);
        progressThreads.insert(std::this_thread::get_id());
        records << info.Records;
    };
    run_.onRow = [&](TDataReader&) {
        std::lock_guard lock(m);
        rowThreads.insert(std::this_thread::get_id());
    };
    Start(Connection());
    // Past the first periodic report, which falls due at record 600.
    const auto r = RunClient("curl", {"-s", "-Z", "-o", "/dev/null", Url("/[1-650]")});
    // The 650 requests carry the count past record 600, where the first periodic report falls due.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(run_.WaitForRows(650, std::chrono::seconds(60)));
    // The loop's next pass computes the report the record step left pending.
    const auto counted = [&] {
        std::lock_guard lock(m);
        return std::any_of(records.begin(), records.end(),
                           [](const QString& r) { return r != QStringLiteral("0"); });
    };
    // The report comes with a later pass of the polling loop, not with the row, so the test polls
    // for it for up to a minute.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !counted() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(counted()) << "no report with a record count came within a minute";
    EXPECT_TRUE(run_.Stop());
    std::lock_guard lock(m);
    // Exactly one thread fired progress, and it must be none of those that processed rows.
    ASSERT_EQ(progressThreads.size(), 1u);
    EXPECT_FALSE(rowThreads.contains(*progressThreads.begin()));
    // Before the run's closing report, the report the record step left
    // pending was computed by the loop: until then the texts stay "0".
    ASSERT_FALSE(records.isEmpty());
    // With the closing report and the "0" texts taken out, anything left is a count that the loop
    // reported during the run.
    records.removeLast();
    records.removeAll(QStringLiteral("0"));
    EXPECT_FALSE(records.isEmpty());
}

}  // namespace
}  // namespace kestrava
