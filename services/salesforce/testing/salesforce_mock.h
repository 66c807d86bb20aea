// SalesforceMock: the in-process HTTPS peer of the Salesforce tests. It
// answers the OAuth password grant for the credentials below (a new token
// per request: "tok1", "tok2", ...) with its own address as the instance;
// tests add the routes of the calls they make.
//
// Threading: as TestHttpServer.
#pragma once

#include <QString>
#include <atomic>

#include "platform/net/testing/test_http_server.h"
#include "services/salesforce/salesforce_api.h"

namespace kestrava::testing {

class SalesforceMock {
  public:
    static constexpr const char* kClientId = "client-id";
    static constexpr const char* kClientSecret = "client&secret";
    static constexpr const char* kUser = "ann@example.com";
    static constexpr const char* kPassword = "pa ss+word";
    static constexpr const char* kSecurityToken = "TOKEN=1";

    SalesforceMock();

    net::testing::TestHttpServer& server() { return server_; }
    httplib::Server& routes() { return server_.routes(); }
    QString baseUrl() const { return server_.baseUrl(); }
    int tokensIssued() const { return tokens_; }
    // The requests other than the token requests.
    std::vector<net::testing::RecordedRequest> calls() const;

    // Points `api` at this peer with the credentials above.
    void Configure(TSalesForceAPI& api) const;

  private:
    net::testing::TestHttpServer server_;
    std::atomic<int> tokens_{0};
};

}  // namespace kestrava::testing
