// TGoogleDM against an HTTPS mock of the service: the consent through a
// fake browser and the code exchange, the refresh before each request, the
// spreadsheet list of an Atom feed, and the worksheet download with its
// fallback to the older address.
#include "services/google/google_dm.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>
#include <atomic>

#include "platform/net/net_error.h"
#include "platform/net/testing/fake_browser.h"
#include "platform/net/testing/test_http_server.h"

namespace kestrava {
namespace {

using net::testing::FakeBrowser;
using net::testing::TestHttpServer;

// Each test gets its own client and its own HTTPS mock. SetUp points the four service addresses at
// the mock, while RedirectAddress keeps its loopback default. The token route is shared; a test
// registers the other routes it needs itself.
class GoogleDMTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        server_ = std::make_unique<TestHttpServer>();
        const QString base = server_->baseUrl();
        dm_.AuthorizationAddress = base + QStringLiteral("/o/oauth2/auth");
        dm_.TokenAddress = base + QStringLiteral("/oauth2/v3/token");
        dm_.FeedsAddress = base;
        dm_.DocumentsAddress = base;
        // Ten seconds instead of the default five minutes, so a consent that never comes back ends
        // the test soon.
        dm_.LoginTimeoutMs = 10000;
        // The client checks the mock's certificate against this CA file; the HTTPS calls depend on
        // it.
        dm_.Http().setCaFile(TestHttpServer::CaFile());
        dm_.SetClient_ID(QStringLiteral("client-1"));
        dm_.SetClient_Secret(QStringLiteral("secret-1"));
        // One route serves both grants, as the real token address does; the form field grant_type
        // tells the code exchange from the refresh.
        server_->routes().Post(
            "/oauth2/v3/token", [this](const httplib::Request& req, httplib::Response& res) {
                if (req.get_param_value("grant_type") == "authorization_code") {
                    // The comparison is with the decoded code. A code still escaped as "g%2Fcode"
                    // would get the error answer, which holds no refresh token, and GrantAccess
                    // would return false.
                    res.set_content(req.get_param_value("code") == "g/code"
                                        ? R"({"access_token":"a0","refresh_token":"r-new"})"
                                        : R"({"error":"invalid_grant"})",
                                    "application/json");
                    return;
                }
                // The counter rises before it is used, so the first refresh yields "a1" and the
                // second "a2". Numbered tokens let a test tell which refresh a request relied on.
                res.set_content(R"({"access_token":"a)" + std::to_string(++refreshes_) + R"("})",
                                "application/json");
            });
    }

    // The bearer tokens of the requests other than token requests.
    std::vector<std::string> Bearers() const {
        std::vector<std::string> out;
        // Keeps the order in which the server recorded the requests, so entry 0 belongs to the
        // first request that was not for a token.
        for (const auto& r : server_->requests()) {
            if (r.path != "/oauth2/v3/token") {
                out.push_back(r.header("Authorization"));
            }
        }
        return out;
    }

    TGoogleDM dm_;
    std::unique_ptr<TestHttpServer> server_;
    // Atomic because the token handler increments it on a server thread.
    std::atomic<int> refreshes_{0};
};

// Follows one consent through: the authorization page redirects to the loopback address with a
// code, and a second request exchanges that code for the refresh token.
TEST_F(GoogleDMTest, ConsentKeepsTheRefreshTokenOfTheExchangedCode) {
    // The escaped slash shows that the code is decoded once from the redirect and encoded again
    // for the form; the mock accepts just "g/code".
    std::string answer = "code=g%2Fcode";
    server_->routes().Get("/o/oauth2/auth",
                          [&answer](const httplib::Request& req, httplib::Response& res) {
                              // An OAuth2 server returns the state value unchanged, and so does
                              // the mock. The answer is captured by reference, so assigning it
                              // later changes the reply without a new route.
                              res.set_redirect(req.get_param_value("redirect_uri") + "?" + answer +
                                               "&state=" + req.get_param_value("state"));
                          });
    // Has to exist before GrantAccess runs, since it takes the place of the system browser. It
    // follows the redirect over HTTPS and so needs the test CA as well.
    FakeBrowser browser(TestHttpServer::CaFile());
    ASSERT_TRUE(dm_.GrantAccess());
    EXPECT_EQ(dm_.RefreshToken(), QStringLiteral("r-new"));
    // value(0) yields an empty text when no address was opened, so the checks below fail instead
    // of reading past the end of the list.
    const QUrlQuery consent(QUrl(browser.Opened().value(0)).query());
    EXPECT_EQ(consent.queryItemValue("client_id"), "client-1");
    EXPECT_EQ(consent.queryItemValue("response_type"), "code");
    EXPECT_EQ(consent.queryItemValue("access_type"), "offline");
    EXPECT_EQ(consent.queryItemValue("scope", QUrl::FullyDecoded),
              "https://spreadsheets.google.com/feeds");
    const auto sent = server_->requests();
    // The consent page and the code exchange, with no refresh between them. This is an ASSERT
    // because sent[1] is read next.
    ASSERT_EQ(sent.size(), 2u);
    // The recorded body is still form-encoded; parsing it gives decoded values to compare.
    const httplib::Params form = [&] {
        httplib::Params p;
        httplib::detail::parse_query_text(sent[1].body, p);
        return p;
    }();
    EXPECT_EQ(form.find("code")->second, "g/code");
    EXPECT_EQ(form.find("client_secret")->second, "secret-1");
    // OAuth2 wants the exchange to repeat the redirect address of the consent, so the two requests
    // are compared with each other rather than with a constant.
    EXPECT_EQ(form.find("redirect_uri")->second,
              consent.queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString());

    // A consent the user refuses changes nothing.
    answer = "error=access_denied";
    EXPECT_FALSE(dm_.GrantAccess());
    EXPECT_EQ(dm_.RefreshToken(), QStringLiteral("r-new"));
}

// The first entry has a title with an entity, a content address and two links, of which one
// carries a key; the second has nothing but a title.
TEST_F(GoogleDMTest, ListsSpreadsheetsOfTheFeed) {
    std::string feed =
        R"(<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom">)"
        R"(<entry><title>Budget &amp; Plan</title><content src="https://x/c/1"/>)"
        R"(<link rel="alternate" href="BASE/feeds/worksheets/key=abc123/private/full"/>)"
        R"(<link href="https://other"/></entry>)"
        R"(<entry><title>Bare</title></entry></feed>)";
    // The mock's address is known only at run time, so it replaces the four characters of the
    // placeholder here.
    feed.replace(feed.find("BASE"), 4, server_->baseUrl().toStdString());
    server_->routes().Get("/feeds/spreadsheets/private/full",
                          [&feed](const httplib::Request&, httplib::Response& res) {
                              res.set_content(feed, "application/atom+xml");
                          });
    dm_.SetRefreshToken(QStringLiteral("r-1"));
    StringArray list;
    dm_.GetGoogleSpreadsheetList(list);
    // Two entries give six texts. The missing content and key of "Bare" become empty texts, which
    // keeps each title at a multiple of three.
    EXPECT_EQ(list, (StringArray{"Budget & Plan", "https://x/c/1", "abc123", "Bare", "", ""}));
    const auto sent = server_->requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body.find("refresh_token=r-1"), std::string::npos);
    EXPECT_NE(sent[0].body.find("grant_type=refresh_token"), std::string::npos);
    EXPECT_EQ(Bearers(), std::vector<std::string>{"Bearer a1"});

    feed = R"(<feed xmlns="http://www.w3.org/2005/Atom"></feed>)";
    // The call appends to the list, so without this the six earlier texts would still be there.
    list.clear();
    dm_.GetGoogleSpreadsheetList(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(GoogleDMTest, DownloadFallsBackToTheOlderAddressOnce) {
    // The pattern captures the spreadsheet key. The key "gone" gets a 404, which sends the client
    // on to the older address.
    server_->routes().Get(R"(/spreadsheets/d/([^/]+)/export)", [](const httplib::Request& req,
                                                                  httplib::Response& res) {
        if (req.matches[1] == "gone") {
            res.status = 404;
            return;
        }
        // Echoes the gid, so the result "new\t7" proves that worksheet 7 was asked for.
        res.set_content("new\t" + req.get_param_value("gid"), "text/tab-separated-values");
    });
    std::string old = "old\tsheet";
    server_->routes().Get("/feeds/download/spreadsheets/Export", [&old](const httplib::Request& req,
                                                                        httplib::Response& res) {
        // An emptied text makes the older address fail too, so the last download has no source
        // left.
        if (old.empty()) {
            res.status = 500;
            return;
        }
        res.set_content(old + "\t" + req.get_param_value("key"), "text/plain");
    });
    EXPECT_EQ(dm_.GetGoogleWorksheetData(QStringLiteral("k1"), 7), QStringLiteral("new\t7"));
    EXPECT_EQ(dm_.GetGoogleWorksheetData(QStringLiteral("gone"), 0),
              QStringLiteral("old\tsheet\tgone"));
    const auto sent = server_->requests();
    EXPECT_EQ(sent.back().target,
              "/feeds/download/spreadsheets/Export?key=gone&gid=0&exportFormat=tsv");
    old.clear();
    EXPECT_THROW(dm_.GetGoogleWorksheetData(QStringLiteral("gone"), 0), net::HttpError);
    // Every download took a fresh token.
    EXPECT_EQ(Bearers(), (std::vector<std::string>{"Bearer a1", "Bearer a2", "Bearer a3",
                                                   "Bearer a4", "Bearer a5"}));
}

}  // namespace
}  // namespace kestrava
