// BrowserLogin with a fake browser that follows the service's redirect back
// to the loopback listener: the code, the state check, refused redirect
// addresses, a redirect without code, and the time-out.
#include "platform/net/browser_login.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "platform/net/testing/fake_browser.h"
#include "platform/net/testing/test_http_server.h"

namespace kestrava::net {
namespace {

using testing::FakeBrowser;
using testing::TestHttpServer;

// An authorisation page that sends the browser back to redirect_uri with
// the given answer and the request's state ("forged" replaces it).
void AddConsentPage(TestHttpServer& server, std::string answer) {
    server.routes().Get("/auth", [answer](const httplib::Request& req, httplib::Response& res) {
        std::string state = req.get_param_value("state");
        if (req.get_param_value("forge") == "1") {
            // A first redirect with a wrong state, which the login refuses.
            HttpClient other;
            try {
                other.get(QString::fromStdString(req.get_param_value("redirect_uri") +
                                                 "/?code=evil&state=0"));
            } catch (const HttpError&) {
            }
        }
        res.set_redirect(req.get_param_value("redirect_uri") + "/?" + answer + "&state=" + state);
    });
}

TEST(BrowserLogin, FollowsTheRedirectAndChecksTheState) {
    TestHttpServer server(TestHttpServer::Tls::Off);
    AddConsentPage(server, "code=4%2F0Ab%20c");
    FakeBrowser browser;
    for (const char* forge : {"0", "1"}) {
        BrowserLogin login;
        EXPECT_TRUE(login.RedirectUri().startsWith(QStringLiteral("http://127.0.0.1:")));
        const QString address = server.baseUrl() + QStringLiteral("/auth?forge=") +
                                QLatin1String(forge) + QStringLiteral("&redirect_uri=") +
                                login.RedirectUri();
        EXPECT_EQ(login.WaitForCode(address, 10000), QStringLiteral("4/0Ab c")) << forge;
        EXPECT_TRUE(login.Error().isEmpty());
    }
    const QStringList opened = browser.Opened();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].contains(QStringLiteral("&state=")));
    // A state is drawn per login.
    EXPECT_NE(QUrlQuery(QUrl(opened[0])).queryItemValue("state"),
              QUrlQuery(QUrl(opened[1])).queryItemValue("state"));
}

TEST(BrowserLogin, ARefusedConsentEndsWithTheServicesError) {
    TestHttpServer server(TestHttpServer::Tls::Off);
    AddConsentPage(server, "error=access_denied");
    FakeBrowser browser;
    BrowserLogin login(QStringLiteral("http://localhost/back"));
    EXPECT_TRUE(login.RedirectUri().endsWith(QStringLiteral("/back")));
    EXPECT_EQ(login.WaitForCode(server.baseUrl() + QStringLiteral("/auth?redirect_uri=") +
                                    login.RedirectUri(),
                                10000),
              QString());
    EXPECT_EQ(login.Error(), QStringLiteral("The login was refused: access_denied"));
}

TEST(BrowserLogin, RefusesForeignRedirectAddressesAndTimesOut) {
    for (const char* bad : {"https://127.0.0.1", "http://example.com", "http://127.0.0.1/?x=1",
                            "ftp://localhost"}) {
        EXPECT_THROW(BrowserLogin{QString::fromLatin1(bad)}, NetError) << bad;
    }
    // Nobody comes back.
    BrowserLogin::SetOpener([](const QUrl&) { return true; });
    BrowserLogin login;
    EXPECT_EQ(login.WaitForCode(QStringLiteral("https://127.0.0.1:1/auth"), 300), QString());
    EXPECT_EQ(login.Error(), QStringLiteral("The login timed out before the browser came back"));
    BrowserLogin::SetOpener([](const QUrl&) { return false; });
    EXPECT_EQ(login.WaitForCode(QStringLiteral("https://127.0.0.1:1/auth"), 300), QString());
    EXPECT_EQ(login.Error(), QStringLiteral("The browser could not be opened for the login"));
    BrowserLogin::SetOpener({});
}

}  // namespace
}  // namespace kestrava::net
