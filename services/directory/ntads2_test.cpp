/*
 * Tests the directory client TNTADS2 against a real slapd: reading the root information,
 * searching, listing group members and logging on. Tests that talk to that server take its address
 * from the environment, and skip or fail when it is not given. libldap's process-wide defaults are
 * pointed at a server before each TNTADS2 is constructed, since the object reads its information
 * from them. Search runs one query and gathers what the OnSearch callback sees, while SearchError
 * turns a thrown error into text.
 */
#include "services/directory/ntads2.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "services/directory/testing/directory_server.h"

namespace kestrava {
namespace {

using directory::testing::ScopedLdapDefaults;

const QString kStaff = QStringLiteral("ou=Staff,dc=kestrava,dc=test");
const QString kGroups = QStringLiteral("ou=Groups,dc=kestrava,dc=test");

QString User(const QString& cn) {
    return QStringLiteral("LDAP://cn=%1,%2").arg(cn, kStaff);
}
QString Group(const QString& cn) {
    return QStringLiteral("LDAP://cn=%1,%2").arg(cn, kGroups);
}

// Only DirectoryError becomes text; any other exception leaves the function and fails the test.
// The string "no error" stands for a search that finished.
QString SearchError(TNTADS2& ads) {
    try {
        ads.ExecuteSearch(0);
    } catch (const DirectoryError& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

// One search of the test directory; `rows` holds Values per object.
struct Search {
    explicit Search(TNTADS2& a) : ads(a) {}

    TNTADS2& ads;
    QList<QStringList> rows;
    QStringList dns;
    // 0 means no limit; otherwise the search is aborted once this many rows are held.
    qsizetype stopAfter = 0;

    // The callback captures this Search and stays in ads.OnSearch after Run returns, so this
    // object must live until another handler replaces it or ads searches no more. Use a new Search
    // for each query: rows is not cleared, and the count check needs it to start empty.
    void Run(const QString& category, const QString& filter, const QStringList& fields) {
        ads.Search().SearchPath = ads.Provider + ads.Info().Forest;
        ads.Search().SearchSubs = true;
        ads.Search().ObjectCatagory = category;
        ads.Search().SearchFilter = filter;
        ads.Fields = fields;
        ads.OnSearch = [this](const QString& dn, std::int64_t count, int index, bool& abort) {
            // The row is appended further down, so the first object must arrive with count 1 while
            // rows is still empty.
            EXPECT_EQ(count, rows.size() + 1);
            EXPECT_EQ(index, 7);
            rows << ads.Values;
            dns << dn;
            abort = stopAfter > 0 && rows.size() == stopAfter;
        };
        ads.ExecuteSearch(7);
    }
};

TEST(TNTADS2Test, TheInformationNamesTheForestOfTheRootDSE) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    EXPECT_EQ(ads.Lasterror(), 0) << ads.LasterrorS().toStdString();
    EXPECT_EQ(ads.Info().Forest, server.base);
    EXPECT_EQ(ads.Info().Domain, server.base);
    EXPECT_EQ(ads.Info().Server, server.uri);
    EXPECT_EQ(ads.Info().Schema, QStringLiteral("cn=Subschema"));
    EXPECT_EQ(ads.Provider, QStringLiteral("LDAP://"));
}

TEST(TNTADS2Test, WithoutAServerTheInformationCarriesTheReason) {
    // The first URI is libldap's own fallback, which must be reported as no configuration. The
    // second names a server, so it gets as far as the connection and fails there. Both give 999,
    // and only the text tells them apart.
    const struct {
        const char* uri;
        const char* error;
    } cases[] = {
        {"ldap://localhost:389/??base", "No directory server is configured"},
        {"ldap://127.0.0.1:1", "Cannot read the directory information: Can't contact LDAP server"},
    };
    for (const auto& c : cases) {
        ScopedLdapDefaults defaults(QString::fromLatin1(c.uri), QString());
        TNTADS2 ads;
        EXPECT_EQ(ads.Lasterror(), 999) << c.uri;
        EXPECT_EQ(ads.LasterrorS(), QString::fromLatin1(c.error));
        EXPECT_TRUE(ads.Info().Forest.isEmpty());
    }
    ScopedLdapDefaults none(directory::testing::kNoConfiguredServer, QString());
    TNTADS2 ads;
    // Construction only records the reason; the search is what throws it.
    EXPECT_EQ(SearchError(ads), QStringLiteral("No directory server is configured"));
}

TEST(TNTADS2Test, ValuesBecomeTextsByTheirSyntax) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    Search s{ads};
    s.Run("user", "CN=*",
          {"distinguishedName", "objectSid", "instanceType", "pwdLastSet", "lastLogon",
           "whenCreated", "whenChanged", "title", "objectClass"});
    ASSERT_EQ(s.rows.size(), 5);
    // Texts come in the order of Fields. Dates of either storage form, integer or generalized
    // time, take one format with milliseconds, objectSid becomes hexadecimal digits, and
    // objectClass gives a single value.
    EXPECT_EQ(s.rows[0], (QStringList{"cn=Alice Adams," + kStaff,
                                      "010500000000000515000000010000000200000003000000"
                                      "51040000",
                                      "4", "2021-01-01 00:00:00.000", "2024-07-06 00:00:00.000",
                                      "2021-01-01 08:30:00.000", "2024-06-15 12:00:00.500",
                                      "Sales Manager", "top"}));
    // pwdLastSet 0 is empty, as are attributes the object does not have.
    EXPECT_EQ(s.rows[1], (QStringList{"cn=Bob Brown," + kStaff,
                                      "01050000000000051500000001000000020000000300000052040000",
                                      "4", "", "", "2022-03-01 00:00:00.000", "", "", "top"}));
    EXPECT_EQ(s.dns[1], "cn=Bob Brown," + kStaff);
}

TEST(TNTADS2Test, SearchesReadEveryPageAndStopWhenAsked) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    // The server gives at most 100 objects to a search without paging.
    Search all{ads};
    all.Run("computer", "CN=WS-*", {"cn"});
    ASSERT_EQ(all.rows.size(), 250);
    EXPECT_EQ(all.rows.first(), QStringList{"WS-001"});
    EXPECT_EQ(all.rows.last(), QStringList{"WS-250"});

    Search some{ads};
    // 150 lies past the 100 objects of an unpaged search, so the stop happens in a search that had
    // to page.
    some.stopAfter = 150;
    some.Run("computer", "CN=WS-*", {"cn"});
    EXPECT_EQ(some.rows.size(), 150);
    // The connection is still good for the next search.
    Search again{ads};
    again.Run("", "CN=SRV-DB", {"operatingSystem"});
    EXPECT_EQ(again.rows, (QList<QStringList>{{"Debian GNU/Linux 12 server"}}));
}

TEST(TNTADS2Test, TheGroupsOfAUser) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    EXPECT_EQ(ads.EnumUser(User("Alice Adams")), (QStringList{Group("Sales"), Group("Support")}));
    EXPECT_EQ(ads.EnumUser("cn=Dave Diaz," + kStaff),
              (QStringList{Group("Engineering"), Group("Platform")}));
    // An empty list alone is ambiguous: Carol has no groups and leaves the error at 0, while an
    // unknown user gives the same list with an LDAP error code.
    EXPECT_EQ(ads.EnumUser(User("Carol Chen")), QStringList());
    EXPECT_EQ(ads.Lasterror(), 0);

    EXPECT_EQ(ads.EnumUser(User("Nobody Here")), QStringList());
    EXPECT_EQ(ads.Lasterror(), LDAP_NO_SUCH_OBJECT);
    EXPECT_EQ(ads.LasterrorS(), QStringLiteral("No such object"));
}

TEST(TNTADS2Test, TheUsersOfAGroupComeOnceFromEveryNestedGroup) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TNTADS2 ads;
    // Engineering and Platform hold each other; Dave is in both; the
    // computer SRV-DB in Engineering is no user.
    const QStringList nested{User("Bob Brown"), User("Dave Diaz"), User("Erin Evans")};
    QList<int> events;
    // Stops are recorded as negative numbers, so one list shows both the order and the pairing of
    // the two events.
    ads.OnEnumStart = [&](int index) { events << index; };
    ads.OnEnumStop = [&](int index) { events << -index; };
    EXPECT_EQ(ads.GetAllusers(Group("Engineering")), nested);
    // One start and one stop cover the whole walk through both groups.
    EXPECT_EQ(events, (QList<int>{2147483647, -2147483647}));
    EXPECT_EQ(ads.GetAllusers(Group("Platform")), nested);
    EXPECT_EQ(ads.GetAllusers(Group("Sales")),
              (QStringList{User("Alice Adams"), User("Bob Brown")}));
    // This group yields no users, which is no error; the missing group below sets 201.
    EXPECT_EQ(ads.GetAllusers(Group("Nobody")), QStringList());
    EXPECT_EQ(ads.Lasterror(), 0);

    EXPECT_EQ(ads.GetAllusers(Group("Missing")), QStringList());
    EXPECT_EQ(ads.Lasterror(), 201);
    EXPECT_EQ(ads.LasterrorS(), "The requested group cannot be located " + Group("Missing"));
}

TEST(TNTADS2Test, ALogonSendsItsPasswordOnlyOverCheckedTLS) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    // Another CA: the one of the in-process HTTPS servers, when it is there.
    const QString testCa = qEnvironmentVariable("KESTRAVA_TEST_CA_DIR");
    QTemporaryDir dir;
    const QString otherCa = testCa.isEmpty() ? dir.filePath("none.pem") : testCa + "/ca.pem";
    const QString bind = server.bindDn;
    const struct {
        QString uri;
        QString ca;
        QString password;
        QString error;
    } cases[] = {
        {server.uri, server.ca, server.password, "no error"},
        {server.ldapsUri, server.ca, server.password, "no error"},
        {server.uri, server.ca, "wrong",
         "Cannot log on to the directory as " + bind + ": Invalid credentials"},
        {server.ldapsUri, server.ca, "wrong",
         "Cannot log on to the directory as " + bind + ": Invalid credentials"},
        // The server would take the password in the clear; it is not sent.
        {server.plainUri, server.ca, server.password,
         "The directory server " + server.plainUri +
             " did not start TLS, and a password is never sent in the clear: Protocol error: "
             "unsupported extended operation"},
        // A certificate that does not verify ends StartTLS before the bind.
        {server.uri, otherCa, server.password,
         "The directory server " + server.uri +
             " did not start TLS, and a password is never sent in the clear: Connect error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri.toStdString() + " " + c.password.toStdString());
        ScopedLdapDefaults defaults(c.uri, c.ca);
        TNTADS2 ads;
        // server.base is used instead of ads.Info().Forest, so the path does not depend on the
        // information having been read in the cases that fail to connect.
        ads.Search().SearchPath = ads.Provider + server.base;
        ads.Search().SearchSubs = true;
        ads.Search().SearchFilter = QStringLiteral("CN=Carol Chen");
        ads.Fields = QStringList{"cn"};
        ads.Logon() = tLogon{bind, c.password, true};
        const QString error = SearchError(ads);
        // A prefix match, since the library may add its own detail after the expected text.
        EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_FALSE(error.contains(server.password));
    }
}

TEST(TNTADS2Test, FilterValuesAndDomainNames) {
    // With true the star stays a wildcard, with false it becomes \2a. Parentheses and the
    // backslash turn into a backslash and two hex digits: ( is 28, ) is 29 and the backslash
    // itself is 5c.
    EXPECT_EQ(EscapeFilterValue(QStringLiteral("a*(b)\\c"), true),
              QStringLiteral("a*\\28b\\29\\5cc"));
    EXPECT_EQ(EscapeFilterValue(QStringLiteral("a*"), false), QStringLiteral("a\\2a"));
    EXPECT_EQ(EscapeFilterValue(QString(QChar(0)) + QStringLiteral("é"), true),
              QStringLiteral("\\00é"));
    EXPECT_EQ(TNTADS2::CorrectDomain("a.b.c"), QStringLiteral("DC=a,DC=b,DC=c"));
    // A name without a dot comes back unchanged, not as DC=abc.
    EXPECT_EQ(TNTADS2::CorrectDomain("abc"), QStringLiteral("abc"));
    EXPECT_EQ(TNTADS2::ToDotname("DC=a,DC=b,DC=c"), QStringLiteral("a.b.c"));
}

}  // namespace
}  // namespace kestrava
