/*
 * Stands in for the login side of the service in tests. The constructor installs the token route,
 * Configure() gives a client the credentials that route accepts, and calls() reads back what the
 * client sent besides its logins. The handler captures `this`, so the mock must stay at the same
 * address while its server runs.
 */
#include "services/salesforce/testing/salesforce_mock.h"

#include <QUrl>

namespace kestrava::testing {

namespace {

std::string Encoded(const QString& s) {
    return QUrl::toPercentEncoding(s).toStdString();
}

}  // namespace

SalesforceMock::SalesforceMock() {
    server_.routes().Post(
        "/services/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
            // Appended rather than added: GCC 12 warns falsely (array-bounds) on
            // the moved temporary of operator+ here.
            std::string password = kPassword;
            // The expected text is "pa ss+wordTOKEN=1"; its blank, plus and equals sign match only
            // if the client form-encodes the value correctly.
            password += kSecurityToken;
            const bool ok = req.get_param_value("client_id") == kClientId &&
                            req.get_param_value("client_secret") == kClientSecret &&
                            req.get_param_value("grant_type") == "password" &&
                            req.get_param_value("username") == kUser &&
                            req.get_param_value("password") == password;
            if (!ok) {
                res.status = 400;
                res.set_content(
                    R"({"error":"invalid_grant","error_description":"authentication failure"})",
                    "application/json");
                return;
            }
            // Refused logins have returned by now, so they use up no number and the first granted
            // token is "tok1".
            const int n = ++tokens_;
            res.set_content("access_token=tok" + std::to_string(n) + "&instance_url=" +
                                Encoded(server_.baseUrl()) + "&token_type=Bearer&signature=x%3D",
                            "application/x-www-form-urlencoded");
        });
}

std::vector<net::testing::RecordedRequest> SalesforceMock::calls() const {
    std::vector<net::testing::RecordedRequest> out;
    for (auto& r : server_.requests()) {
        if (r.path != "/services/oauth2/token") {
            out.push_back(r);
        }
    }
    return out;
}

void SalesforceMock::Configure(TSalesForceAPI& api) const {
    api.Environment = server_.baseUrl();
    api.Client_id = QString::fromLatin1(kClientId);
    api.Client_Secret = QString::fromLatin1(kClientSecret);
    api.Username = QString::fromLatin1(kUser);
    api.Password = QString::fromLatin1(kPassword);
    api.Security_Token = QString::fromLatin1(kSecurityToken);
    api.Http().setCaFile(net::testing::TestHttpServer::CaFile());
}

}  // namespace kestrava::testing
