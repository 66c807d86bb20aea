// The Brightpearl client and source through ReadData against an HTTPS mock:
// the token request, paging by firstResult, the product group of brand,
// order pages flattened into 77 columns, a page that does not advance, and
// a refused token ending the read with an Error line.
#include <gtest/gtest.h>

#include "platform/net/testing/test_http_server.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "reader/sources/services/service_sources.h"

namespace kestrava {
namespace {

using K = TDataSourceType;
using net::testing::TestHttpServer;
using web::Json;

// Runs reads against a mock that plays both the token service and the search service. SetUp points
// the row reader's client at the mock and wraps the record callback so that each test also sees
// the last-record flag.
class BrightpearlSourceTest : public testing::FormatSourceTest {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        server_ = std::make_unique<TestHttpServer>();
        // Asking for the row reader creates it before any read. The data reader keeps it, so the
        // host and certificate set here are the ones the later read uses.
        auto& rowReader = static_cast<TBrightpearlRowReader&>(reader_.RowReaderOf(K::dsBrightPearl));
        // The %1 takes the data centre, so Server "eu1" leads to the "/dc-eu1" routes below.
        rowReader.FBPAPI.HostPattern = server_->baseUrl() + QStringLiteral("/dc-%1");
        rowReader.FBPAPI.Http().setCaFile(TestHttpServer::CaFile());
        server_->routes().Post("/dc-eu1/acct/authorise", [this](const httplib::Request& req,
                                                               httplib::Response& res) {
            const Json body = Json::parse(req.body);
            // The password holds a double quote, so the login succeeds only if the client escapes
            // it properly in the JSON body.
            if (body["apiAccountCredentials"]["password"] != "pa\"ss") {
                res.status = 401;
                res.set_content(R"({"errors":[{"code":"GWYB-001","message":"bad login"}]})",
                                "application/json");
                return;
            }
            res.set_content(R"({"response":"tok-1"})", "application/json");
        });
        // The fixture's own callback is copied first and called from the new one, so rows_ is
        // still filled while last_ gains one flag per record in the same order.
        const TSetDataEvent record = reader_.onSetData;
        reader_.onSetData = [this, record](const TTrValues& row) {
            record(row);
            last_ << (reader_.Connection().LastRecord != 0);
        };
    }

    static TReaderConnection Brightpearl(const QString& service) {
        TReaderConnection c = Connection(K::dsBrightPearl);
        c.UserName = QStringLiteral("acct");
        c.Email = QStringLiteral("ann@example.com");
        c.Password = QStringLiteral("pa\"ss");
        c.Server = QStringLiteral("eu1");
        c.DataBase = service;
        return c;
    }

    // A search answer of results first..last of `available`, ids as values.
    static std::string SearchPage(int available, int first, int last) {
        Json page;
        Json& meta = page["response"]["metaData"];
        meta["resultsAvailable"] = available;
        // Results 1 to 500 give 500. A last below first, such as 3 and 2, describes an empty page:
        // the count is 0 and the loop below adds no results.
        meta["resultsReturned"] = last >= first ? last - first + 1 : 0;
        meta["firstResult"] = first;
        meta["lastResult"] = last;
        meta["columns"] = Json::array({{{"name", "brandId"}, {"reportDataType", "INTEGER"}},
                                       {{"name", "name"}, {"reportDataType", "STRING"}}});
        Json results = Json::array();
        for (int i = first; i <= last; ++i) {
            results.push_back(Json::array({i, "Brand " + std::to_string(i)}));
        }
        page["response"]["results"] = results;
        return page.dump();
    }

    // Only the GET requests, in order of arrival, so the token POST does not get in the way of
    // checks on paging.
    std::vector<std::string> Targets() const {
        std::vector<std::string> out;
        for (const auto& r : server_->requests()) {
            if (r.method == "GET") {
                out.push_back(r.target);
            }
        }
        return out;
    }

    std::unique_ptr<TestHttpServer> server_;
    QList<bool> last_;
};

// 1200 results need three pages, starting at 1, 501 and 1001, the last of them holding 200
// records.
TEST_F(BrightpearlSourceTest, PagesOfFiveHundredAtTheProductGroup) {
    server_->routes().Get("/dc-eu1/2.0.0/acct/product-service/brand-search",
                          [](const httplib::Request& req, httplib::Response& res) {
                              const int first = std::stoi(req.get_param_value("firstResult"));
                              res.set_content(SearchPage(1200, first, std::min(first + 499, 1200)),
                                              "application/json");
                          });
    TReaderConnection c = Brightpearl(QStringLiteral("brand"));
    // The search string is already percent-encoded. The addresses checked below show that it must
    // be sent as it is, since encoding it again would turn %25 into %2525.
    c.SearchString = QStringLiteral("name=B%25");
    ASSERT_TRUE(Read(c));
    EXPECT_FALSE(reader_.ErrorSeen());
    ASSERT_EQ(rows_.size(), 1200);
    // Index 700 lies on the second page (501 to 1000), so this fails if paging repeats or loses a
    // record at the first page boundary.
    EXPECT_EQ(rows_[700], (QStringList{"701", "Brand 701"}));
    EXPECT_EQ(FieldNames(), (QStringList{"[BRANDID]", "[NAME]"}));
    EXPECT_EQ(reader_.FieldDescs[0].DataType, QStringLiteral("INTEGER"));
    EXPECT_EQ(reader_.FieldDescs[0].Length, 20);
    EXPECT_EQ(reader_.StatusInfo().Max, 1200);
    // A flag raised at the end of every page would be counted three times here.
    EXPECT_EQ(last_.count(true), 1);
    EXPECT_TRUE(last_.last());
    const std::string base = "/dc-eu1/2.0.0/acct/product-service/brand-search?pageSize=500&firstResult=";
    EXPECT_EQ(Targets(), (std::vector<std::string>{base + "1&name=B%25", base + "501&name=B%25",
                                                   base + "1001&name=B%25"}));
    const auto sent = server_->requests();
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[1].header("brightpearl-auth"), "tok-1");
    // One token serves every page.
    EXPECT_EQ(sent.size(), 4u);
}

// An order read takes two steps: the search yields only ids, then the orders themselves are
// fetched by those ids and spread into one record per order row.
TEST_F(BrightpearlSourceTest, OrderPageIsFlattenedOneRecordPerOrderRow) {
    server_->routes().Get("/dc-eu1/2.0.0/acct/order-service/order-search",
                          [](const httplib::Request&, httplib::Response& res) {
                              // Ids 7 and 12: a range 7-12 would fetch orders outside the search.
                              res.set_content(R"({"response":{"metaData":{"resultsAvailable":2,
                                "resultsReturned":2,"firstResult":1,"lastResult":2,
                                "columns":[{"name":"orderId"}]},"results":[[7],[12]]}})",
                                              "application/json");
                          });
    // The mock knows only the list "7,12", so a request that writes the ids in another form finds
    // no route and the read fails.
    server_->routes().Get("/dc-eu1/2.0.0/acct/order-service/order/7,12", [](const httplib::Request&,
                                                                           httplib::Response& res) {
        res.set_content(R"({"response":[
          {"id":7,"reference":"say \"hi\"","orderStatus":{"orderStatusId":4,"name":"Paid"},
           "invoices":[{"invoiceReference":"INV-1"}],
           "parties":{"billing":{"email":"bill@example.com"}},
           "orderRows":{"101":{"productSku":"A-1","quantity":{"magnitude":"2.0000"},
                               "rowValue":{"rowNet":{"value":"10.00"}}},
                        "102":{"productSku":"B-2","quantity":{"magnitude":"1.0000"}}}},
          {"id":12,"parentOrderId":null}]})",
                        "application/json");
    });
    ASSERT_TRUE(Read(Brightpearl(QStringLiteral("order"))));
    ASSERT_EQ(reader_.Row().size(), 77u);
    EXPECT_EQ(FieldNames()[0], QStringLiteral("[ID]"));
    EXPECT_EQ(FieldNames()[49], QStringLiteral("[BILLINGCONTACTID]"));
    EXPECT_EQ(FieldNames()[76], QStringLiteral("[PARENTORDERROWID]"));
    // Order 7 gives two records, one for each of its rows, and order 12 gives one.
    ASSERT_EQ(rows_.size(), 3);
    EXPECT_EQ(rows_[0][0], QStringLiteral("7"));
    EXPECT_EQ(rows_[0][3], QStringLiteral("say \"hi\""));
    EXPECT_EQ(rows_[0][5], QStringLiteral("Paid"));
    // A nested list does not get columns of its own; it is kept as compact JSON text in a single
    // column.
    EXPECT_EQ(rows_[0][14], QStringLiteral("[{\"invoiceReference\":\"INV-1\"}]"));
    EXPECT_EQ(rows_[0][60], QStringLiteral("bill@example.com"));
    EXPECT_EQ(rows_[0][64], QStringLiteral("A-1"));
    EXPECT_EQ(rows_[0][65], QStringLiteral("2.0000"));
    EXPECT_EQ(rows_[0][70], QStringLiteral("10.00"));
    EXPECT_EQ(rows_[1][64], QStringLiteral("B-2"));
    // Row 102 has no rowValue, so its net value must be null and not the "10.00" left over from
    // row 101.
    EXPECT_TRUE(nulls_[1][70]);
    // An order without rows is still one record.
    EXPECT_EQ(rows_[2][0], QStringLiteral("12"));
    EXPECT_TRUE(nulls_[2][1]);
    // Order 12 has no rows, so the column that held the product SKU above is null here.
    EXPECT_TRUE(nulls_[2][64]);
    // The order search asks for an explicit sort by id, which the brand search does not.
    EXPECT_EQ(Targets().front(),
              "/dc-eu1/2.0.0/acct/order-service/order-search?pageSize=500&firstResult=1"
              "&sort=orderId|ASC");
}

// Two ways a read can end early, both without an exception: the service stops giving results
// before the number it promised, and the login is refused.
TEST_F(BrightpearlSourceTest, EmptyPageEndsTheReadAndARefusedLoginIsAnError) {
    int pages = 0;
    server_->routes().Get("/dc-eu1/2.0.0/acct/contact-service/contact-search",
                          [&](const httplib::Request& req, httplib::Response& res) {
                              ++pages;
                              // The service claims 5 results but gives only 2.
                              const bool firstPage = req.get_param_value("firstResult") == "1";
                              // The second answer starts at 3 and ends at 2, so it is empty
                              // although the total still says 5.
                              res.set_content(firstPage ? SearchPage(5, 1, 2) : SearchPage(5, 3, 2),
                                              "application/json");
                          });
    TReaderConnection c = Brightpearl(QStringLiteral("contact"));
    // Skips the first record, so of the two the service gives only "2" arrives.
    c.HeaderLines = 2;
    ASSERT_TRUE(Read(c));
    // The empty page has to end the paging. A client that trusted the total of 5 would keep asking
    // for result 3 for ever.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(rows_, (QList<QStringList>{{"2", "Brand 2"}}));
    EXPECT_FALSE(reader_.ErrorSeen());

    c.Password = QStringLiteral("wrong");
    // Switching off drops the row reader together with its client, so the next read has to log in
    // again, now with the wrong password. The new object knows nothing of the mock, which is why
    // host and certificate are set once more.
    reader_.SwitchOff(TRowReaderId::BrightPearl);
    auto& rowReader = static_cast<TBrightpearlRowReader&>(reader_.RowReaderOf(K::dsBrightPearl));
    rowReader.FBPAPI.HostPattern = server_->baseUrl() + QStringLiteral("/dc-%1");
    rowReader.FBPAPI.Http().setCaFile(TestHttpServer::CaFile());
    // The read still reports true, because ReadBrightpearl logs the refusal instead of throwing
    // it. The failure shows only in ErrorSeen and the log.
    ASSERT_TRUE(Read(c));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(reader_.ErrorSeen());
    ASSERT_EQ(Lines("Error").size(), 1);
    EXPECT_TRUE(Lines("Error")[0].contains(QStringLiteral("401"))) << Lines("Error")[0].toStdString();
    // The error line must carry the status but never the password that was sent.
    EXPECT_FALSE(Lines("Error")[0].contains(QStringLiteral("wrong")));
}

}  // namespace
}  // namespace kestrava
