// TODATAAPI against the real OData v4 service of scripts/services.d/70-odata
// (entity sets, properties, every record over several pages, nulls), and
// against the in-process mock for what that service does not speak: the v2
// and v3 link forms, basic authentication, a proxy, metadata without entity
// sets and bodies that do not parse.
#include "services/odata/odata_api.h"

#include <gtest/gtest.h>

#include "platform/net/testing/test_http_server.h"
#include "services/web/service_error.h"

namespace kestrava {
namespace {

using net::testing::TestHttpServer;

// Points api_ at the running service and collects each delivered row in rows_. A test that sets
// stopAfter_ makes the handler ask for a stop once that many rows have arrived.
class ODataServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        api_.Url = qEnvironmentVariable("KESTRAVA_ODATA_URL");
        if (api_.Url.isEmpty()) {
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
                // FAIL returns from SetUp, so the skip below is not reached. After either of them
                // GoogleTest does not run the test body.
                FAIL() << "KESTRAVA_ODATA_URL not set (see scripts/services.d/70-odata)";
            }
            GTEST_SKIP() << "KESTRAVA_ODATA_URL not set (see scripts/services.d/70-odata)";
        }
        api_.onSetData = [this](const TTrValues& row, bool& abort) {
            rows_.push_back(row);
            // The row is stored first, so the size is at least 1 here and a stopAfter_ of 0 never
            // stops the read.
            abort = rows_.size() == stopAfter_;
        };
    }

    TODATAAPI api_;
    std::vector<TTrValues> rows_;
    std::size_t stopAfter_ = 0;
};

TEST_F(ODataServiceTest, ListsEntitySetsAndTheirProperties) {
    EXPECT_EQ(api_.GetListOfTables(), QStringLiteral("Books;Authors"));
    // Works from the metadata that GetListOfTables has just loaded, without another request.
    const TZUBFieldDefs fields = api_.GetFieldsForTable(QStringLiteral("Books"));
    QStringList names;
    for (const TZUBFieldDef& f : fields) {
        names << f.FieldName;
        // The name has already been appended, so the size of the list is the 1-based number of
        // this field.
        EXPECT_EQ(f.FieldNo, names.size());
        EXPECT_EQ(f.DataType, QStringLiteral("STRING"));
    }
    EXPECT_EQ(names.join(u','), QStringLiteral("ID,title,author,price,published,note"));
    // Pasted into the XPath expression, this name would make the condition true for every entity
    // set. Passed as a parameter it is plain text that equals no set's name.
    EXPECT_TRUE(api_.GetFieldsForTable(QStringLiteral("Books' or '1'='1")).empty());
}

TEST_F(ODataServiceTest, ReadsEveryRecordOverSeveralPages) {
    api_.GetTableRecords(QStringLiteral("Books"));
    ASSERT_EQ(rows_.size(), 2345u);  // three pages of at most 1,000
    // After a complete read both counters agree: two full pages and one of 345 records.
    EXPECT_EQ(api_.Records, 2345);
    EXPECT_EQ(api_.CurRecNo, 2345);
    EXPECT_FALSE(api_.Done);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // The IDs run from 1 without a gap, so a page that was lost, repeated or out of order
        // shows up at its first wrong row.
        ASSERT_EQ(rows_[i][0].StrValue, QString::number(i + 1));
    }
    // Index 4 holds ID 5. The column indexes follow the order of the properties: 1 is title, 3
    // price, 4 published and 5 note.
    const TTrValues& fifth = rows_[4];
    EXPECT_EQ(fifth[1].FieldName, QStringLiteral("title"));
    EXPECT_EQ(fifth[1].StrValue, QStringLiteral("Book 5"));
    EXPECT_EQ(fifth[3].StrValue, QStringLiteral("5.05"));
    EXPECT_EQ(fifth[4].StrValue, QStringLiteral("2000-01-06"));
    EXPECT_EQ(fifth[5].StrValue, QStringLiteral("Note 5: \"quoted\", café"));
    EXPECT_FALSE(fifth[5].ValueIsNull);
    EXPECT_TRUE(rows_[2][5].ValueIsNull);  // note of ID 3
    EXPECT_TRUE(rows_[2][5].StrValue.isEmpty());
    EXPECT_TRUE(rows_[6][4].ValueIsNull);  // published of ID 7

    // The second read uses the same object, which must reset its counters and Done itself. The
    // stop falls 500 records into the second page, so neither the rest of that page nor the third
    // page may be delivered.
    rows_.clear();
    stopAfter_ = 1500;
    api_.GetTableRecords(QStringLiteral("Books"));
    EXPECT_TRUE(api_.Done);
    EXPECT_EQ(rows_.size(), 1500u);
}

// Metadata of the v2 and v3 services (one schema for types, one for sets).
const char kOldMetadata[] = R"(<?xml version="1.0" encoding="utf-8"?>
<edmx:Edmx Version="1.0" xmlns:edmx="http://schemas.microsoft.com/ado/2007/06/edmx">
 <edmx:DataServices m:DataServiceVersion="2.0" xmlns:m="http://schemas.microsoft.com/ado/2007/08/dataservices/metadata">
  <Schema Namespace="Shop.Model" xmlns="http://schemas.microsoft.com/ado/2008/09/edm">
   <EntityType Name="Item"><Key><PropertyRef Name="Id"/></Key>
    <Property Name="Id" Type="Edm.Int32" Nullable="false"/>
    <Property Name="Name" Type="Edm.String"/>
    <Property Name="Price" Type="Edm.Decimal"/>
   </EntityType>
  </Schema>
  <Schema Namespace="Shop" xmlns="http://schemas.microsoft.com/ado/2008/09/edm">
   <EntityContainer Name="Entities" m:IsDefaultEntityContainer="true">
    <EntitySet Name="Items" EntityType="Shop.Model.Item"/>
   </EntityContainer>
  </Schema>
 </edmx:DataServices>
</edmx:Edmx>)";

// Runs api_ against a server inside the process that answers with kOldMetadata; each test adds its
// own route for the records.
class ODataMockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        server_ = std::make_unique<TestHttpServer>();
        api_.Url = server_->baseUrl() + QStringLiteral("/svc/");
        // The client needs the test authority's file to accept the server's certificate.
        api_.Http().setCaFile(TestHttpServer::CaFile());
        api_.onSetData = [this](const TTrValues& row, bool&) { rows_.push_back(row); };
        metadata_ = kOldMetadata;
        // Route patterns are regular expressions, so the dollar sign is escaped; bare, it would
        // mean the end of the text. The handler reads metadata_ when a request arrives, which lets
        // a test replace the document after SetUp.
        server_->routes().Get("/svc/\\$metadata",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  res.set_content(metadata_, "application/xml");
                              });
    }

    std::unique_ptr<TestHttpServer> server_;
    TODATAAPI api_;
    std::string metadata_;
    std::vector<TTrValues> rows_;
};

TEST_F(ODataMockTest, FollowsTheV2AndV3LinkForms) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
    };
    // The v3 case names its next page by a relative link and the v2 case by an absolute one. In
    // both, the second record spells "Name" in lower case and has no "Price", and the second page
    // holds an explicit null.
    const std::vector<Case> cases{
        {"v3",
         R"({"odata.metadata":"x","value":[{"Id":1,"Name":"a","Price":"1.50"},{"Id":2,"name":"lower"}],"odata.nextLink":"Items?page=2"})",
         R"({"value":[{"Id":3,"Name":null}]})"},
        {"v2",
         R"({"d":{"results":[{"__metadata":{"uri":"x"},"Id":1,"Name":"a","Price":"1.50"},{"Id":2,"name":"lower"}],"__next":"BASE/svc/Items?page=2"}})",
         R"({"d":{"results":[{"Id":3,"Name":null}]}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows_.clear();
        std::string first = c.first;
        // The server's address is known only at run time, so the absolute link gets it here in
        // place of the four letters.
        if (const auto at = first.find("BASE"); at != std::string::npos) {
            first.replace(at, 4, server_->baseUrl().toStdString());
        }
        // One route serves both pages and tells them apart by the "page" parameter. It captures
        // locals of this pass by reference, which is sound because the server is replaced before
        // the pass ends.
        server_->routes().Get(
            "/svc/Items", [&](const httplib::Request& req, httplib::Response& res) {
                res.set_content(req.has_param("page") ? c.second : first, "application/json");
            });
        api_.GetTableRecords(QStringLiteral("Items"));
        ASSERT_EQ(rows_.size(), 3u);
        EXPECT_EQ(api_.Records, 3);
        EXPECT_EQ(rows_[0][2].StrValue, QStringLiteral("1.50"));
        // A member whose name differs only by case fills nothing.
        EXPECT_TRUE(rows_[1][1].ValueIsNull);
        EXPECT_TRUE(rows_[1][2].ValueIsNull);  // missing
        EXPECT_EQ(rows_[2][0].StrValue, QStringLiteral("3"));
        EXPECT_TRUE(rows_[2][1].ValueIsNull);
        // Counted from the end, because the first case also requests the metadata, whereas the
        // second uses the copy that api_ kept.
        const auto sent = server_->requests();
        EXPECT_EQ(sent.back().target, "/svc/Items?page=2");
        EXPECT_EQ(sent[sent.size() - 2].header("Accept"), "application/json;odata=nometadata");
        EXPECT_EQ(sent[sent.size() - 2].target, "/svc/Items?$format=json");
        // A fresh routing table for the next case.
        server_ = std::make_unique<TestHttpServer>();
        // The new server has an address of its own, which Url must follow. SameOrigin compares
        // links with Url, so the old value would make the next case's link foreign.
        api_.Url = server_->baseUrl() + QStringLiteral("/svc/");
        server_->routes().Get("/svc/\\$metadata",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  res.set_content(metadata_, "application/xml");
                              });
    }
}

TEST_F(ODataMockTest, NextLinkToAnotherAddressIsRefused) {
    server_->routes().Get("/svc/Items", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"value":[{"Id":1}],"@odata.nextLink":"https://elsewhere.invalid/steal"})",
            "application/json");
    });
    EXPECT_THROW(api_.GetTableRecords(QStringLiteral("Items")), web::ServiceError);
    // The rows of a page are delivered before its link is examined, so the first page's record has
    // arrived when the error is raised.
    EXPECT_EQ(rows_.size(), 1u);
}

TEST_F(ODataMockTest, NextLinkToAPageAlreadyReadIsAnErrorNamingIt) {
    // The handler captures this by reference, so each pass of the loop below changes where the
    // second page leads without a new route.
    std::string back;
    server_->routes().Get("/svc/Items", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            req.has_param("page")
                ? R"({"value":[{"Id":2}],"@odata.nextLink":")" + back + "\"}"
                : std::string(R"({"value":[{"Id":1}],"@odata.nextLink":"Items?page=2"})"),
            "application/json");
    });
    // A page that names itself, and a second page that leads back to the first.
    for (const char* link : {"Items?page=2", "Items?$format=json"}) {
        SCOPED_TRACE(link);
        back = link;
        rows_.clear();
        try {
            api_.GetTableRecords(QStringLiteral("Items"));
            ADD_FAILURE() << "the pages were read again";
        } catch (const web::ServiceError& e) {
            // The message ends with the full address, to which the relative link was resolved: the
            // service root followed by the link.
            EXPECT_EQ(e.message(),
                      QStringLiteral("The service names a page it has already sent as the next "
                                     "one: ") +
                          api_.Url + QString::fromLatin1(link));
        }
        // The records 1 and 2 arrive once each. The error comes before any page is requested a
        // second time.
        EXPECT_EQ(rows_.size(), 2u);
    }
}

TEST_F(ODataMockTest, SendsBasicCredentials) {
    server_->routes().Get("/svc/Items", [](const httplib::Request& req, httplib::Response& res) {
        // Only this route asks for credentials; the metadata route of the fixture answers without
        // them.
        if (req.get_header_value("Authorization") != "Basic dTpw") {  // u:p
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"svc\"");
            return;
        }
        res.set_content(R"({"value":[{"Id":1}]})", "application/json");
    });
    api_.Username = QStringLiteral("u");
    api_.Password = QStringLiteral("p");
    api_.BasicAuthentication = true;
    api_.GetTableRecords(QStringLiteral("Items"));
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(server_->requests().back().header("Authorization"), "Basic dTpw");
}

TEST_F(ODataMockTest, ReadsThroughAProxy) {
    // The proxy speaks plain HTTP, and the service address below is http as well, so the client
    // sends it whole requests and the proxy can answer them itself instead of opening a tunnel.
    TestHttpServer proxy(TestHttpServer::Tls::Off);
    // One pattern takes every request, because a proxy receives the full address as its target and
    // not just a path.
    proxy.routes().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Proxy-Authorization") != "Basic cHg6eQ==") {  // px:y
            res.status = 407;
        } else if (req.target.ends_with("$metadata")) {
            res.set_content(metadata_, "application/xml");
        } else {
            res.set_content(R"({"value":[{"Id":7,"Name":"via proxy"}]})", "application/json");
        }
    });
    // The top-level domain "invalid" is reserved and never resolves, so an answer can only have
    // come through the proxy.
    api_.Url = QStringLiteral("http://odata.invalid/svc/");
    api_.ProxyServer = QStringLiteral("127.0.0.1");
    api_.ProxyPort = proxy.port();
    api_.ProxyUserName = QStringLiteral("px");
    api_.ProxyPassword = QStringLiteral("y");
    // Both the metadata and the records must pass through the proxy with the proxy's credentials;
    // a 407 for either would leave no row.
    api_.GetTableRecords(QStringLiteral("Items"));
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(rows_[0][1].StrValue, QStringLiteral("via proxy"));
    EXPECT_EQ(proxy.requests().back().target, "http://odata.invalid/svc/Items?$format=json");
}

TEST_F(ODataMockTest, MetadataWithoutEntitySetsListsNothing) {
    // Well-formed XML without an EntitySet element: the stylesheet gives empty text, and cutting
    // off the last separator must cope with that.
    metadata_ =
        R"(<edmx:Edmx xmlns:edmx="http://docs.oasis-open.org/odata/ns/edmx"><edmx:DataServices/></edmx:Edmx>)";
    EXPECT_EQ(api_.GetListOfTables(), QString());
}

TEST_F(ODataMockTest, BodiesThatDoNotParseRaise) {
    // The status is 200, so only parsing can reveal the wrong body. The error must carry the
    // status and the start of the text, which tell the user what the service really sent.
    server_->routes().Get("/svc/Items", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>Service Unavailable</html>", "text/html");
    });
    try {
        api_.GetTableRecords(QStringLiteral("Items"));
        ADD_FAILURE() << "no error";
    } catch (const web::ServiceError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("status 200"))) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("Service Unavailable"))) << e.what();
    }
    // The answer is parsed before the first row is delivered, so the handler has not been called.
    EXPECT_TRUE(rows_.empty());

    // A new instance has its own HTTP client, so the authority's file has to be set again. It also
    // starts without stored metadata.
    TODATAAPI fresh;
    fresh.Url = api_.Url;
    fresh.Http().setCaFile(TestHttpServer::CaFile());
    // The route serves this text from now on, so the error arises when the metadata is loaded,
    // before any stylesheet runs.
    metadata_ = "not xml";
    EXPECT_THROW(fresh.GetListOfTables(), web::ServiceError);
}

}  // namespace
}  // namespace kestrava
