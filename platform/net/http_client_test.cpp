// HttpClient against the in-process test server over real sockets: methods,
// bodies and headers as the peer receives them, authentication, a proxy,
// redirects, TLS checks, error statuses, time-outs and the cancel hook.
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>
#include <chrono>
#include <thread>

#include "platform/net/net_error.h"
#include "platform/net/request_scope.h"
#include "platform/net/testing/stalling_route.h"
#include "platform/net/testing/test_http_server.h"

namespace kestrava::net {
namespace {

using testing::RecordedRequest;
using testing::TestHttpServer;

// Every test gets its own TLS server and a client that accepts the test CA, so headers,
// authentication or proxy set in one test never reach another. Routes added in a test body may
// capture its locals by reference, because they are called only by requests which that same body
// makes.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        server_ = std::make_unique<TestHttpServer>();
        client_.setCaFile(TestHttpServer::CaFile());
        // The answer is the method, one blank and the body, so a request without a body comes back
        // as "GET " with the blank at its end; several tests compare against exactly that.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.body, "text/plain");
        };
        server_->routes().Get("/echo", echo);
        server_->routes().Post("/echo", echo);
        server_->routes().Patch("/echo", echo);
        server_->routes().Delete("/echo", echo);
    }

    QString url(const char* path) const { return server_->baseUrl() + QLatin1String(path); }
    // Needs at least one recorded request, since back() on an empty list is undefined. The copy
    // stays as it is when later requests are recorded.
    RecordedRequest last() const { return server_->requests().back(); }

    std::unique_ptr<TestHttpServer> server_;
    HttpClient client_;
};

TEST_F(HttpClientTest, SendsEachMethodWithItsBodyAndHeaders) {
    client_.setHeader("X-Client", "client");
    client_.setHeader("X-Both", "from client");
    // "X-Both" is set on the client and on the request, so the loop can tell replacing a header
    // from sending it twice.
    const HttpHeaders own{{"X-Both", "from request"}};
    struct Case {
        const char* method;
        std::function<HttpResponse()> call;
        const char* body;
    };
    const QByteArray json = R"({"Name":"Caf\u00e9 \"A\""})";
    const std::vector<Case> cases{
        {"GET", [&] { return client_.get(url("/echo"), own); }, ""},
        {"POST", [&] { return client_.post(url("/echo"), json, "application/json", own); },
         json.constData()},
        {"PATCH", [&] { return client_.patch(url("/echo"), json, "application/json", own); },
         json.constData()},
        {"DELETE", [&] { return client_.del(url("/echo"), own); }, ""},
    };
    // The lambdas send nothing until they are called here, so last() in each round sees the
    // request of that round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const HttpResponse r = c.call();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        EXPECT_EQ(r.body.toStdString(), std::string(c.method) + " " + c.body);
        // Asked in lower case on purpose: the look-up has to ignore the case the server used.
        EXPECT_EQ(r.header("content-type"), "text/plain");
        const RecordedRequest got = last();
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.header("X-Client"), "client");
        EXPECT_EQ(got.headers.count("X-Both"), 1u);
        EXPECT_EQ(got.header("X-Both"), "from request");
        // Servers that do not speak "100 Continue" refuse any Expect header.
        EXPECT_EQ(got.headers.count("Expect"), 0u);
        // GET and DELETE carry an empty body and were given no content type, so there is nothing
        // to compare for them.
        if (*c.body) {
            EXPECT_EQ(got.header("Content-Type"), "application/json");
        }
    }
}

TEST_F(HttpClientTest, EncodesFormAndMultipartBodies) {
    client_.postForm(url("/echo"), {{QStringLiteral("user name"), QStringLiteral("a&b=c")},
                                    {QStringLiteral("password"), QStringLiteral("p+ß%")}});
    RecordedRequest got = last();
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
    // "&" and "=" inside a value become %26 and %3D, otherwise "a&b=c" would split into a second
    // field. "ß" is two bytes in UTF-8 and gives %C3%9F, and a literal "+" must be %2B because
    // form decoders read a bare one as a blank.
    EXPECT_EQ(got.body, "user%20name=a%26b%3Dc&password=p%2B%C3%9F%25");

    std::string fileContent, fileName, fieldValue;
    // The handler fills the locals before its answer goes out, and the test reads them only after
    // postMultipart has returned. It sets no status, so the answer counts as a success and does
    // not raise.
    server_->routes().Post("/upload", [&](const httplib::Request& req, httplib::Response&) {
        fileContent = req.get_file_value("file").content;
        fileName = req.get_file_value("file").filename;
        fieldValue = req.get_file_value("note").content;
    });
    // The file content holds CR LF pairs, which also end the lines of the multipart framing; they
    // must come through as data.
    client_.postMultipart(url("/upload"),
                          {{QStringLiteral("note"), "hello", {}, {}},
                           {QStringLiteral("file"), "a,b\r\n1,2\r\n", QStringLiteral("rows.csv"),
                            "text/csv"}});
    EXPECT_EQ(fieldValue, "hello");
    EXPECT_EQ(fileName, "rows.csv");
    EXPECT_EQ(fileContent, "a,b\r\n1,2\r\n");

    // A part read from a file while it is sent.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("x,y\r\n");
    // Closing writes out Qt's buffer, without which the client could find the file still empty.
    // The file itself stays on disk until the QTemporaryFile is destroyed.
    file.close();
    MultipartPart fromFile{QStringLiteral("file"), {}, QStringLiteral("up.csv"), "text/csv"};
    fromFile.filePath = file.fileName();
    client_.postMultipart(url("/upload"), {{QStringLiteral("note"), "n", {}, {}}, fromFile});
    EXPECT_EQ(fileName, "up.csv");
    EXPECT_EQ(fileContent, "x,y\r\n");
    // A part whose file cannot be opened ends in NetError, not in an upload with empty content.
    fromFile.filePath = file.fileName() + QStringLiteral(".missing");
    EXPECT_THROW(client_.postMultipart(url("/upload"), {fromFile}), NetError);
}

TEST_F(HttpClientTest, SendsBasicCredentialsUpFrontOrOnChallenge) {
    server_->routes().Get("/private", [](const httplib::Request& req, httplib::Response& res) {
        // "ann:s3cret"
        if (req.get_header_value("Authorization") != "Basic YW5uOnMzY3JldA==") {
            // The challenge header matters as much as the status: libcurl picks the scheme for its
            // second attempt from WWW-Authenticate.
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
            return;
        }
        res.set_content("in", "text/plain");
    });
    client_.setBasicAuth(QStringLiteral("ann"), QStringLiteral("s3cret"), true);
    EXPECT_EQ(client_.get(url("/private")).body, "in");
    // A single request proves that the credentials went with the first one; a challenge round
    // would have left two.
    EXPECT_EQ(server_->requests().size(), 1u);

    // Starts the count again, so the two requests expected below are those of the challenge alone.
    server_->clearRequests();
    client_.setBasicAuth(QStringLiteral("ann"), QStringLiteral("s3cret"), false);
    EXPECT_EQ(client_.get(url("/private")).body, "in");
    const auto sent = server_->requests();
    // Has to stop the test on a mismatch, because the next lines index both entries.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("Authorization"), "");
    EXPECT_EQ(sent[1].header("Authorization"), "Basic YW5uOnMzY3JldA==");

    // The server refuses these credentials, so the final answer is the 401 and surfaces as
    // HttpError.
    client_.setBasicAuth(QStringLiteral("ann"), QStringLiteral("wrong"), true);
    EXPECT_THROW(client_.get(url("/private")), HttpError);
}

TEST_F(HttpClientTest, GoesThroughAProxyWithCredentials) {
    // A plain-HTTP peer that speaks the proxy's side: absolute targets and
    // Proxy-Authorization.
    TestHttpServer proxy(TestHttpServer::Tls::Off);
    // The pattern has to match everything, since a proxy receives the whole address as target and
    // not just a path.
    proxy.routes().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Proxy-Authorization") != "Basic cHg6cHhwYXNz") {  // px:pxpass
            res.status = 407;
            return;
        }
        res.set_content("via proxy " + req.target, "text/plain");
    });
    client_.setProxy({QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("px"),
                      QStringLiteral("pxpass")});
    // Names under ".invalid" are reserved and never resolve, so an answer can only have come
    // through the proxy. Plain http keeps the request a GET the handler can see; https would ask
    // for a CONNECT tunnel.
    const QString target = QStringLiteral("http://service.invalid/data?x=1");
    EXPECT_EQ(client_.get(target).body.toStdString(), "via proxy " + target.toStdString());

    client_.setProxy({QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("px"),
                      QStringLiteral("bad")});
    try {
        client_.get(target);
        ADD_FAILURE() << "no error for a refused proxy login";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 407);
        EXPECT_FALSE(e.message().contains(QLatin1String("bad")));
    }
}

TEST_F(HttpClientTest, FollowsRedirectsOverHttpAndHttpsOnly) {
    server_->routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/echo");
    });
    server_->routes().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    const HttpResponse r = client_.get(url("/moved"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "GET ");
    // The reported address is the one that answered, not the one asked for.
    EXPECT_EQ(r.url, url("/echo"));
    // The redirect to a file address is refused before anything is read, and the refusal counts as
    // a request that did not complete.
    EXPECT_THROW(client_.get(url("/to-file")), NetError);

    client_.setFollowRedirects(false);
    // With following switched off the 302 is the final answer; being below 400 it is returned, not
    // raised.
    const HttpResponse stay = client_.get(url("/moved"));
    EXPECT_EQ(stay.status, 302);
    EXPECT_EQ(stay.header("Location"), "/echo");
}

TEST_F(HttpClientTest, RefusesPeersThatDoNotVerify) {
    // Without our CA the system's store does not know the server.
    HttpClient plain;
    try {
        plain.get(url("/echo"));
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const NetError& e) {
        // This wording comes from libcurl's OpenSSL backend; a build with another TLS library may
        // phrase it differently.
        EXPECT_TRUE(e.message().contains(QLatin1String("SSL certificate problem"))) << e.what();
    }
    // Our CA, but a certificate for another name.
    TestHttpServer other(TestHttpServer::Tls::OtherHost);
    // client_ accepts the CA, so the chain verifies and only the host name check is left to fail.
    try {
        client_.get(other.baseUrl() + QStringLiteral("/echo"));
        ADD_FAILURE() << "a certificate for another host was accepted";
    } catch (const NetError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("127.0.0.1"))) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("subject name"))) << e.what();
    }
}

TEST_F(HttpClientTest, ErrorStatusRaisesWithStatusLineAndBodyStart) {
    const std::string longBody = R"({"message":"no such object"})" + std::string(2000, 'x');
    server_->routes().Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(longBody, "application/json");
    });
    try {
        client_.get(url("/missing"));
        ADD_FAILURE() << "no error for 404";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("HTTP/1.1 404 Not Found: {\"message\":\"no such object\"}xxx")));
        // The JSON text has 28 characters, so the 500 kept are those and 472 of the 2000 "x".
        EXPECT_EQ(e.bodyStart().size(), 500);
    }
}

TEST_F(HttpClientTest, TimesOutAndCancels) {
    // The route answers only once the client has given up, however slow the
    // machine.
    testing::StallingRoute slow(server_->routes(), "/slow");
    client_.setTransferTimeout(200);
    // HttpCancelled derives from NetError, so its handler has to come first; in the other order a
    // cancel would pass for a time-out.
    try {
        client_.get(url("/slow"));
        ADD_FAILURE() << "no time-out";
    } catch (const HttpCancelled&) {
        ADD_FAILURE() << "a time-out is no cancel";
    } catch (const NetError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("timed out"), Qt::CaseInsensitive))
            << e.what();
    }
    // Lifts the 200 ms limit, so that only the hook can end the next request.
    client_.setTransferTimeout(0);
    client_.setCancelHook([] { return true; });
    EXPECT_THROW(client_.get(url("/slow")), HttpCancelled);
}

TEST_F(HttpClientTest, TheThreadsRequestScopeBoundsAndCancelsEveryClient) {
    testing::StallingRoute stall(server_->routes(), "/stall");
    EXPECT_EQ(TRequestScope::Current(), nullptr);
    {
        // A peer that sends nothing ends the request by the low-speed limit.
        TRequestLimits limits;
        // Replaces the client's own 60 seconds, so the stalled request ends after about one.
        limits.lowSpeedTimeoutS = 1;
        const TRequestScope scope(limits);
        try {
            client_.get(url("/stall"));
            ADD_FAILURE() << "no time-out";
        } catch (const HttpCancelled&) {
            ADD_FAILURE() << "a time-out is no cancel";
        } catch (const NetError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("too slow"), Qt::CaseInsensitive))
                << e.what();
        }
    }
    {
        // Stop while the request waits: the scope's test, for a client
        // that was told nothing.
        HttpClient other;
        other.setCaFile(TestHttpServer::CaFile());
        TRequestLimits limits;
        limits.cancel = [] { return false; };
        // The scope takes its own copy of the limits, so changing `limits` afterwards leaves this
        // one answering false. If the outer test were asked instead of the inner, the stalled
        // request would not be cancelled.
        const TRequestScope outer(limits);
        // Turns true only once the request has reached the route, so the cancel strikes a request
        // in flight and not one still connecting.
        limits.cancel = [&] { return stall.Arrived(); };
        const TRequestScope scope(limits);
        EXPECT_THROW(other.get(url("/stall")), HttpCancelled);
        // The scope's test is asked while a fast answer arrives too.
        EXPECT_THROW(other.get(url("/echo")), HttpCancelled);
    }
    // Both scopes have ended, so the thread is back to none and the same client works unhindered.
    EXPECT_EQ(TRequestScope::Current(), nullptr);
    EXPECT_EQ(client_.get(url("/echo")).body, QByteArray("GET "));
    EXPECT_FALSE(stall.TimedOut());
}

TEST_F(HttpClientTest, TransportErrorsNameNeitherCredentialsNorQuery) {
    // A port nothing listens on: the server's, once it has stopped.
    const QString address = url("/echo?password=topsecret");
    // The address had to be built before this, because url() reads the server's port through
    // server_.
    server_.reset();
    client_.setBasicAuth(QStringLiteral("ann"), QStringLiteral("s3cret"));
    try {
        client_.get(address);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const NetError& e) {
        EXPECT_FALSE(e.message().contains(QLatin1String("s3cret")));
        EXPECT_FALSE(e.message().contains(QLatin1String("topsecret")));
        // Method, host and port remain in the message for diagnosis, while the query is left out.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("GET https://127.0.0.1:"))) << e.what();
    }
}

}  // namespace
}  // namespace kestrava::net
