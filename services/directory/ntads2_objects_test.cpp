/*
 * Checks against a live directory that TNTADS2 opens objects as the kind asked for and translates
 * names between DN, principal name and DOMAIN\name, and without a directory that DN values are
 * escaped. The cases mostly sit in tables, run in a loop that names the failing row. In the
 * directory tests one TNTADS2 serves a whole loop, so each call also has to replace the error
 * state that the one before it left. The name test first adds its own entries to a scratch
 * subtree, with names chosen to be awkward in DNs and search filters.
 */
#include <gtest/gtest.h>

#include "services/directory/ntads2.h"
#include "services/directory/testing/directory_server.h"

namespace kestrava {
namespace {

using directory::testing::ScopedLdapDefaults;
using directory::testing::ScratchSubtree;

// The code under test keeps its constant in an unnamed namespace, so this copy has to be changed
// along with it.
constexpr int kNoInterface = int(0x80004002);

TEST(TNTADS2ObjectsTest, OpenObjectAndItsTypedForms) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    const QString staff = "ou=Staff," + server.base;
    const QString alice = "cn=Alice Adams," + staff;

    // With the provider in any case, or without it.
    for (const QString& path : {"LDAP://" + alice, "ldap://" + alice, alice}) {
        SCOPED_TRACE(path.toStdString());
        const auto object = ads.OpenIADS(path);
        ASSERT_TRUE(object) << ads.LasterrorS().toStdString();
        // Whatever form the path had, Dn comes back without the provider and ADsPath with it in
        // upper case.
        EXPECT_EQ(object->Dn, alice);
        EXPECT_EQ(object->ADsPath, "LDAP://" + alice);
        EXPECT_EQ(object->Class(), QStringLiteral("user"));
        EXPECT_EQ(object->Get("SAMACCOUNTNAME"), QStringList{"aadams"});
        EXPECT_EQ(object->Get("memberOf"), (QStringList{"cn=Sales,ou=Groups," + server.base,
                                                        "cn=Support,ou=Groups," + server.base}));
        // Values read as a search gives them, the server's own attributes too.
        EXPECT_EQ(object->Get("pwdLastSet"), QStringList{"2021-01-01 00:00:00.000"});
        EXPECT_EQ(object->Get("entryUUID").size(), 1);
        // An attribute the object lacks gives an empty list, not an error.
        EXPECT_TRUE(object->Get("title2").isEmpty());
    }

    // The kind restricts only for User and Group, so alice opens as a Container too, and SRV-DB as
    // a User because a computer is also of class user. A missing object is reported as such before
    // its class is looked at.
    const struct {
        QString path;
        tADsInterface kind;
        int error;  // 0: it opens
        QString text;
    } cases[] = {
        {alice, tADsInterface::User, 0, ""},
        {"cn=SRV-DB,ou=Servers," + server.base, tADsInterface::User, 0, ""},  // a computer
        {"cn=Sales,ou=Groups," + server.base, tADsInterface::Group, 0, ""},
        {staff, tADsInterface::Container, 0, ""},
        {alice, tADsInterface::Container, 0, ""},
        {"cn=Sales,ou=Groups," + server.base, tADsInterface::User, kNoInterface,
         "cn=Sales,ou=Groups," + server.base + " is no user"},
        {alice, tADsInterface::Group, kNoInterface, alice + " is no group"},
        {"cn=Nobody Here," + staff, tADsInterface::Object, LDAP_NO_SUCH_OBJECT, "No such object"},
        {"cn=Nobody Here," + staff, tADsInterface::Group, LDAP_NO_SUCH_OBJECT, "No such object"},
        {"not a DN", tADsInterface::Object, LDAP_INVALID_DN_SYNTAX, "Invalid DN syntax"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " as " + std::to_string(int(c.kind)));
        const auto object = ads.OpenObject("LDAP://" + c.path, c.kind);
        EXPECT_EQ(object != nullptr, c.error == 0);
        EXPECT_EQ(ads.Lasterror(), c.error);
        if (c.error == 0) {
            EXPECT_EQ(ads.LasterrorS(), QString());
        } else {
            // Only the start is compared, which leaves room for further text after it.
            EXPECT_TRUE(ads.LasterrorS().startsWith(c.text)) << ads.LasterrorS().toStdString();
        }
    }
    const auto sales = ads.OpenGroup("LDAP://cn=Sales,ou=Groups," + server.base);
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->Get("member"), (QStringList{alice, "cn=Bob Brown," + staff}));

    // With Logon on the object is opened with its credentials.
    TNTADS2 logon;
    // A wrong password does not give null as a missing object does; it throws, because the
    // connection itself fails.
    logon.Logon() = tLogon{server.bindDn, "wrong", true};
    EXPECT_THROW(logon.OpenIADS(alice), DirectoryError);
    // Close comes before the new password so that the next open logs on again. User and switch
    // keep their values, as only Password is assigned.
    logon.Close();
    logon.Logon().Password = server.password;
    EXPECT_TRUE(logon.OpenUser(alice));
}

TEST(TNTADS2ObjectsTest, NameTranslateBetweenDNsPrincipalNamesAndDomainNames) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    ScratchSubtree scratch(server, "Names");
    ASSERT_TRUE(scratch.ok());
    // A comma in the name, filter characters in the account and principal;
    // the accounts carry the subtree's name, as other test processes search
    // the same naming context.
    const QString tag = scratch.Name();
    // Parentheses, star and backslash are syntax in a search filter, so these names are found only
    // if NameTranslate escapes them.
    const QString sam = "sam(ops)*" + tag;
    const QString upn = "sam*\\ops" + tag + "@scratch.test";
    const QString lee = "cn=" + EscapeDnValue("Lee, Sam (ops)") + "," + scratch.Dn();
    ASSERT_TRUE(scratch.Add("cn=" + EscapeDnValue("Lee, Sam (ops)"),
                            {{"objectClass", {"top", "user"}},
                             {"cn", {"Lee, Sam (ops)"}},
                             {"sAMAccountName", {sam.toUtf8()}},
                             {"userPrincipalName", {upn.toUtf8()}}}));
    // Both twins get one account name, so the search for it has two matches; mid(3) cuts off cn=
    // and leaves Twin A.
    for (const char* twin : {"cn=Twin A", "cn=Twin B"}) {
        ASSERT_TRUE(scratch.Add(twin, {{"objectClass", {"top", "user"}},
                                       {"cn", {QByteArray(twin).mid(3)}},
                                       {"sAMAccountName", {("twin" + tag).toUtf8()}}}));
    }
    TNTADS2 ads;
    // The logon is needed for CreateGroup below, as the directory refuses changes from an
    // anonymous caller.
    ads.Logon() = tLogon{server.bindDn, server.password, true};
    // The group's DN is built from a name with a comma.
    ASSERT_TRUE(
        ads.CreateGroup("LDAP://" + scratch.Dn(), "Ops, North", false, 0, "", "ops-north" + tag))
        << ads.LasterrorS().toStdString();

    // The DNs as the server gives them back: a comma in a value as \2C.
    const QString leeStored = "cn=Lee\\2C Sam (ops)," + scratch.Dn();
    // Expected for the account name and also for the DN typed with a backslash and comma, so two
    // spellings of one DN lead to the same stored form.
    const QString opsStored = "cn=Ops\\2C North," + scratch.Dn();
    using F = tNameFormat;
    const QString alice = "cn=Alice Adams,ou=Staff," + server.base;
    // The row with kestrava in lower case works because NameTranslate puts the domain in upper
    // case before comparing. A resulting DOMAIN\name has its domain in upper case, while the
    // account is spelled as the object holds it: AADAMS comes back as aadams.
    const struct {
        F from;
        F to;
        QString in;
        QString out;
    } names[] = {
        {F::DistinguishedName, F::UserPrincipalName, "LDAP://" + alice, "aadams@kestrava.test"},
        {F::DistinguishedName, F::DomainAndName, alice, "KESTRAVA\\aadams"},
        {F::DistinguishedName, F::DistinguishedName, "LDAP://" + alice, alice},
        {F::UserPrincipalName, F::DistinguishedName, "aadams@kestrava.test", alice},
        {F::UserPrincipalName, F::DomainAndName, "AADAMS@kestrava.test", "KESTRAVA\\aadams"},
        {F::DomainAndName, F::DistinguishedName, "kestrava\\aadams", alice},
        {F::DomainAndName, F::UserPrincipalName, "KESTRAVA\\aadams", "aadams@kestrava.test"},
        {F::DomainAndName, F::DistinguishedName, "KESTRAVA\\SRV-DB$",
         "cn=SRV-DB,ou=Servers," + server.base},
        {F::DomainAndName, F::DistinguishedName, "SCRATCH\\" + sam, leeStored},
        {F::DistinguishedName, F::DomainAndName, lee, "SCRATCH\\" + sam},
        {F::UserPrincipalName, F::DomainAndName, upn, "SCRATCH\\" + sam},
        {F::DomainAndName, F::DistinguishedName, "SCRATCH\\ops-north" + tag, opsStored},
        {F::DistinguishedName, F::DistinguishedName,
         "CN=" + EscapeDnValue("Ops, North") + "," + scratch.Dn(), opsStored},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.in.toStdString());
        EXPECT_EQ(ads.NameTranslate(n.in, n.from, n.to), n.out) << ads.LasterrorS().toStdString();
        EXPECT_EQ(ads.Lasterror(), 0);
    }

    // The rows walk through the checks of NameTranslate: the form of the name, the domain, no
    // match, more than one match, an object without the wanted attribute, and last a DN that
    // cannot be opened.
    const struct {
        F from;
        F to;
        QString in;
        int error;
        QString text;
    } failures[] = {
        {F::DomainAndName, F::DistinguishedName, "aadams", LDAP_PARAM_ERROR,
         "\"aadams\" is not of the form DOMAIN\\name"},
        {F::DomainAndName, F::DistinguishedName, "KESTRAVA\\", LDAP_PARAM_ERROR,
         "\"KESTRAVA\\\" is not of the form DOMAIN\\name"},
        {F::UserPrincipalName, F::DistinguishedName, "aadams@", LDAP_PARAM_ERROR,
         "\"aadams@\" is not of the form name@domain"},
        {F::DomainAndName, F::DistinguishedName, "NOWHERE\\aadams", LDAP_NO_SUCH_OBJECT,
         "The directory holds no domain named NOWHERE"},
        // Wildcards in a name are only characters of it.
        {F::DomainAndName, F::DistinguishedName, "KESTRAVA\\aad*", LDAP_NO_SUCH_OBJECT,
         "No directory object has the name KESTRAVA\\aad*"},
        {F::UserPrincipalName, F::DistinguishedName, "*@kestrava.test", LDAP_NO_SUCH_OBJECT,
         "No directory object has the name *@kestrava.test"},
        {F::DomainAndName, F::DistinguishedName, "SCRATCH\\sam(ops)" + tag, LDAP_NO_SUCH_OBJECT,
         "No directory object has the name SCRATCH\\sam(ops)" + tag},
        {F::DomainAndName, F::DistinguishedName, "SCRATCH\\twin" + tag, LDAP_CONSTRAINT_VIOLATION,
         "More than one directory object has the name SCRATCH\\twin" + tag},
        {F::DistinguishedName, F::UserPrincipalName, "cn=Carol Chen,ou=Staff," + server.base,
         LDAP_NO_SUCH_ATTRIBUTE,
         "cn=Carol Chen,ou=Staff," + server.base + " has no userPrincipalName"},
        {F::DistinguishedName, F::DomainAndName, scratch.Dn(), LDAP_NO_SUCH_ATTRIBUTE,
         scratch.Dn() + " has no sAMAccountName"},
        {F::DistinguishedName, F::DomainAndName, "cn=Nobody Here," + server.base,
         LDAP_NO_SUCH_OBJECT, "No such object"},
    };
    // Here the whole text is compared, unlike in the open cases above, and each failure must give
    // an empty name beside its own code.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.in.toStdString());
        EXPECT_EQ(ads.NameTranslate(f.in, f.from, f.to), QString());
        EXPECT_EQ(ads.Lasterror(), f.error);
        EXPECT_EQ(ads.LasterrorS(), f.text);
    }
}

TEST(TNTADS2ObjectsTest, DnValuesAreEscaped) {
    // The pairs show which characters depend on their place: in #1 # 2 only the first # is
    // escaped, and inner spaces stay as they are. Equals sign, parentheses and star need no escape
    // in a DN value.
    const struct {
        const char* value;
        const char* escaped;
    } cases[] = {
        {"Lee, Sam", "Lee\\, Sam"},
        {"a+b\"c\\d<e>f;g", "a\\+b\\\"c\\\\d\\<e\\>f\\;g"},
        {"#1 # 2", "\\#1 # 2"},
        {" lead and trail ", "\\ lead and trail\\ "},
        {" ", "\\ "},
        {"=(é)*", "=(é)*"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeDnValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.escaped))
            << c.value;
    }
    // Tested apart from the table, whose const char* values would end at the NUL.
    EXPECT_EQ(EscapeDnValue(QStringLiteral("a") + QChar(0)), QStringLiteral("a\\00"));
}

}  // namespace
}  // namespace kestrava
