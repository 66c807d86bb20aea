// TLS against the test servers, which run with certificates of their own
// throw-away CAs: a given CA is verified, and a required TLS connection that
// cannot be verified fails rather than going on in plain text.
#include <gtest/gtest.h>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"

namespace kestrava::db {
namespace {

using testing::Backend;
using testing::env;

struct TlsCase {
    Backend backend;
    const char* ownCa;    // variable naming the CA that signed the server
    const char* otherCa;  // a CA that did not
    QString caOption;
    QString modeOption;
    QString requireMode;
    QString tlsQuery;  // one row; its last column is "True" or a TLS version when encrypted
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << testing::backendName(c.backend);
}

class TlsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(TlsTest, VerifiesTheServerWithTheGivenCa) {
    const TlsCase& k = GetParam();
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, k.backend);
    if (env(k.ownCa).isEmpty() || env(k.otherCa).isEmpty()) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
            FAIL() << testing::kNoServer;
        GTEST_SKIP() << testing::kNoServer;
    }
    settings.specificOptions.set(k.modeOption, k.requireMode);
    settings.specificOptions.set(k.caOption, env(k.ownCa));
    {
        auto session = Session::open(settings);
        auto st = session->prepare(k.tlsQuery, Markers::None);
        auto c = st->open();
        ASSERT_TRUE(c->next());
        const QString answer = c->text(int(c->columns().size()) - 1);
        EXPECT_TRUE(answer == QLatin1String("True") || answer.startsWith(QLatin1String("TLS")))
            << answer.toStdString();
    }
    settings.specificOptions.set(k.caOption, env(k.otherCa));
    try {
        Session::open(settings);
        ADD_FAILURE() << "connected although the certificate does not verify";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("certificate"), Qt::CaseInsensitive) ||
                    e.message().contains(QLatin1String("TLS"), Qt::CaseInsensitive) ||
                    e.message().contains(QLatin1String("SSL"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsTest,
    ::testing::Values(
        TlsCase{Backend::PostgreSql, "KESTRAVA_PG_SSL_CA", "KESTRAVA_MARIADB_SSL_CA",
                QStringLiteral("PostgreSQL.SSLCACert"), QStringLiteral("PostgreSQL.SSLMode"),
                QStringLiteral("smRequire"),
                QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()")},
        TlsCase{Backend::MariaDb, "KESTRAVA_MARIADB_SSL_CA", "KESTRAVA_PG_SSL_CA",
                QStringLiteral("MySQL.SSLCACert"), QStringLiteral("MySQL.Protocol"),
                QStringLiteral("mpSSL"), QStringLiteral("show session status like 'Ssl_version'")}),
    [](const auto& info) { return testing::backendName(info.param.backend); });

}  // namespace
}  // namespace kestrava::db
