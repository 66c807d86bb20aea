// The slapd of scripts/services.d/60-slapd for the directory tests, a scope
// that points libldap's process-wide configuration at it, and a scratch
// subtree a test may write in.
//
// Threading: test threads only, one at a time.
#pragma once

#define LDAP_DEPRECATED 0
#include <gtest/gtest.h>
#include <ldap.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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
        ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE,
                        ca.isEmpty() ? nullptr : ca.constData());
    }

    QByteArray uri_;
    QByteArray ca_;
};

// A subtree of the scratch naming context that is one test's alone,
// "ou=" + name + "-" + the process id under KESTRAVA_LDAP_SCRATCH: made at
// the start (after removing what an earlier run left) and removed with all
// it holds at the end. It writes as the service account, over StartTLS.
class ScratchSubtree {
  public:
    using Attributes = std::vector<std::pair<const char*, std::vector<QByteArray>>>;

    ScratchSubtree(const DirectoryServer& server, const QString& name)
        : name_(QStringLiteral("%1-%2").arg(name).arg(getpid())),
          dn_(QStringLiteral("ou=%1,%2")
                  .arg(name_, qEnvironmentVariable("KESTRAVA_LDAP_SCRATCH"))) {
        if (ldap_initialize(&ld_, server.uri.toUtf8().constData()) != LDAP_SUCCESS) {
            ld_ = nullptr;
            ADD_FAILURE() << "cannot reach " << server.uri.toStdString();
            return;
        }
        const int version = LDAP_VERSION3;
        const int demand = LDAP_OPT_X_TLS_DEMAND;
        const int client = 0;
        const QByteArray ca = server.ca.toUtf8();
        ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version);
        ldap_set_option(ld_, LDAP_OPT_X_TLS_CACERTFILE, ca.constData());
        ldap_set_option(ld_, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        ldap_set_option(ld_, LDAP_OPT_X_TLS_NEWCTX, &client);
        QByteArray password = server.password.toUtf8();
        berval credentials{ber_len_t(password.size()), password.data()};
        int rc = ldap_start_tls_s(ld_, nullptr, nullptr);
        if (rc == LDAP_SUCCESS) {
            rc = ldap_sasl_bind_s(ld_, server.bindDn.toUtf8().constData(), LDAP_SASL_SIMPLE,
                                  &credentials, nullptr, nullptr, nullptr);
        }
        if (rc != LDAP_SUCCESS) {
            ADD_FAILURE() << "cannot log on: " << ldap_err2string(rc);
            return;
        }
        Remove();
        ok_ = Add(QString(),
                  {{"objectClass", {"top", "organizationalUnit"}}, {"ou", {name_.toUtf8()}}});
    }
    ~ScratchSubtree() {
        if (ld_ != nullptr) {
            Remove();
            ldap_unbind_ext_s(ld_, nullptr, nullptr);
        }
    }
    ScratchSubtree(const ScratchSubtree&) = delete;
    ScratchSubtree& operator=(const ScratchSubtree&) = delete;

    bool ok() const { return ok_; }
    // name + "-" + the process id, a tag no other test process uses.
    const QString& Name() const { return name_; }
    const QString& Dn() const { return dn_; }

    // Adds rdn + "," + Dn() (Dn() itself for an empty rdn).
    bool Add(const QString& rdn, const Attributes& attributes) {
        std::vector<std::vector<berval>> values(attributes.size());
        std::vector<std::vector<berval*>> pointers(attributes.size());
        std::vector<LDAPMod> mods(attributes.size());
        std::vector<LDAPMod*> list;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            for (const QByteArray& v : attributes[i].second) {
                values[i].push_back(berval{ber_len_t(v.size()), const_cast<char*>(v.constData())});
            }
            for (berval& b : values[i]) {
                pointers[i].push_back(&b);
            }
            pointers[i].push_back(nullptr);
            mods[i].mod_op = LDAP_MOD_ADD | LDAP_MOD_BVALUES;
            mods[i].mod_type = const_cast<char*>(attributes[i].first);
            mods[i].mod_bvalues = pointers[i].data();
            list.push_back(&mods[i]);
        }
        list.push_back(nullptr);
        const QString dn = rdn.isEmpty() ? dn_ : rdn + QStringLiteral(",") + dn_;
        const int rc = ldap_add_ext_s(ld_, dn.toUtf8().constData(), list.data(), nullptr, nullptr);
        EXPECT_EQ(rc, LDAP_SUCCESS) << dn.toStdString() << ": " << ldap_err2string(rc);
        return rc == LDAP_SUCCESS;
    }

  private:
    void Remove() {
        char* none[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
        LDAPMessage* result = nullptr;
        ldap_search_ext_s(ld_, dn_.toUtf8().constData(), LDAP_SCOPE_SUBTREE, "(objectClass=*)",
                          none, 0, nullptr, nullptr, nullptr, LDAP_NO_LIMIT, &result);
        std::vector<QByteArray> dns;
        for (LDAPMessage* e = ldap_first_entry(ld_, result); e != nullptr;
             e = ldap_next_entry(ld_, e)) {
            char* dn = ldap_get_dn(ld_, e);
            dns.emplace_back(dn);
            ldap_memfree(dn);
        }
        ldap_msgfree(result);
        // A child's DN is longer than its parent's: children go first.
        std::sort(dns.begin(), dns.end(),
                  [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
        for (const QByteArray& dn : dns) {
            ldap_delete_ext_s(ld_, dn.constData(), nullptr, nullptr);
        }
    }

    QString name_;
    QString dn_;
    LDAP* ld_ = nullptr;
    bool ok_ = false;
};

// What libldap reports when nothing names a server.
inline const QString kNoConfiguredServer = QStringLiteral("ldap://localhost:389/??base");

inline constexpr const char* kNoDirectoryServer =
    "KESTRAVA_LDAP_URI not set (see scripts/services.d/60-slapd)";

}  // namespace kestrava::directory::testing

// Declares `var` with the test server, or skips (fails when servers are
// required) when it is not running.
#define KESTRAVA_DIRECTORY_OR_SKIP(var)                                                   \
    auto var##Maybe = ::kestrava::directory::testing::DirectoryServer::FromEnvironment(); \
    if (!var##Maybe) {                                                                    \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))                        \
            FAIL() << ::kestrava::directory::testing::kNoDirectoryServer;                 \
        GTEST_SKIP() << ::kestrava::directory::testing::kNoDirectoryServer;               \
    }                                                                                     \
    const ::kestrava::directory::testing::DirectoryServer var = *var##Maybe
