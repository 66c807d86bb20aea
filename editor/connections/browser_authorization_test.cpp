// "Authorize" of the Google and Slemma pages without a browser: a loopback
// HTTP server stands in for the services' consent and token addresses and a
// fake browser follows the consent's redirect back to the sign-in.
#include "editor/connections/browser_authorization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <mutex>
#include <set>

#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/writer_prop_frm.h"
#include "platform/net/browser_login.h"
#include "platform/net/testing/fake_browser.h"
#include "platform/net/testing/test_http_server.h"
#include "services/google/google_dm.h"
#include "services/slemma/slemma_rest_dm.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using net::testing::FakeBrowser;
using net::testing::TestHttpServer;
using testing::PromptKind;
using testing::RecordingPrompter;

constexpr char kNoAuthorization[] = "The sign-in ended without an authorization. Nothing was changed.";

class Authorize : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString base = server_.baseUrl();
        TGoogleDM& google = GoogleModule();
        google.AuthorizationAddress = base + "/o/oauth2/auth";
        google.TokenAddress = base + "/oauth2/v3/token";
        google.LoginTimeoutMs = 20000;
        SlemmaModule().BaseAddress = base;
        SlemmaModule().LoginTimeoutMs = 20000;
        frame_.show();
    }

    void ClickKind(const char* name) {
        frame_.Panel->gbKinds->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    }

    // Answers the consent at `path` by sending the browser back with the
    // query `answer`; a later call changes the answer.
    void Consent(const std::string& path, const std::string& answer) {
        {
            const std::lock_guard lock(consentLock_);
            consentAnswer_ = answer;
        }
        if (!consentPaths_.insert(path).second)
            return;
        server_.routes().Get(path, [this](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard lock(consentLock_);
            res.set_redirect(req.get_param_value("redirect_uri") + "?" + consentAnswer_ +
                             "&state=" + req.get_param_value("state"));
        });
    }

    std::string TokenForm() const {
        for (const auto& r : server_.requests())
            if (r.method == "POST")
                return r.body;
        return {};
    }

    std::mutex consentLock_;
    std::string consentAnswer_;
    std::set<std::string> consentPaths_;
    TestHttpServer server_{TestHttpServer::Tls::Off};
    shell::TdmTools tools_;
    RecordingPrompter prompter_;
    TReaderPropFrm frame_;
};

TEST_F(Authorize, GoogleWritesTheRefreshTokenIntoTheSecurityTokenBox) {
    Consent("/o/oauth2/auth", "code=g%2Fcode");
    server_.routes().Post("/oauth2/v3/token", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("code") == "g/code" &&
                                req.get_param_value("client_secret") == "s3cret"
                            ? R"({"access_token":"a0","refresh_token":"r-new"})"
                            : R"({"error":"invalid_grant"})",
                        "application/json");
    });
    FakeBrowser browser;
    ClickKind("rbGoogleS");
    TReaderPropPanel& panel = *frame_.Panel;
    panel.edGoogleClientId->setText("client-1");
    panel.edGoogleClientSecret->setText("s3cret");
    panel.btnGoogleAuthorize->click();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList{});
    EXPECT_EQ(panel.edSecurityToken->text(), "r-new");
    EXPECT_EQ(panel.Connection().Security_Token, "r-new");
    ASSERT_EQ(browser.Opened().size(), 1);
    EXPECT_TRUE(browser.Opened()[0].contains("client_id=client-1"));
    // The secret goes to the token address only, never into the browser.
    EXPECT_FALSE(browser.Opened()[0].contains("s3cret"));
    EXPECT_NE(TokenForm().find("client_secret=s3cret"), std::string::npos);

    // A refused consent leaves the box and says so.
    Consent("/o/oauth2/auth", "error=access_denied");
    panel.btnGoogleAuthorize->click();
    EXPECT_EQ(panel.edSecurityToken->text(), "r-new");
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList{kNoAuthorization});
}

TEST_F(Authorize, SlemmaWritesThePermanentTokenAndAFailedRequestIsShown) {
    Consent("/OAuth", "code=c%2B1");
    std::atomic<int> status{200};
    server_.routes().Post("/OAuth", [&status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(R"({"Token":"perm-1"})", "application/json");
    });
    FakeBrowser browser;
    ClickKind("rbSlemma");
    TReaderPropPanel& panel = *frame_.Panel;
    panel.edSlemmaAppId->setText("12345");
    panel.edSlemmaClientSecret->setText("app-key");
    panel.btnSlemmaAuthorize->click();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList{});
    EXPECT_EQ(panel.edSlemmaToken->text(), "perm-1");
    EXPECT_EQ(panel.Connection().Security_Token, "perm-1");
    EXPECT_NE(TokenForm().find("\"code\": \"c+1\""), std::string::npos);

    // The token request's error comes back from the worker to the UI.
    status = 500;
    panel.edSlemmaToken->setText("kept");
    panel.btnSlemmaAuthorize->click();
    EXPECT_EQ(panel.edSlemmaToken->text(), "kept");
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);
    EXPECT_FALSE(prompter_.Texts(PromptKind::Error)[0].contains("app-key"));
}

// The target dialog's "Authorize" signs in the same way into its own
// permanent token box.
TEST_F(Authorize, TargetSlemmaWritesThePermanentToken) {
    Consent("/OAuth", "code=c%2B2");
    server_.routes().Post("/OAuth", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"Token":"perm-2"})", "application/json");
    });
    FakeBrowser browser;
    TWriterPropFrm target;
    target.show();
    TWriterPropPanel& panel = *target.Panel;
    panel.gbKinds->findChild<QAbstractButton*>("rbSlemma")->click();
    panel.PC->setCurrentIndex(1);
    ASSERT_TRUE(panel.btnSlemmaAuthorize->isVisible());
    panel.edSlemmaAppId->setText("12345");
    panel.edSlemmaClientSecret->setText("app-key");
    QTest::mouseClick(panel.btnSlemmaAuthorize, Qt::LeftButton);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList{});
    EXPECT_EQ(panel.edSlemmaToken->text(), "perm-2");
    const TWriterConnection c = panel.Connection();
    EXPECT_EQ(c.Security_Token, "perm-2");
    EXPECT_EQ(c.Client_id, "12345");
    EXPECT_NE(TokenForm().find("\"code\": \"c+2\""), std::string::npos);
}

// A browser that never comes back: the dialogs keep painting and answering
// while the sign-in waits, and Cancel ends the wait at once.
TEST_F(Authorize, TheWaitKeepsTheUIAliveAndCancelEndsIt) {
    std::atomic<int> opened{0};
    net::BrowserLogin::SetOpener([&opened](const QUrl&) {
        ++opened;
        return true;
    });
    ClickKind("rbGoogleS");
    TReaderPropPanel& panel = *frame_.Panel;
    panel.edSecurityToken->setText("kept");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QString label;
    const auto answered = testing::AnswerNextModal([&](QWidget* window) {
        auto* progress = qobject_cast<QProgressDialog*>(window);
        ASSERT_NE(progress, nullptr);
        // The UI's timer ticks while the sign-in waits.
        EXPECT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 10; }, 60000))
            << "the UI's timer did not tick ten times within a minute of the wait";
        label = progress->labelText();
        testing::Screenshot(progress, "authorize_wait");
        progress->findChild<QPushButton*>()->click();
    });
    // A wait that ran out instead (after minutes) would say so in an error
    // box; Cancel says nothing.
    panel.btnGoogleAuthorize->click();
    EXPECT_TRUE(*answered);
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(label, "Waiting for the sign-in in the web browser. Complete it there, or cancel.");
    EXPECT_EQ(panel.edSecurityToken->text(), "kept");
    EXPECT_TRUE(prompter_.prompts.empty());
    EXPECT_FALSE(QApplication::activeModalWidget() &&
                 qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()));

    // Esc cancels as well; Slemma waits the same way.
    ClickKind("rbSlemma");
    panel.edSlemmaAppId->setText("12345");
    panel.edSlemmaClientSecret->setText("app-key");
    const auto escaped = testing::AnswerNextModal(
        [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    panel.btnSlemmaAuthorize->click();
    EXPECT_TRUE(*escaped);
    EXPECT_TRUE(panel.edSlemmaToken->text().isEmpty());
    EXPECT_TRUE(prompter_.prompts.empty());
    net::BrowserLogin::SetOpener({});
}

}  // namespace
}  // namespace kestrava::editor
