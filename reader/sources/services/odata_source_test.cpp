// The OData source through ReadData: the real test service (2,345 books on
// three pages) and an HTTPS mock for the last-record flag across pages and a
// read without a table.
#include <gtest/gtest.h>

#include "platform/net/testing/stalling_route.h"
#include "platform/net/testing/test_http_server.h"
#include "reader/reader_error.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "reader/sources/services/service_sources.h"

namespace kestrava {
namespace {

using K = TDataSourceType;
using net::testing::TestHttpServer;

// Adds to the common fixture a list of last-record flags, one for each delivered record, in step
// with rows_.
class ODataSourceTest : public testing::FormatSourceTest {
  protected:
    void SetUp() override {
        const TSetDataEvent record = reader_.onSetData;
        reader_.onSetData = [this, record](const TTrValues& row) {
            record(row);
            last_ << (reader_.Connection().LastRecord != 0);
        };
    }

    static TReaderConnection OData(const QString& root, const QString& table) {
        TReaderConnection c = Connection(K::dsODATA);
        c.SourceFile = root;
        // An empty table name selects the path of ReadOData that sends no request.
        c.IsTable = !table.isEmpty();
        c.Tables = table;
        return c;
    }

    QList<bool> last_;
};

// Needs a running service whose address comes from the environment. It checks a full read over
// several pages, then a read limited in both its start and its length.
TEST_F(ODataSourceTest, ReadsTheRealServiceIntoRows) {
    const QString url = qEnvironmentVariable("KESTRAVA_ODATA_URL");
    if (url.isEmpty()) {
        // Where the servers are required, a missing address is a failure, so the test cannot drop
        // out unnoticed; elsewhere it is skipped.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << "KESTRAVA_ODATA_URL not set (see scripts/services.d/70-odata)";
        }
        GTEST_SKIP() << "KESTRAVA_ODATA_URL not set (see scripts/services.d/70-odata)";
    }
    ASSERT_TRUE(Read(OData(url, QStringLiteral("Books"))));
    ASSERT_EQ(rows_.size(), 2345);
    EXPECT_EQ(FieldNames(), (QStringList{"ID", "TITLE", "AUTHOR", "PRICE", "PUBLISHED", "NOTE"}));
    // Rows count from 0, so index 4 is book 5.
    EXPECT_EQ(rows_[4][1], QStringLiteral("Book 5"));
    EXPECT_EQ(rows_[4][5], QStringLiteral("Note 5: \"quoted\", café"));
    EXPECT_TRUE(nulls_[2][5]);
    EXPECT_EQ(rows_.last()[0], QStringLiteral("2345"));
    EXPECT_EQ(reader_.StatusInfo().Max, 2345);
    // With three pages, a flag set at the end of each page would be counted three times.
    EXPECT_EQ(last_.count(true), 1);
    EXPECT_TRUE(last_.last());

    TReaderConnection limited = OData(url, QStringLiteral("Books"));
    limited.ReadAllData = false;
    // The limit counts delivered records and not skipped ones: after the first record is dropped,
    // five still arrive, beginning with ID 2.
    limited.NoOfRecordsToRead = 5;
    limited.HeaderLines = 2;  // the first record is skipped
    ASSERT_TRUE(Read(limited));
    ASSERT_EQ(rows_.size(), 5);
    EXPECT_EQ(rows_[0][0], QStringLiteral("2"));
    EXPECT_EQ(Lines("Information").filter("Read first ").size(), 1);
}

// One service, three reads: a set on two pages, a set that does not exist, and no set at all.
TEST_F(ODataSourceTest, LastRecordOnlyOnTheLastPageAndNoTableReadsNothing) {
    KESTRAVA_TEST_CA_OR_SKIP();
    TestHttpServer server;
    // Routes are regular expressions, so the dollar sign has to be escaped to match itself.
    server.routes().Get("/svc/\\$metadata", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<?xml version="1.0" encoding="utf-8"?>
<edmx:Edmx Version="4.0" xmlns:edmx="http://docs.oasis-open.org/odata/ns/edmx">
 <edmx:DataServices>
  <Schema Namespace="Shop" xmlns="http://docs.oasis-open.org/odata/ns/edm">
   <EntityType Name="Item"><Key><PropertyRef Name="Id"/></Key>
    <Property Name="Id" Type="Edm.Int32" Nullable="false"/>
    <Property Name="Name" Type="Edm.String"/>
   </EntityType>
   <EntityContainer Name="Entities"><EntitySet Name="Items" EntityType="Shop.Item"/></EntityContainer>
  </Schema>
 </edmx:DataServices>
</edmx:Edmx>)",
                        "application/xml");
    });
    server.routes().Get("/svc/Items", [](const httplib::Request& req, httplib::Response& res) {
        // The first page links to the second by a relative address, which the client must resolve
        // against the service. Record 3 leaves out Name, which has to arrive as null.
        res.set_content(req.has_param("page")
                            ? R"({"value":[{"Id":3}]})"
                            : R"({"value":[{"Id":1,"Name":"a"},{"Id":2,"Name":"b"}],"@odata.nextLink":"Items?page=2"})",
                        "application/json");
    });
    auto& rowReader = static_cast<TODataRowReader&>(reader_.RowReaderOf(K::dsODATA));
    // Set before the first read, because the client takes the certificate file when that read
    // creates it.
    rowReader.CaFile = TestHttpServer::CaFile();
    const QString root = server.baseUrl() + QStringLiteral("/svc");
    ASSERT_TRUE(Read(OData(root, QStringLiteral("Items"))));
    EXPECT_EQ(rows_, (QList<QStringList>{{"1", "a"}, {"2", "b"}, {"3", ""}}));
    EXPECT_EQ(nulls_[2], (QList<bool>{false, true}));
    // Record 2 ends the first page but is not the last of the read, so only the third flag is
    // true.
    EXPECT_EQ(last_, (QList<bool>{false, false, true}));
    EXPECT_EQ(reader_.StatusInfo().Max, 3);

    // An entity set the service does not have is an error naming it and the
    // sets it has.
    try {
        Read(OData(root, QStringLiteral("Itemz")));
        ADD_FAILURE() << "read";
    } catch (const ReaderError& e) {
        // The message shows the root with the slash ReadOData added, although the connection was
        // given without it.
        EXPECT_EQ(e.Message(), "The entity set \"Itemz\" is not in " + root + "/; it has: Items");
    }
    EXPECT_TRUE(rows_.isEmpty());

    // Forgets the requests of the earlier reads, so the check at the end sees only those of this
    // one.
    server.clearRequests();
    ASSERT_TRUE(Read(OData(root, QString())));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(log_.contains(QStringLiteral("Information|No data was returned")));
    // Not even the metadata is fetched when no table is named.
    EXPECT_TRUE(server.requests().empty());
}

// A service on plain http with the entity sets Items (one record) and Slow
// (whose records a test lets stall).
class ODataPlainServiceTest : public ODataSourceTest {
  protected:
    // Plain http needs no test certificate, so these tests are not skipped where there is none. It
    // is also the condition for the password warning.
    ODataPlainServiceTest() : server_(TestHttpServer::Tls::Off) {
        server_.routes().Get("/svc/\\$metadata",
                             [](const httplib::Request&, httplib::Response& res) {
                                 res.set_content(R"(<?xml version="1.0" encoding="utf-8"?>
<edmx:Edmx Version="4.0" xmlns:edmx="http://docs.oasis-open.org/odata/ns/edmx">
 <edmx:DataServices>
  <Schema Namespace="Shop" xmlns="http://docs.oasis-open.org/odata/ns/edm">
   <EntityType Name="Item"><Key><PropertyRef Name="Id"/></Key>
    <Property Name="Id" Type="Edm.Int32" Nullable="false"/>
   </EntityType>
   <EntityContainer Name="Entities"><EntitySet Name="Items" EntityType="Shop.Item"/>
    <EntitySet Name="Slow" EntityType="Shop.Item"/></EntityContainer>
  </Schema>
 </edmx:DataServices>
</edmx:Edmx>)",
                                                 "application/xml");
                             });
        server_.routes().Get("/svc/Items", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"value":[{"Id":1}]})", "application/json");
        });
    }

    QString Root() const { return server_.baseUrl() + QStringLiteral("/svc"); }

    TestHttpServer server_;
};

// A stop must reach a request that is already waiting for its answer, not just take effect between
// records.
TEST_F(ODataPlainServiceTest, StopFromTheProgressCallbackEndsAStalledRequest) {
    net::testing::StallingRoute stall(server_.routes(), "/svc/Slow");
    int calls = 0;
    reader_.onProgress = [&](TStatusInfo&, bool& stop) {
        ++calls;
        // Stop is asked for only once the request has reached the server; stopping earlier would
        // end the read before there was anything to interrupt.
        stop = stall.Arrived();
    };
    ASSERT_TRUE(Read(OData(Root(), QStringLiteral("Slow"))));
    EXPECT_TRUE(stall.Arrived());
    // Shows that the stop ended the request, and not the route giving up on its own after waiting.
    EXPECT_FALSE(stall.TimedOut());
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(rows_.isEmpty());
    // A stop asked for by the user is not an error: the read returns true and logs no Error line.
    EXPECT_TRUE(Lines("Error").isEmpty()) << log_.join(u'\n').toStdString();
}

// Reads the same set twice, with and without a password, to show when the warning appears and how
// often.
TEST_F(ODataPlainServiceTest, APasswordOverPlainHttpIsAWarning) {
    TReaderConnection c = OData(Root(), QStringLiteral("Items"));
    c.UserName = QStringLiteral("ann");
    c.Password = QStringLiteral("s3cret");
    ASSERT_TRUE(Read(c));
    EXPECT_EQ(rows_.size(), 1);
    // Once for the read, though metadata and records are two requests.
    EXPECT_EQ(Lines("Warning"), QStringList{"Warning|The password for " + server_.baseUrl() +
                                            " travels unencrypted (not over https)"});
    // The warning names the server only; the password itself must not reach any log line.
    EXPECT_FALSE(log_.join(u'\n').contains(QStringLiteral("s3cret")));
    // Without a password there is nothing to say.
    c.Password.clear();
    // The root is unchanged, so the same client is used again. The empty password has to replace
    // the old one in it, and the user name that remains does not cause a warning.
    ASSERT_TRUE(Read(c));
    EXPECT_TRUE(Lines("Warning").isEmpty());
}

}  // namespace
}  // namespace kestrava
