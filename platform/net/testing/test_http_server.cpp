/*
 * Runs an httplib server, plain or TLS, on a thread of its own and keeps a copy of the requests it
 * answers. The constructor picks the certificate, installs the recording handler, binds a port and
 * returns once the accept loop runs; the destructor stops that loop and joins the thread. The
 * server's threads and the test share the recorded list, so access to it goes through the lock.
 */
#include "platform/net/testing/test_http_server.h"

#include <QDir>
#include <chrono>

namespace kestrava::net::testing {

namespace {

QString CaDir() {
    return qEnvironmentVariable("KESTRAVA_TEST_CA_DIR");
}

std::string InCaDir(const char* name) {
    return QDir(CaDir()).filePath(QString::fromLatin1(name)).toStdString();
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    // The header map ignores letter case and may hold a name several times; one of the values is
    // returned then. An absent header and an empty one both give an empty string.
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool TestHttpServer::HaveTestCa() {
    // QDir takes an empty path as the current directory, so without the first check a ca.pem lying
    // there would count.
    return !CaDir().isEmpty() && QDir(CaDir()).exists(QStringLiteral("ca.pem"));
}

QString TestHttpServer::CaFile() {
    return QDir(CaDir()).filePath(QStringLiteral("ca.pem"));
}

TestHttpServer::TestHttpServer(Tls tls) : tls_(tls != Tls::Off) {
    if (tls == Tls::Off) {
        server_ = std::make_unique<httplib::Server>();
    } else {
        const char* stem = tls == Tls::On ? "server" : "other-host";
        const std::string cert = InCaDir(stem) + ".pem";
        const std::string key = InCaDir(stem) + ".key";
        server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    }
    if (!server_->is_valid()) {
        throw std::runtime_error("test server: certificate or key not usable");
    }
    // Recorded before the answer goes out, so a test sees every request its
    // call made once the call returns.
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r{req.method, req.target, req.path, req.headers, req.body};
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(r));
    });
    // Binding comes before the thread starts, so the port is known early and a failure can throw
    // while there is no thread to join.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server: no port to listen on");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a loop that runs.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestHttpServer::~TestHttpServer() {
    server_->stop();
    thread_.join();
}

QString TestHttpServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void TestHttpServer::clearRequests() {
    std::lock_guard guard(lock_);
    requests_.clear();
}

}  // namespace kestrava::net::testing
