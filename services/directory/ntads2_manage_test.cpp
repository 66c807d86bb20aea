/*
 * Drives TNTADS2 against a live LDAP directory and checks what it creates, changes, reads and
 * reports. Most tests take a server from KESTRAVA_DIRECTORY_OR_SKIP, put its address and CA in
 * place with ScopedLdapDefaults, and only then build a TNTADS2. Searches and listings deliver
 * their results through callbacks set on that object, which collect into local lists, while
 * failures are read from Lasterror and LasterrorS right after the call. The group and user test
 * deletes what it made, as later runs use the same directory.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/rtl/date_time.h"
#include "services/directory/ntads2.h"
#include "services/directory/testing/directory_server.h"
#include "testing/scoped_env.h"

namespace kestrava {
namespace {

using directory::testing::ScopedLdapDefaults;

constexpr int kAlreadyExists = int(0x800700B7);

// The scratch container of the test directory, and names that no other test
// process uses.
class TNTADS2ManageTest : public ::testing::Test {
  protected:
    void LogOn(TNTADS2& ads, const QString& user, const QString& password) {
        ads.Logon() = tLogon{user, password, true};
    }
    static QString Unique(const QString& name) {
        return name + QStringLiteral("-") + QString::number(QCoreApplication::applicationPid());
    }
    // True when `user` can log on with `password`.
    static bool CanLogOn(const QString& base, const QString& user, const QString& password) {
        // A fresh object has no open connection, so the search has to log on with exactly these
        // credentials.
        TNTADS2 ads;
        ads.Logon() = tLogon{user, password, true};
        ads.Search().SearchPath = ads.Provider + base;
        ads.Search().SearchFilter = QStringLiteral("ou=*");
        try {
            // The logon happens inside this call. Whatever the reason of a DirectoryError, the
            // answer is false, so a true result is the stronger evidence.
            ads.ExecuteSearch(0);
        } catch (const DirectoryError&) {
            return false;
        }
        return true;
    }
};

// One long scenario whose steps build on each other: group, user, membership, password, move,
// delete. ASSERT guards the two creations, since the steps after them need the objects.
TEST_F(TNTADS2ManageTest, GroupsUsersMembershipAndPasswords) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    const QString scratch = qEnvironmentVariable("KESTRAVA_LDAP_SCRATCH");
    ASSERT_FALSE(scratch.isEmpty());
    // Declared before ads, so the defaults are in place when ads is built and, as locals go in
    // reverse order, end only after it is gone.
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    LogOn(ads, server.bindDn, server.password);
    const QString container = ads.Provider + scratch;
    const QString crew = Unique("Crew");
    const QString pat = Unique("Pat");
    const QString crewPath = QStringLiteral("LDAP://CN=%1,%2").arg(crew, scratch);
    const QString patPath = QStringLiteral("LDAP://CN=%1,%2").arg(pat, scratch);
    // What an earlier run of this process id may have left.
    ads.DeleteObject(container, "group", crew);
    ads.DeleteObject(container, "user", pat);

    // The empty last argument makes the group's own name serve as sAMAccountName, which the search
    // below confirms.
    ASSERT_TRUE(ads.CreateGroup(container, crew, true, 1, "The crew", ""))
        << ads.LasterrorS().toStdString();
    EXPECT_FALSE(ads.CreateGroup(container, crew, false, 0, "", ""));
    EXPECT_EQ(ads.Lasterror(), kAlreadyExists);
    // A new name is used so that the refusal must come from the value 3 and not from an object
    // already there.
    EXPECT_FALSE(ads.CreateGroup(container, Unique("Odd"), false, 3, "", ""));
    ads.Search() = tSearch{"", container, false, "CN=" + crew};
    ads.Fields = QStringList{"groupType", "sAMAccountName", "description"};
    QStringList values;
    // ads.Values holds the fields of the entry being reported, in the order of ads.Fields, so they
    // are copied out during the callback.
    ads.OnSearch = [&](const QString&, std::int64_t, int, bool&) { values = ads.Values; };
    ads.ExecuteSearch(1);
    // 4 | 0x80000000 as the signed 32-bit number the directory holds.
    EXPECT_EQ(values, (QStringList{"-2147483644", crew, "The crew"}));

    ASSERT_TRUE(ads.CreateUser(container, pat, "Pat-Pass-1", "ppark"))
        << ads.LasterrorS().toStdString();
    EXPECT_EQ(ads.GetClass(patPath), QStringLiteral("user"));
    EXPECT_EQ(TNTADS2::GetClassIndex(ads.GetClass(patPath)), TNTADS2::objUser);
    EXPECT_TRUE(ads.ObjectExists(patPath));
    EXPECT_TRUE(CanLogOn(scratch, "CN=" + pat + "," + scratch, "Pat-Pass-1"));

    EXPECT_FALSE(ads.IsMember(crewPath, patPath));
    EXPECT_TRUE(ads.AddToGroup(crewPath, patPath));
    EXPECT_EQ(ads.Lasterror(), 0);
    EXPECT_TRUE(ads.IsMember(crewPath, patPath));
    // Adding a member twice returns true, since the wanted state holds, yet leaves an error code
    // and text. A caller that must tell the two cases apart has to read Lasterror.
    EXPECT_TRUE(ads.AddToGroup(crewPath, patPath));
    EXPECT_EQ(ads.Lasterror(), kAlreadyExists);
    EXPECT_EQ(ads.LasterrorS(), QStringLiteral("Object already a member"));
    EXPECT_TRUE(ads.RemoveFromGroup(crewPath, patPath));
    EXPECT_FALSE(ads.IsMember(crewPath, patPath));
    EXPECT_TRUE(ads.RemoveFromGroup(crewPath, patPath));

    // The wrong old password must change nothing; the next change, which still starts from
    // Pat-Pass-1, shows that it did not.
    EXPECT_FALSE(ads.ChangePassword(patPath, "not the old one", "Pat-Pass-2"));
    EXPECT_NE(ads.Lasterror(), 0);
    EXPECT_TRUE(ads.ChangePassword(patPath, "Pat-Pass-1", "Pat-Pass-2"));
    EXPECT_TRUE(CanLogOn(scratch, "CN=" + pat + "," + scratch, "Pat-Pass-2"));
    EXPECT_FALSE(CanLogOn(scratch, "CN=" + pat + "," + scratch, "Pat-Pass-1"));

    // section from 1 drops the first RDN: ou=A,dc=b becomes dc=b, so ou=Moved is a sibling of the
    // scratch container.
    const QString moved = QStringLiteral("ou=Moved,") + scratch.section(u',', 1);
    const QString movedPath = QStringLiteral("LDAP://CN=%1,%2").arg(pat, moved);
    ads.DeleteObject(ads.Provider + moved, "user", pat);
    EXPECT_TRUE(ads.MoveObject(ads.Provider + moved, patPath)) << ads.LasterrorS().toStdString();
    EXPECT_FALSE(ads.ObjectExists(patPath));
    EXPECT_TRUE(ads.ObjectExists(movedPath));
    // The class has to match: asked to delete a group of this name, the call refuses and leaves
    // the user there for the next line.
    EXPECT_FALSE(ads.DeleteObject(ads.Provider + moved, "group", pat));
    EXPECT_TRUE(ads.DeleteObject(ads.Provider + moved, "user", pat));
    EXPECT_FALSE(ads.ObjectExists(movedPath));
    EXPECT_TRUE(ads.DeleteObject(container, "group", crew));

    EXPECT_FALSE(ads.CreateUser("LDAP://ou=Nowhere," + scratch, pat, "x", ""));
    EXPECT_EQ(ads.Lasterror(), int(0x80072030));
    EXPECT_EQ(ads.LasterrorS(), QStringLiteral("Could not open the container"));
}

TEST_F(TNTADS2ManageTest, APasswordNeverTravelsWithoutTLS) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 anonymous;  // no logon: no StartTLS either
    // DN and old password are the right ones, so a wrong password cannot be the cause of the
    // refusal.
    EXPECT_FALSE(anonymous.ChangePassword("LDAP://" + server.bindDn, server.password, "new"));
    EXPECT_EQ(anonymous.Lasterror(), LDAP_CONFIDENTIALITY_REQUIRED);
    EXPECT_EQ(
        anonymous.LasterrorS(),
        QStringLiteral("A password is never sent in the clear, and this connection has no TLS"));
    // Without a logon, the directory lets nobody change anything.
    EXPECT_FALSE(anonymous.CreateGroup("LDAP://" + qEnvironmentVariable("KESTRAVA_LDAP_SCRATCH"),
                                       Unique("Anon"), false, 0, "", ""));
    EXPECT_EQ(anonymous.Lasterror(), LDAP_STRONG_AUTH_REQUIRED);
    EXPECT_EQ(anonymous.pathtolist("LDAP://cn=Alice Adams,ou=Staff," + server.base),
              (QStringList{"cn=Alice Adams", "ou=Staff", server.base}));
}

TEST_F(TNTADS2ManageTest, ObjectsTheirAttributesAndContainers) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    const QString alice = "LDAP://cn=Alice Adams,ou=Staff," + server.base;
    TNTADS2::rObjData obj;
    ASSERT_TRUE(ads.GetObjectInfo(alice, obj)) << ads.LasterrorS().toStdString();
    EXPECT_EQ(obj.Name, QStringLiteral("cn=Alice Adams"));
    EXPECT_EQ(obj.ADsPath, alice);
    EXPECT_EQ(obj.Parent, "LDAP://ou=Staff," + server.base);
    EXPECT_EQ(obj.Class_, QStringLiteral("user"));
    EXPECT_EQ(obj.Index, TNTADS2::objUser);
    EXPECT_EQ(obj.Schema, QStringLiteral("LDAP://schema/user"));
    EXPECT_EQ(obj.Description, QStringLiteral("Leads the northern sales team"));
    EXPECT_EQ(obj.Created, rtl::EncodeDate(2021, 1, 1) + rtl::EncodeTime(8, 30, 0, 0));
    EXPECT_EQ(obj.Modified, rtl::EncodeDate(2024, 6, 15) + rtl::EncodeTime(12, 0, 0, 500));
    // 32 is the count of hex digits in a UUID, so the hyphens of its 36-character form are gone.
    EXPECT_EQ(obj.GUID.size(), 32);  // the server's entryUUID
    EXPECT_FALSE(ads.GetObjectInfo("LDAP://cn=Nobody Here," + server.base, obj));
    EXPECT_EQ(ads.Lasterror(), LDAP_NO_SUCH_OBJECT);

    EXPECT_EQ(ads.GetPropertyValue(alice, "pwdLastSet"), QStringLiteral("2021-01-01 00:00:00.000"));
    EXPECT_EQ(ads.GetPropertyValue(alice, "objectSid").left(8), QStringLiteral("01050000"));
    EXPECT_EQ(ads.GetPropertyValue(alice, "title"), QStringLiteral("Sales Manager"));
    EXPECT_EQ(ads.GetPropertyValue("LDAP://cn=Carol Chen,ou=Staff," + server.base, "title"),
              QString());

    const QStringList must = ads.GetPropertyList(alice, true);
    for (const char* name : {"cn", "objectClass", "instanceType", "objectCategory"}) {
        EXPECT_TRUE(must.contains(name)) << name;
    }
    const QStringList may = ads.GetPropertyList(alice, false);
    EXPECT_TRUE(may.contains("pwdLastSet"));
    EXPECT_FALSE(may.contains("groupType"));

    QStringList started, children;
    ads.OnEnumStart = [&](int index) { started << QString::number(index); };
    ads.OnEnumStop = [&](int index) { started << "stop " + QString::number(index); };
    // count starts at 1, so the third object sets abort. abort and keep are independent: the third
    // object still gets into the list if keep is true, while cn=Support is reported here but left
    // out of it.
    ads.OnEnum = [&](const TNTADS2::rObjData& o, std::int64_t count, int, bool& abort, bool& keep) {
        children << o.Name;
        keep = o.Name != QStringLiteral("cn=Support");
        abort = count == 3;
    };
    QStringList list;
    EXPECT_TRUE(ads.EnumerateContainer("LDAP://ou=Groups," + server.base, 3, &list));
    // Index 3 is the caller's own number handed back, unrelated to the limit of three, and the
    // stop event comes even after an abort.
    EXPECT_EQ(started, (QStringList{"3", "stop 3"}));
    // Five groups, in the server's order; the third ends the listing.
    ASSERT_EQ(children.size(), 3);
    // The expected list is built from what was reported, so the test does not depend on the
    // server's order. Children cn=Sales, cn=Support, cn=Platform would give cn=Sales:4 and
    // cn=Platform:4, with 4 the index of the group class.
    QStringList kept;
    for (const QString& name : children) {
        if (name != QStringLiteral("cn=Support")) {
            kept << name + ":4";
        }
    }
    EXPECT_EQ(list, kept);
}

TEST_F(TNTADS2ManageTest, GroupMembersReachTheCallerThroughItsEvents) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    const QString engineering = "LDAP://cn=Engineering,ou=Groups," + server.base;
    QStringList events;
    // The number of members after which to abort. At the first member events holds two entries,
    // start and that member, so 2 - 1 is 1; 0 is therefore not reached and means no abort. This
    // relies on events being cleared between calls.
    qsizetype stopAfter = 0;
    ads.OnGroupStart = [&](int index) { events << "start " + QString::number(index); };
    ads.OnGroupStop = [&](int index) { events << "stop " + QString::number(index); };
    ads.OnGroupEnum = [&](const QString& member, const QString& group, int cls, int index,
                          bool& abort) {
        events << QStringLiteral("%1 in %2: %3 %4")
                      .arg(member.section(u',', 0, 0), group.section(u',', 0, 0))
                      .arg(cls)
                      .arg(index);
        abort = events.size() - 1 == stopAfter;
    };
    EXPECT_FALSE(ads.GroupMembers(engineering, 9, false));
    EXPECT_EQ(events, (QStringList{"start 9", "LDAP://cn=Dave Diaz in LDAP://cn=Engineering: 5 9",
                                   "LDAP://cn=Platform in LDAP://cn=Engineering: 4 9",
                                   "LDAP://cn=SRV-DB in LDAP://cn=Engineering: 3 9", "stop 9"}));
    events.clear();
    // With true the members of Platform follow too, named with Platform as their group, yet start
    // and stop come once for the whole walk, not again for the nested group.
    EXPECT_FALSE(ads.GroupMembers(engineering, 2, true));
    EXPECT_EQ(events.size(), 2 + 3 + 4);  // Engineering's members, then Platform's
    EXPECT_TRUE(events.contains("LDAP://cn=Erin Evans in LDAP://cn=Platform: 5 2"));
    events.clear();
    stopAfter = 1;
    ads.GroupMembers(engineering, 1, false);
    EXPECT_EQ(events, (QStringList{"start 1", "LDAP://cn=Dave Diaz in LDAP://cn=Engineering: 5 1",
                                   "stop 1"}));
}

TEST_F(TNTADS2ManageTest, SearchesOfServersDomainsAndNamedObjects) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    ads.Fields = QStringList{"cn"};
    QStringList found;
    ads.OnSearch = [&](const QString& dn, std::int64_t, int, bool&) { found << dn; };
    ads.OnSearchStart = [&](int index) { found << "start " + QString::number(index); };
    ads.OnSearchStop = [&](int index) { found << "stop " + QString::number(index); };
    EXPECT_TRUE(ads.GetServerlist("LDAP://" + server.base));
    EXPECT_EQ(found, (QStringList{"start 0", "cn=SRV-DB,ou=Servers," + server.base, "stop 0"}));
    ads.OnSearchStart = nullptr;
    ads.OnSearchStop = nullptr;
    found.clear();
    ads.GetDomains("kestrava.test");
    EXPECT_EQ(found, QStringList{server.base});
    found.clear();
    EXPECT_TRUE(ads.locateobjects("user", "Erin*"));
    // The parenthesis would close the filter early if it were taken as syntax. The call gives
    // false and adds nothing to found, while the star in Erin* still works as a wildcard.
    EXPECT_FALSE(ads.locateobjects("user", "Erin)(cn=*"));
    EXPECT_EQ(found, QStringList{"cn=Erin Evans,ou=Staff," + server.base});
}

TEST(TNTADS2PathTest, ClassIndexesPathListsAndTheEnvironment) {
    EXPECT_EQ(TNTADS2::GetClassIndex("organizationalUnit"), TNTADS2::objOrganizationalUnit);
    EXPECT_EQ(TNTADS2::GetClassIndex("DOMAINDNS"), TNTADS2::objdomainDNS);
    EXPECT_EQ(TNTADS2::GetClassIndex("person"), TNTADS2::objUnknown);

    ScopedLdapDefaults none(directory::testing::kNoConfiguredServer, QString());
    TNTADS2 ads;  // no forest
    // With no base known the last element is empty, so the list still has one element more than
    // the RDNs split off.
    EXPECT_EQ(ads.pathtolist("LDAP://CN=A,OU=B"), (QStringList{"CN=A", "OU=B", ""}));
    const kestrava::testing::ScopedEnv marker("KESTRAVA_DIRECTORY_TEST", QByteArray("yes"));
    EXPECT_TRUE(TNTADS2::LoadEnvironmentStrings().contains("KESTRAVA_DIRECTORY_TEST=yes"));
}

}  // namespace
}  // namespace kestrava
