// TSlemmaRestDM's login and source list against an HTTPS mock: the consent
// in a fake browser that follows the redirect, the token request with the
// code it brought back, and the list request and its answers.
#include "services/slemma/slemma_rest_dm.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "platform/net/testing/fake_browser.h"
#include "platform/net/testing/test_http_server.h"

namespace kestrava {
namespace {

using net::testing::FakeBrowser;
using net::testing::TestHttpServer;

// Gives each test a client of its own aimed at a local HTTPS server, so no test uses
// SlemmaModule() or leaves fields or credentials behind for the next.
class SlemmaRestDMTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        server_ = std::make_unique<TestHttpServer>();
        dm_.BaseAddress = server_->baseUrl();
        dm_.Http().setCaFile(TestHttpServer::CaFile());
        dm_.App_ID = QStringLiteral("12345");
        dm_.Client_Secret = QStringLiteral("app-key");
        // Ten seconds in place of the default five minutes, so a redirect that never arrives ends
        // the test soon.
        dm_.LoginTimeoutMs = 10000;
    }

    TSlemmaRestDM dm_;
    std::unique_ptr<TestHttpServer> server_;
};

TEST_F(SlemmaRestDMTest, LoginRunsThroughTheBrowsersRedirect) {
    // Plays the consent page: it returns the browser to the address the client asked for, echoing
    // `state`. The code travels as "c%2B1" because a bare "+" can be read as a space; the client
    // has to decode it to "c+1".
    server_->routes().Get("/OAuth", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect(req.get_param_value("redirect_uri") +
                         "/?code=c%2B1&state=" + req.get_param_value("state"));
    });
    std::string token = R"({"Token":"perm-1"})";
    // The handler reads `token` by reference, so the loop below changes the answer without a new
    // route.
    server_->routes().Post("/OAuth", [&token](const httplib::Request&, httplib::Response& res) {
        res.set_content(token, "application/json");
    });
    FakeBrowser browser(TestHttpServer::CaFile());
    EXPECT_EQ(dm_.GetAccessToken(), QStringLiteral("perm-1"));

    ASSERT_EQ(browser.Opened().size(), 1);
    const QUrlQuery consent(QUrl(browser.Opened()[0]).query());
    EXPECT_EQ(consent.queryItemValue("type"), "token");
    EXPECT_EQ(consent.queryItemValue("appkey"), "12345");
    EXPECT_EQ(consent.queryItemValue("scope"), "datasets");
    // The port comes after the configured RedirectAddress, which has none, so the check stops at
    // the colon.
    EXPECT_TRUE(consent.queryItemValue("redirect_uri", QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("http://127.0.0.1:")));
    const auto sent = server_->requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].target, "/OAuth?token=1");
    EXPECT_EQ(sent[1].header("appid"), "12345");
    // Compared byte for byte: "app_id" goes out as a bare number, although App_ID is text.
    EXPECT_EQ(sent[1].body,
              "{\r\n  \"app_id\": 12345,\r\n  \"client_secret\": \"app-key\",\r\n"
              "  \"code\": \"c+1\"\r\n}");

    // An answer without a token, or none at all, gives no token.
    for (const char* answer : {R"({"Error":"no"})", "  ", "[1]"}) {
        // Every pass runs a whole login; the answers are an object without "Token", blanks, and an
        // array.
        token = answer;
        EXPECT_EQ(dm_.GetAccessToken(), QString()) << answer;
    }
}

TEST_F(SlemmaRestDMTest, ListsTheAccountsSourcesAsNameAndKey) {
    // The numeric key 7 has to come out as text, and the extra member is ignored.
    std::string answer = R"([{"Key":"k-1","Name":"Sales","Extra":1},{"Key":7,"Name":"Stock"}])";
    server_->routes().Post("/api", [&answer](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "application/json");
    });
    EXPECT_EQ(dm_.GetListOfObjects(), (QStringList{"Sales=k-1", "Stock=7"}));
    const auto sent = server_->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/api?s=ObjectService&m=getObjects");
    EXPECT_EQ(sent[0].body,
              "[{\r\n  \"Objtype\": 1,\r\n  \"PermissionType\": 3,\r\n  \"ShowFolders\": true,\r\n"
              "  \"SortDirection\": 1,\r\n  \"SortField\": 1\r\n}]");
    // An empty body, an object in place of the array and text that is not JSON give an empty list,
    // not an exception.
    for (const char* other : {"", R"({"Key":"k"})", "not json"}) {
        answer = other;
        EXPECT_TRUE(dm_.GetListOfObjects().isEmpty()) << other;
    }
}

TEST_F(SlemmaRestDMTest, TheSchemaKeyFollowsTheFirstEqualsSign) {
    std::vector<std::string> bodies;
    server_->routes().Post("/api", [&bodies](const httplib::Request& req, httplib::Response& res) {
        bodies.push_back(req.body);
        res.set_content("{}", "application/json");
    });
    // Longer than the 2,000 characters SchemaKey keeps, so the last 100 are cut.
    const QString longKey(2100, u'k');
    for (const QString& source :
         {QStringLiteral("Sales"), QStringLiteral("Sales=a=b"), QStringLiteral("Big=") + longKey}) {
        dm_.GetSchemaInfo(source);
        EXPECT_TRUE(dm_.Fields.empty());
    }
    // Without "=" the key is empty and the request carries an empty array; "Sales=a=b" splits at
    // its first "=" and sends "a=b".
    EXPECT_EQ(bodies, (std::vector<std::string>{"[]", R"(["a=b"])",
                                                "[\"" + std::string(2000, 'k') + "\"]"}));
}

}  // namespace
}  // namespace kestrava
