// TestHttpServer: an HTTP or HTTPS server on a free port of 127.0.0.1, in the
// test process, for the web-service tests. Tests add their routes to
// routes() (cpp-httplib) before the first request; every request is
// recorded. HTTPS uses the certificates that scripts/services.d/05-test-ca
// makes in KESTRAVA_TEST_CA_DIR: "server.pem" for 127.0.0.1 and localhost,
// "other-host.pem" for a name that matches neither.
//
// Threading: the server answers on threads of its own; routes run there.
// requests() and clearRequests() are safe from any thread.
#pragma once

#include <httplib.h>

#include <QString>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestrava::net::testing {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: path and query, still percent-encoded
    std::string path;    // decoded, without the query
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const;
};

class TestHttpServer {
  public:
    enum class Tls { Off, On, OtherHost };

    // Requires HaveTestCa() unless `tls` is Off.
    explicit TestHttpServer(Tls tls = Tls::On);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    httplib::Server& routes() { return *server_; }
    int port() const { return port_; }
    // "https://127.0.0.1:PORT" (or http), no trailing slash.
    QString baseUrl() const;
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    static bool HaveTestCa();
    // The CA that signed the server's certificates.
    static QString CaFile();

  private:
    std::unique_ptr<httplib::Server> server_;
    bool tls_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<RecordedRequest> requests_;
};

inline constexpr const char* kNoTestCa =
    "KESTRAVA_TEST_CA_DIR not set (see scripts/services.d/05-test-ca)";

}  // namespace kestrava::net::testing

// Skips the test (fails it when servers are required) without the test CA.
#define KESTRAVA_TEST_CA_OR_SKIP()                                                \
    do {                                                                          \
        if (!::kestrava::net::testing::TestHttpServer::HaveTestCa()) {            \
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))            \
                FAIL() << ::kestrava::net::testing::kNoTestCa;                    \
            GTEST_SKIP() << ::kestrava::net::testing::kNoTestCa;                  \
        }                                                                         \
    } while (false)
