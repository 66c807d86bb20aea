/*
 * Runs the directory source against a test directory server and compares rows, null flags, log
 * lines and positions with literal values. Directory() builds the connection for one source number
 * and mask but puts no server address into it, so a ScopedLdapDefaults has to stand before the
 * read and stay in scope until it ends. Read() then fills rows_, nulls_, log_ and positions_ for
 * the checks. The expected values mirror the entries of the test server and have to change
 * together with them.
 */
#include <gtest/gtest.h>

#include "reader/sources/formats/testing/source_fixture.h"
#include "services/directory/ntads2.h"
#include "services/directory/testing/directory_server.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using directory::testing::ScopedLdapDefaults;

// Starts with a comma because it is a suffix: "cn=Alice Adams" + kStaff gives the full
// distinguished name.
const QString kStaff = QStringLiteral(",ou=Staff,dc=kestrava,dc=test");
const QString kGroups = QStringLiteral(",ou=Groups,dc=kestrava,dc=test");

class DirectorySourceTest : public testing::FormatSourceTest {
  protected:
    // A null mask, the default, leaves ADUseMask off. Any other text turns it on, even an empty
    // one, because the test is isNull() and not isEmpty().
    static TReaderConnection Directory(int source, const QString& mask = QString()) {
        TReaderConnection c = Connection(TDataSourceType::dsActiveDirectory);
        c.ADSource = source;
        c.ADUseMask = !mask.isNull();
        c.ADMask = mask;
        return c;
    }

    // Gives the message of a DirectoryError, or "no error" when the read ends normally; an
    // exception of another type passes through and fails the test. The name hides the ReadError
    // template of FormatSourceTest, so a test that expects another error type has to qualify the
    // call.
    QString ReadError(const TReaderConnection& c) {
        try {
            Read(c);
        } catch (const DirectoryError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    }

    // One column of all rows, in the order read; i counts from 0 and has to lie within each row.
    QStringList Column(int i) const {
        QStringList values;
        for (const QStringList& r : rows_) {
            values << r[i];
        }
        return values;
    }
};

// The mask narrows the read to one user whose entry has a value for each attribute, so one row
// checks the whole layout, its order and the conversion of each kind of value.
TEST_F(DirectorySourceTest, UsersWithEveryAttributeOfTheLayout) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TReaderConnection c = Directory(0, QStringLiteral("Alice*"));
    c.UserName = server.bindDn;
    c.Password = server.password;
    Read(c);
    EXPECT_EQ(FieldNames(),
              (QStringList{"[distinguishedName]", "[cn]", "[instanceType]", "[objectCategory]",
                           "[objectClass]", "[objectSid]", "[sAMAccountName]", "[title]", "[Name]",
                           "[givenName]", "[UserPrincipalName]", "[description]", "[mail]",
                           "[physicaldeliveryofficename]", "[telephoneNumber]",
                           "[facsimileTelephoneNumber]", "[mobile]", "[company]", "[department]",
                           "[useraccountcontrol]", "[lastLogon]", "[pwdLastSet]", "[whenCreated]",
                           "[whenChanged]"}));
    // Index 5 is [objectSid]. The field is laid out as text, and its value stands in the row below
    // as hex digits.
    EXPECT_EQ(reader_.FieldDescs[5].DataType, QStringLiteral("STRING"));
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0],
              (QStringList{"cn=Alice Adams" + kStaff, "Alice Adams", "4", "user", "top",
                           "01050000000000051500000001000000020000000300000051040000", "aadams",
                           "Sales Manager", "Alice Adams", "Alice", "aadams@kestrava.test",
                           "Leads the northern sales team", "alice.adams@kestrava.test",
                           "Building 2", "+49 30 1234 100", "+49 30 1234 199", "+49 170 1234 100",
                           "Kestrava Test", "Sales", "512", "2024-07-06 00:00:00.000",
                           "2021-01-01 00:00:00.000", "2021-01-01 08:30:00.000",
                           "2024-06-15 12:00:00.500"}));
    // 24 is the number of fields in the layout; none may be null, since this user has a value for
    // each attribute.
    EXPECT_EQ(nulls_[0], QList<bool>(24, false));
    EXPECT_EQ(log_.first(), QStringLiteral("Information|Connection Type is: ActiveDirectory"));
    EXPECT_TRUE(log_.contains("Information|Reading List of Users"));
    EXPECT_EQ(positions_, (QList<std::int64_t>{1}));
    EXPECT_EQ(reader_.UpdateFrequency(), 20);
}

TEST_F(DirectorySourceTest, GroupsAndComputersHaveTheirLayouts) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    Read(Directory(1));
    EXPECT_EQ(FieldNames(), (QStringList{"[distinguishedName]", "[cn]", "[groupType]",
                                         "[instanceType]", "[objectCategory]", "[objectClass]",
                                         "[objectSid]", "[sAMAccountName]", "[description]",
                                         "[whenCreated]", "[whenChanged]"}));
    // Index 1 is [cn]. No mask is given, so all five groups come, including the one without
    // members.
    EXPECT_EQ(Column(1), (QStringList{"Sales", "Support", "Engineering", "Platform", "Nobody"}));
    // [groupType] is a signed 32-bit number with its top bit set: it has to stay -2147483646 and
    // not turn into 2147483650.
    EXPECT_EQ(rows_[0][2], QStringLiteral("-2147483646"));
    EXPECT_EQ(rows_[0][8], QStringLiteral("Sales staff"));
    EXPECT_TRUE(log_.contains("Information|Reading List of Groups"));

    // 250 workstations come in pages of 100.
    Read(Directory(2, QStringLiteral("WS-*")));
    EXPECT_EQ(FieldNames().size(), 13);
    EXPECT_EQ(FieldNames()[9], QStringLiteral("[operatingSystem]"));
    // Three pages make up the result, 100 + 100 + 50. WS-250 as the last row shows that the
    // part-filled page arrives too, and the logged total shows that the count runs on across
    // pages.
    ASSERT_EQ(rows_.size(), 250);
    EXPECT_EQ(rows_.last()[1], QStringLiteral("WS-250"));
    EXPECT_TRUE(log_.contains("Information|Read: 250 Records/Lines/Messages (in total)"));
    EXPECT_TRUE(log_.contains("Information|Reading List of Computers"));
}

// Five users give 2 + 2 + 1 + 2 + 1 = 8 rows. A user without a group still gets one row, with an
// empty [Group]. Only the groups a user is in directly are listed: Erin has Platform but not
// Engineering, although the group listing of source 4 puts her under both.
TEST_F(DirectorySourceTest, EachGroupOfEachUserIsARow) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    Read(Directory(3));
    EXPECT_EQ(FieldNames(), (QStringList{"[Group]", "[User]"}));
    EXPECT_EQ(rows_, (QList<QStringList>{
                         {"cn=Sales" + kGroups, "cn=Alice Adams" + kStaff},
                         {"cn=Support" + kGroups, "cn=Alice Adams" + kStaff},
                         {"cn=Sales" + kGroups, "cn=Bob Brown" + kStaff},
                         {"cn=Platform" + kGroups, "cn=Bob Brown" + kStaff},
                         {"", "cn=Carol Chen" + kStaff},
                         {"cn=Engineering" + kGroups, "cn=Dave Diaz" + kStaff},
                         {"cn=Platform" + kGroups, "cn=Dave Diaz" + kStaff},
                         {"cn=Platform" + kGroups, "cn=Erin Evans" + kStaff},
                     }));
    // The position moves on with each row and not with each user, so it ends at 8 for five users.
    EXPECT_EQ(positions_, (QList<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(log_.contains("Information|Reading List of Groups user belongs to"));
}

// Names match without regard to case or brackets: "[user]" finds [User] and "Group" finds [Group].
// The columns then follow the job's list and not the order of the layout.
TEST_F(DirectorySourceTest, ListedSourceFieldsAreMatchedByName) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    List({"[user]", "Group"});
    Read(Directory(3, QStringLiteral("Alice*")));
    EXPECT_EQ(ListedNames(), (QStringList{"[User]", "[Group]"}));
    EXPECT_EQ(rows_, (QList<QStringList>{
                         {"cn=Alice Adams" + kStaff, "cn=Sales" + kGroups},
                         {"cn=Alice Adams" + kStaff, "cn=Support" + kGroups},
                     }));
    EXPECT_TRUE(Lines("Warning").isEmpty());

    // A listed name that the source lacks ends the read before the first row, and the error names
    // the fields there are.
    List({"[User]", "[Manager]"});
    EXPECT_EQ(FormatSourceTest::ReadError<ReaderError>(Directory(3, QStringLiteral("Alice*"))),
              "The source has no field [Manager] of the job script's SourceFields; its fields "
              "are [Group], [User]");
    EXPECT_TRUE(rows_.isEmpty());

    // Users: the attributes asked for, in the job's order.
    List({"[mail]", "[cn]"});
    Read(Directory(0, QStringLiteral("Alice*")));
    // Only the two listed fields of the 24 come back, and mail stands before cn although the
    // layout has them the other way round.
    EXPECT_EQ(rows_, (QList<QStringList>{{"alice.adams@kestrava.test", "Alice Adams"}}));
    EXPECT_TRUE(Lines("Warning").isEmpty());
}

// Members of a nested group count for the outer one as well: Bob and Erin come under Engineering
// by way of Platform. Dave belongs to both groups directly and still has a single row under
// Engineering, so a member reached twice is given once. A group without members keeps one row with
// an empty [User].
TEST_F(DirectorySourceTest, EachUserOfEachGroupAndItsNestedGroupsIsARow) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    Read(Directory(4, QStringLiteral("*")));
    EXPECT_EQ(FieldNames(), (QStringList{"[Group]", "[User]"}));
    const QString engineering = "cn=Engineering" + kGroups;
    const QString platform = "cn=Platform" + kGroups;
    EXPECT_EQ(rows_, (QList<QStringList>{
                         {"cn=Sales" + kGroups, "cn=Alice Adams" + kStaff},
                         {"cn=Sales" + kGroups, "cn=Bob Brown" + kStaff},
                         {"cn=Support" + kGroups, "cn=Alice Adams" + kStaff},
                         {engineering, "cn=Bob Brown" + kStaff},
                         {engineering, "cn=Dave Diaz" + kStaff},
                         {engineering, "cn=Erin Evans" + kStaff},
                         {platform, "cn=Bob Brown" + kStaff},
                         {platform, "cn=Dave Diaz" + kStaff},
                         {platform, "cn=Erin Evans" + kStaff},
                         {"cn=Nobody" + kGroups, ""},
                     }));
    EXPECT_TRUE(log_.contains("Information|Reading List of Group(s) Members"));
}

// Each case reads all users under one mask. The two masks with brackets would widen the search if
// they reached the filter unescaped; escaped, they match no name and give 0 rows.
TEST_F(DirectorySourceTest, MasksSelectByName) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    const struct {
        QString mask;
        bool use;
        qsizetype rows;
    } cases[] = {
        {"   ", true, 5},  // blanks: every user
        {"Bob*", false, 5},
        {"*Chen", true, 1},
        // Filter characters in the mask are data, not filter.
        {"*)(cn=*", true, 0},
        {"Alice Adams)(|(cn=*", true, 0},
    };
    for (const auto& c : cases) {
        TReaderConnection conn = Directory(0, c.mask);
        // Directory() has turned the mask on for each of these texts, so the switch is set again
        // here: "Bob*" with the mask off has to give all 5 users.
        conn.ADUseMask = c.use;
        EXPECT_EQ(ReadError(conn), QStringLiteral("no error")) << c.mask.toStdString();
        EXPECT_EQ(rows_.size(), c.rows) << c.mask.toStdString();
        // An empty result is reported once and is not an error. The last two cases both expect 1,
        // so the count has to start afresh with each read.
        EXPECT_EQ(noData_, c.rows == 0 ? 1 : 0);
    }
}

// The limit counts rows, not users: the first user gives two rows, so 3 is reached at the first of
// the second user's two rows, and the other one must not appear.
TEST_F(DirectorySourceTest, TheRecordLimitAndAbortStopWithinAnObject) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    TReaderConnection c = Directory(3);
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 3;
    Read(c);
    EXPECT_EQ(rows_.size(), 3);
    EXPECT_TRUE(log_.contains("Information|Read first 3 records/lines/messages"));

    // Stops the read after its first row, although 250 computers match.
    stopAfter_ = 1;
    Read(Directory(2, QStringLiteral("WS-*")));
    EXPECT_EQ(rows_.size(), 1);
}

TEST_F(DirectorySourceTest, LogonFailuresEndTheReadWithTheServersText) {
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    TReaderConnection c = Directory(0);
    c.UserName = server.bindDn;
    c.Password = QStringLiteral("not the password");
    {
        ScopedLdapDefaults defaults(server.uri, server.ca);
        EXPECT_EQ(ReadError(c), "Cannot log on to the directory as " + server.bindDn +
                                    ": Invalid credentials");
    }
    // A reader of its own, so that no directory information kept by the fixture's row reader can
    // carry over to the server without encryption.
    TDataReader plain;
    {
        ScopedLdapDefaults defaults(server.plainUri, server.ca);
        c.Password = server.password;
        plain.SetConnection(c);
        try {
            plain.ReadData();
            // Without this line a read that throws nothing would let the test pass, since the
            // check of the message runs only in the handler.
            ADD_FAILURE() << "a logon in the clear";
        } catch (const DirectoryError& e) {
            EXPECT_TRUE(e.message().contains("a password is never sent in the clear"));
        }
    }
    for (const QString& line : log_) {
        EXPECT_FALSE(line.contains(server.password));
    }
}

TEST_F(DirectorySourceTest, AnUnknownSourceAndAMissingServerFail) {
    {
        ScopedLdapDefaults none(directory::testing::kNoConfiguredServer, QString());
        EXPECT_EQ(ReadError(Directory(0)), QStringLiteral("No directory server is configured"));
    }
    KESTRAVA_DIRECTORY_OR_SKIP(server);
    ScopedLdapDefaults defaults(server.uri, server.ca);
    // The information is read again once the server is there.
    EXPECT_EQ(ReadError(Directory(1)), QStringLiteral("no error"));
    // The same reader has just failed for want of a server, so these five groups show that a
    // failed read does not block the next one.
    EXPECT_EQ(rows_.size(), 5);
    // The known sources are 0 to 4, which makes 5 the first number outside the range.
    EXPECT_TRUE(ReadError(Directory(5)).startsWith("Directory source 5 is none of"));
}

}  // namespace
}  // namespace kestrava
