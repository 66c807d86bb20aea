// The slapd of scripts/services.d/60-slapd for the directory tests, and a
// scope that points libldap's process-wide configuration at it.
//
// Threading: test threads only, one at a time.
#pragma once

#define LDAP_DEPRECATED 0
#include <gtest/gtest.h>
#include <ldap.h>

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrava::directory::testing {

struct DirectoryServer {
    QString uri;       // ldap:// with StartTLS
    QString ldapsUri;  // TLS from the first byte
    QString plainUri;  // a second server without TLS
    QString ca;
    QString base;
    QString bindDn;
    QString password;

    static std::optional<DirectoryServer> FromEnvironment() {
        DirectoryServer s{qEnvironmentVariable("KESTRAVA_LDAP_URI"),
                          qEnvironmentVariable("KESTRAVA_LDAPS_URI"),
                          qEnvironmentVariable("KESTRAVA_LDAP_PLAIN_URI"),
                          qEnvironmentVariable("KESTRAVA_LDAP_CA"),
                          qEnvironmentVariable("KESTRAVA_LDAP_BASE"),
                          qEnvironmentVariable("KESTRAVA_LDAP_BIND_DN"),
                          qEnvironmentVariable("KESTRAVA_LDAP_PASSWORD")};
        if (s.uri.isEmpty() || s.ca.isEmpty()) {
            return std::nullopt;
        }
        return s;
    }
};

// Sets libldap's default URI and CA file, as ldap.conf's URI and TLS_CACERT
// would; the previous defaults come back at the end of the scope.
class ScopedLdapDefaults {
  public:
    ScopedLdapDefaults(const QString& uri, const QString& caFile) {
        char* text = nullptr;
        ldap_get_option(nullptr, LDAP_OPT_URI, &text);
        uri_ = QByteArray(text != nullptr ? text : "");
        ldap_memfree(text);
        text = nullptr;
        ldap_get_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, &text);
        ca_ = QByteArray(text != nullptr ? text : "");
        ldap_memfree(text);
        Set(uri.toUtf8(), caFile.toUtf8());
    }
    ~ScopedLdapDefaults() { Set(uri_, ca_); }
    ScopedLdapDefaults(const ScopedLdapDefaults&) = delete;
    ScopedLdapDefaults& operator=(const ScopedLdapDefaults&) = delete;

  private:
    static void Set(const QByteArray& uri, const QByteArray& ca) {
        ldap_set_option(nullptr, LDAP_OPT_URI, uri.isEmpty() ? nullptr : uri.constData());
        ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, ca.isEmpty() ? nullptr : ca.constData());
    }

    QByteArray uri_;
    QByteArray ca_;
};

// What libldap reports when nothing names a server.
inline const QString kNoConfiguredServer = QStringLiteral("ldap://localhost:389/??base");

inline constexpr const char* kNoDirectoryServer =
    "KESTRAVA_LDAP_URI not set (see scripts/services.d/60-slapd)";

}  // namespace kestrava::directory::testing

// Declares `var` with the test server, or skips (fails when servers are
// required) when it is not running.
#define KESTRAVA_DIRECTORY_OR_SKIP(var)                                                    \
    auto var##Maybe = ::kestrava::directory::testing::DirectoryServer::FromEnvironment(); \
    if (!var##Maybe) {                                                                     \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))                         \
            FAIL() << ::kestrava::directory::testing::kNoDirectoryServer;                  \
        GTEST_SKIP() << ::kestrava::directory::testing::kNoDirectoryServer;                \
    }                                                                                      \
    const ::kestrava::directory::testing::DirectoryServer var = *var##Maybe
