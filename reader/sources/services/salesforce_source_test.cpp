// The Salesforce source through ReadData against the HTTPS mock: table and
// query reads over several pages, header lines, the record limit, an empty
// result and the per-Id fallback of the first request only.
#include <gtest/gtest.h>

#include "reader/sources/formats/testing/source_fixture.h"
#include "reader/sources/services/service_sources.h"
#include "services/salesforce/testing/salesforce_mock.h"

namespace kestrava {
namespace {

using K = TDataSourceType;
using testing::SalesforceMock;

// Three fields in mixed case: table reads build both their SELECT and their layout from this
// description, so the names and lengths expected below come from here.
const char kDescribe[] = R"({"name":"Account","fields":[
  {"name":"Id","type":"id","length":18},
  {"name":"Name","type":"string","length":255},
  {"name":"Revenue__c","type":"currency","length":0}]})";

// Revenue__c is an unquoted 12.50, so the expected text "12.50" also shows that the trailing zero
// of the JSON number survives.
std::string Account(const std::string& id, const std::string& name) {
    return R"({"attributes":{"type":"Account","url":"/x"},"Id":")" + id + R"(","Name":")" + name +
           R"(","Revenue__c":12.50})";
}

// A page of `total` records; `next` empty on the last page.
std::string Page(int total, const std::string& next, const std::vector<std::string>& records) {
    // The total is independent of the records given, so a test can announce three and put one on
    // the page. A non-empty next also turns done to false.
    std::string out = R"({"totalSize":)" + std::to_string(total) + R"(,"done":)" +
                      (next.empty() ? "true" : "false");
    if (!next.empty()) {
        out += R"(,"nextRecordsUrl":")" + next + '"';
    }
    out += R"(,"records":[)";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += (i ? "," : "") + records[i];
    }
    return out + "]}";
}

// Runs the Salesforce row reader of the fixture's data reader against a fresh mock per test. The
// reader's client lives through all reads of one test, so login reuse can be observed as well as
// rows.
class SalesforceSourceTest : public testing::FormatSourceTest {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        mock_ = std::make_unique<SalesforceMock>();
        auto& rowReader = static_cast<TSalesforceRowReader&>(reader_.RowReaderOf(K::dsSalesForce));
        mock_->Configure(rowReader.FSFAPI);
        // The fixture's handler is copied first because the next assignment replaces it. The
        // wrapper calls it, then notes for each row whether LastRecord was already set at that
        // moment.
        const TSetDataEvent record = reader_.onSetData;
        reader_.onSetData = [this, record](const TTrValues& row) {
            record(row);
            last_ << (reader_.Connection().LastRecord != 0);
        };
        mock_->routes().Get("/services/data/v31.0/sobjects/Account/describe/",
                            [](const httplib::Request&, httplib::Response& res) {
                                res.set_content(kDescribe, "application/json");
                            });
    }

    TReaderConnection Salesforce() const {
        TReaderConnection c = Connection(K::dsSalesForce);
        c.Environment = mock_->baseUrl();
        c.Client_id = QString::fromLatin1(SalesforceMock::kClientId);
        c.Client_Secret = QString::fromLatin1(SalesforceMock::kClientSecret);
        c.UserName = QString::fromLatin1(SalesforceMock::kUser);
        c.Password = QString::fromLatin1(SalesforceMock::kPassword);
        c.Security_Token = QString::fromLatin1(SalesforceMock::kSecurityToken);
        return c;
    }

    TReaderConnection Table() const {
        TReaderConnection c = Salesforce();
        c.IsTable = true;
        c.Tables = QStringLiteral("Account");
        return c;
    }

    // The query texts the mock was asked, in order.
    std::vector<std::string> Queries() const {
        std::vector<std::string> out;
        for (const auto& r : mock_->calls()) {
            // Only v29.0 paths count, which leaves out the v31.0 describe and single-record
            // requests. A first page is kept as its decoded query, a further page as its path.
            if (r.path.starts_with("/services/data/v29.0/")) {
                out.push_back(r.path == "/services/data/v29.0/query/" ? "q=" + Param(r.target, "q")
                                                                      : r.path);
            }
        }
        return out;
    }

    static std::string Param(const std::string& target, const std::string& name) {
        httplib::Params params;
        // Without a question mark find gives npos, and npos + 1 wraps to 0, so the whole target is
        // parsed instead of substr throwing.
        httplib::detail::parse_query_text(target.substr(target.find('?') + 1), params);
        const auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }

    std::unique_ptr<SalesforceMock> mock_;
    QList<bool> last_;
};

TEST_F(SalesforceSourceTest, TableReadOverTwoPagesWithHeaderLines) {
    mock_->routes().Get("/services/data/v29.0/query/", [](const httplib::Request&,
                                                          httplib::Response& res) {
        res.set_content(Page(3, "/services/data/v29.0/query/01g-2",
                             {Account("001A", "Ann"), Account("001B", "Bob")}),
                        "application/json");
    });
    mock_->routes().Get("/services/data/v29.0/query/01g-2", [](const httplib::Request&,
                                                               httplib::Response& res) {
        res.set_content(Page(3, "", {Account("001C", "Cy")}), "application/json");
    });
    struct Case {
        std::uint32_t headerLines;
        qsizetype rows;
        QString first;
    };
    // A record is skipped while its 1-based number is below HeaderLines. With 0 and 1 nothing is
    // skipped; with 2 record 1 (001A) is dropped, leaving two rows and a maximum of 3 - 1 = 2. The
    // login is the same in all cases, so just the first read renews it.
    for (const Case& t : {Case{0, 3, "001A"}, Case{1, 3, "001A"}, Case{2, 2, "001B"}}) {
        SCOPED_TRACE(t.headerLines);
        // The flags come from this fixture's own wrapper, so they have to be emptied between the
        // reads.
        last_.clear();
        TReaderConnection c = Table();
        c.HeaderLines = t.headerLines;
        ASSERT_TRUE(Read(c));
        ASSERT_EQ(rows_.size(), t.rows);
        EXPECT_EQ(rows_[0], (QStringList{t.first, t.first == "001A" ? "Ann" : "Bob", "12.50"}));
        EXPECT_EQ(rows_.last()[0], QStringLiteral("001C"));
        EXPECT_EQ(reader_.StatusInfo().Max, t.rows);
        EXPECT_TRUE(log_.contains(QStringLiteral("Information|Data Source has: %1 Record(s)")
                                      .arg(t.rows)));
        // The last-record flag falls on the last record, not before.
        EXPECT_EQ(last_.count(true), 1);
        EXPECT_TRUE(last_.last());
    }
    EXPECT_EQ(FieldNames(), (QStringList{"ID", "NAME", "REVENUE__C"}));
    EXPECT_EQ(reader_.FieldDescs[1].DataType, QStringLiteral("STRING"));
    EXPECT_EQ(reader_.FieldDescs[1].Length, 255);
    EXPECT_EQ(Queries().front(), "q=SELECT Id, Name, Revenue__c from Account");
    // One login serves every read.
    EXPECT_EQ(mock_->tokensIssued(), 1);
}

TEST_F(SalesforceSourceTest, QueryLayoutFromTheFirstRecordAndTheLimitStopsPaging) {
    const std::string owned =
        R"({"attributes":{"type":"Contact"},"Name":"A","Owner":{"attributes":{"type":"User"},"Name":"Bob"},"Email":"a@x"})";
    // A record whose related object is null names other fields.
    const std::string orphan = R"({"attributes":{"type":"Contact"},"Name":"B","Owner":null,"Email":"b@x"})";
    mock_->routes().Get("/services/data/v29.0/query/", [&](const httplib::Request&,
                                                           httplib::Response& res) {
        res.set_content(Page(3, "/services/data/v29.0/query/01g-2", {owned}), "application/json");
    });
    // Page 2 links to a page 3 that could be served, so the read ends at the limit and not for
    // lack of data.
    mock_->routes().Get(R"(/services/data/v29.0/query/01g-(\d))", [&](const httplib::Request& req,
                                                                      httplib::Response& res) {
        const std::string page = req.matches[1];
        res.set_content(Page(3, page == "2" ? "/services/data/v29.0/query/01g-3" : "", {orphan}),
                        "application/json");
    });
    TReaderConnection c = Salesforce();
    c.SelectStatement = QStringLiteral("SELECT Name, Owner.Name, Email FROM Contact");
    // ReadAllData must be off for the number to count. Record 1 gives CurRecNo 1, below 2; record
    // 2 reaches it, logs the limit and sets Abort.
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    ASSERT_TRUE(Read(c));
    // Brackets stay in the layout's names; they are stripped only for the comparison when values
    // are placed.
    EXPECT_EQ(FieldNames(), (QStringList{"[CONTACT.NAME]", "[OWNER.USER.NAME]", "[CONTACT.EMAIL]"}));
    EXPECT_EQ(reader_.FieldDescs[1].DataType, QStringLiteral("WIDESTRING"));
    EXPECT_EQ(reader_.FieldDescs[1].Length, 20);
    ASSERT_EQ(rows_.size(), 2);
    EXPECT_EQ(rows_[0], (QStringList{"A", "Bob", "a@x"}));
    // Values are placed by name: nothing in the orphan matches the owner's field, which stays
    // null, and the Email still lands in the third column instead of moving up to the second.
    EXPECT_EQ(rows_[1], (QStringList{"B", "", "b@x"}));
    EXPECT_EQ(nulls_[1], (QList<bool>{false, true, false}));
    EXPECT_EQ(Lines("Information").filter("Read first ").size(), 1);
    EXPECT_EQ(Queries(), (std::vector<std::string>{"q=" + c.SelectStatement.toStdString(),
                                                   "/services/data/v29.0/query/01g-2"}));
}

// A total of 0 ends the read before any further paging. It counts as a success: Read returns true
// with no rows, plus the log line.
TEST_F(SalesforceSourceTest, EmptyResultLogsNoData) {
    mock_->routes().Get("/services/data/v29.0/query/", [](const httplib::Request&,
                                                          httplib::Response& res) {
        res.set_content(Page(0, "", {}), "application/json");
    });
    TReaderConnection c = Salesforce();
    c.SelectStatement = QStringLiteral("SELECT Name FROM Contact WHERE Name = 'none'");
    ASSERT_TRUE(Read(c));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(log_.contains(QStringLiteral("Information|No data was returned")));
    EXPECT_EQ(noData_, 1);
}

// When the first query is refused, the client asks for the Ids alone and fetches each record by
// its Id. A failure on a later page has no such fallback and ends the read with an exception.
TEST_F(SalesforceSourceTest, RefusedFieldQueryFallsBackToIdsOnTheFirstRequestOnly) {
    mock_->routes().Get("/services/data/v29.0/query/", [](const httplib::Request& req,
                                                          httplib::Response& res) {
        if (req.get_param_value("q") != "SELECT Id from Account") {
            res.status = 400;
            res.set_content(R"([{"message":"too many fields"}])", "application/json");
            return;
        }
        // One of two announced records, with a link to the page that fails, so the read must go on
        // after the fallback.
        res.set_content(Page(2, "/services/data/v29.0/query/01g-2",
                             {R"({"attributes":{"type":"Account"},"Id":"001A"})"}),
                        "application/json");
    });
    mock_->routes().Get("/services/data/v29.0/query/01g-2", [](const httplib::Request&,
                                                               httplib::Response& res) {
        res.status = 500;
        res.set_content(R"([{"message":"server down"}])", "application/json");
    });
    mock_->routes().Get("/services/data/v31.0/sobjects/Account/001A",
                        [](const httplib::Request&, httplib::Response& res) {
                            res.set_content(R"({"Id":"001A","Name":"Ann","Revenue__c":null})",
                                            "application/json");
                        });
    EXPECT_ANY_THROW(Read(Table()));
    // The exception leaves the first page's row in place, because it was delivered before the
    // second page was requested.
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0], (QStringList{"001A", "Ann", ""}));
    EXPECT_EQ(nulls_[0], (QList<bool>{false, false, true}));
    // The list ends with the failed page: no second Id query follows the 500. The fetch of 001A is
    // absent since it went to v31.0.
    EXPECT_EQ(Queries(),
              (std::vector<std::string>{"q=SELECT Id, Name, Revenue__c from Account",
                                        "q=SELECT Id from Account",
                                        "/services/data/v29.0/query/01g-2"}));
}

}  // namespace
}  // namespace kestrava
