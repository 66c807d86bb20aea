// TSalesForceAPI against the in-process HTTPS mock: the token and its
// renewal, object list, describe cache, query pages and row flattening, the
// per-Id reading, record calls with their error texts, and the Bulk calls.
#include "services/salesforce/salesforce_api.h"

#include <gtest/gtest.h>

#include "services/salesforce/testing/salesforce_mock.h"
#include "services/web/service_error.h"

namespace kestrava {
namespace {

using testing::SalesforceMock;

// Each field leaves out some members, so the describe test also sees what a missing length,
// precision or scale turns into.
const char kDescribe[] = R"({"name":"Account","fields":[
  {"name":"Id","type":"id","length":18,"nillable":false,"defaultValue":null},
  {"name":"Name","type":"string","length":255,"nillable":false,"defaultValue":"none"},
  {"name":"Revenue__c","type":"currency","precision":18,"scale":2,"nillable":true,"defaultValue":null}]})";

// Connects a client to a fresh mock server for each test, with a clock the test moves by hand and
// a receiver that collects the delivered rows.
class SalesForceAPITest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        mock_ = std::make_unique<SalesforceMock>();
        mock_->Configure(api_);
        // Expiry is measured against now_, so a test passes half an hour by changing a member
        // instead of waiting.
        api_.Clock = [this] { return now_; };
        api_.onSetData = [this](const TTrValues& row, bool& abort) {
            rows_.push_back(row);
            // The row is stored before the comparison, so the size is at least 1 and the default
            // stopAfter_ of 0 never aborts.
            abort = rows_.size() == stopAfter_;
        };
        // The description is served to all tests here, as both the describe test and the per-Id
        // reading need it.
        mock_->routes().Get("/services/data/v31.0/sobjects/Account/describe/",
                            [](const httplib::Request&, httplib::Response& res) {
                                res.set_content(kDescribe, "application/json");
                            });
    }

    // Every page of a query.
    void ReadAll(const QString& sql) {
        // The loop a caller is expected to write: GetRecords delivers the first page and
        // GetMoreData the others until Done, which an abort sets as well.
        api_.GetRecords(sql);
        while (!api_.Done) {
            api_.GetMoreData();
        }
    }

    // Declared before api_ and so destroyed after it: the server outlives the client that talks to
    // it.
    std::unique_ptr<SalesforceMock> mock_;
    TSalesForceAPI api_;
    QDateTime now_ = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    std::vector<TTrValues> rows_;
    std::size_t stopAfter_ = 0;
};

// The first call has no token and sends two requests, one for the token and one for the list. The
// clock then goes to the limit and one millisecond past it.
TEST_F(SalesForceAPITest, TokenTravelsInTheBodyAndIsRenewedAfterThirtyMinutes) {
    mock_->routes().Get(
        "/services/data/v31.0/sobjects/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                R"({"maxBatchSize":200,"sobjects":[{"name":"Account"},{"name":"Contact"}]})",
                "application/json");
        });
    EXPECT_EQ(api_.GetListOfTables(), QStringLiteral("Account;Contact"));
    EXPECT_EQ(api_.maxBatchSize, 200);
    const auto sent = mock_->server().requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/services/oauth2/token");  // nothing in the address
    EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // Password and security token are joined and then encoded as one value: the space becomes %20,
    // the plus %2B and the equals sign %3D.
    EXPECT_NE(sent[0].body.find("password=pa%20ss%2Bword"
                                "TOKEN%3D1"),
              std::string::npos)
        << sent[0].body;
    EXPECT_EQ(sent[1].header("Authorization"), "OAuth tok1");
    EXPECT_EQ(api_.Instance_url(), mock_->baseUrl());

    // Exactly 1,800,000 ms after the token request, which is not more than the limit, so the token
    // is kept. One millisecond later the next call fetches the second one.
    now_ = now_.addSecs(30 * 60);
    api_.GetListOfTables();
    EXPECT_EQ(mock_->tokensIssued(), 1);
    now_ = now_.addMSecs(1);
    api_.GetListOfTables();
    EXPECT_EQ(mock_->tokensIssued(), 2);
    // The new token has to be in the very request that noticed the expiry, not just in the one
    // after it.
    EXPECT_EQ(mock_->calls().back().header("Authorization"), "OAuth tok2");
    EXPECT_EQ(api_.Access_token(), QStringLiteral("tok2"));
}

// Checks how the three described fields are mapped, then counts the describe requests with and
// without a renewal between the calls.
TEST_F(SalesForceAPITest, DescribesOncePerObjectAndAgainAfterRenewal) {
    const TZUBFieldDefs& fields = api_.GetFieldsForTable(QStringLiteral("Account"));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].FieldName, QStringLiteral("Id"));
    EXPECT_TRUE(fields[0].PK);
    // The service sends "id" in lower case; DataType holds it in upper case, and PK is set from
    // it.
    EXPECT_EQ(fields[0].DataType, QStringLiteral("ID"));
    // A JSON null as default arrives as the text "null", not as an empty text.
    EXPECT_EQ(fields[0].DBDefault, QStringLiteral("null"));
    EXPECT_TRUE(fields[1].Mandatory);
    EXPECT_EQ(fields[1].Length, 255);
    EXPECT_EQ(fields[1].DBDefault, QStringLiteral("none"));
    EXPECT_EQ(fields[2].FieldNo, 3);
    EXPECT_FALSE(fields[2].Mandatory);
    EXPECT_EQ(fields[2].Precision, 18);
    EXPECT_EQ(fields[2].Scale, 2);
    // The currency field has no "length" in the description, which gives 0.
    EXPECT_EQ(fields[2].Length, 0);

    api_.GetFieldsForTable(QStringLiteral("Account"));
    // calls() leaves out the token request, so 1 is the describe request alone; the second
    // GetFieldsForTable was answered from the cache.
    EXPECT_EQ(mock_->calls().size(), 1u);
    // The renewal empties the list that `fields` refers to, so nothing reads `fields` after this
    // line.
    api_.Renew();
    api_.GetFieldsForTable(QStringLiteral("Account"));
    EXPECT_EQ(mock_->calls().size(), 2u);
}

// One query over two pages with the awkward values: quotes and backslashes, a related object with
// another inside it, a null, a number too long for a double, and the text "null".
TEST_F(SalesForceAPITest, QueryPagesAreFlattenedIntoRows) {
    std::string firstQuery;
    mock_->routes().Get("/services/data/v29.0/query/", [&](const httplib::Request& req,
                                                           httplib::Response& res) {
        // The mock hands over the decoded parameter, so the comparison below shows that the "&" in
        // the condition came through the encoding.
        firstQuery = req.get_param_value("q");
        res.set_content(
            R"({"totalSize":3,"done":false,"nextRecordsUrl":"/services/data/v29.0/query/01g-2000","records":[
          {"attributes":{"type":"Contact","url":"/x"},"LastName":"O\"Brien \\ Caf\u00e9",
           "Account":{"attributes":{"type":"Account"},"Name":"Acme","Owner":{"attributes":{"type":"User"},"Alias":"jd"}},
           "Phone":null,"Amount":12345678901234567890.50,"Count":7},
          {"attributes":{"type":"Contact"},"LastName":"null","Account":null,"Phone":"1","Amount":1.0,"Count":8}]})",
            "application/json");
    });
    // The path given as nextRecordsUrl on the first page; the client puts it behind the instance
    // address unchanged.
    mock_->routes().Get("/services/data/v29.0/query/01g-2000", [](const httplib::Request&,
                                                                  httplib::Response& res) {
        res.set_content(
            R"({"totalSize":3,"done":true,"records":[{"attributes":{"type":"Contact"},"LastName":"Last"}]})",
            "application/json");
    });
    ReadAll(QStringLiteral("SELECT LastName, Account.Name FROM Contact WHERE Name = 'a&b'"));
    EXPECT_EQ(firstQuery, "SELECT LastName, Account.Name FROM Contact WHERE Name = 'a&b'");
    EXPECT_EQ(api_.Records, 3);
    // Counted on across the pages: two records on the first and one on the second.
    EXPECT_EQ(api_.CurRecNo, 3);
    ASSERT_EQ(rows_.size(), 3u);

    const TTrValues& r = rows_[0];
    // LastName, Name and Owner from the related account, Phone, Amount and Count make six. The
    // "attributes" members give no value, neither the record's own nor that of the account.
    ASSERT_EQ(r.size(), 6u);
    // Owner lies two levels down and so stays JSON text in one value. Amount keeps all its digits
    // and the final zero, which would be lost if it went through a floating-point number.
    const std::vector<std::pair<QString, QString>> want{
        {QStringLiteral("[CONTACT.LASTNAME]"), QStringLiteral("O\"Brien \\ Café")},
        {QStringLiteral("[ACCOUNT.ACCOUNT.NAME]"), QStringLiteral("Acme")},
        {QStringLiteral("[ACCOUNT.ACCOUNT.OWNER]"),
         QStringLiteral(R"({"attributes":{"type":"User"},"Alias":"jd"})")},
        {QStringLiteral("[CONTACT.PHONE]"), QString()},
        {QStringLiteral("[CONTACT.AMOUNT]"), QStringLiteral("12345678901234567890.50")},
        {QStringLiteral("[CONTACT.COUNT]"), QStringLiteral("7")}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        // The numbers run on through the related fields without a gap or a restart.
        EXPECT_EQ(r[i].FieldID, std::int32_t(i) + 1);
        EXPECT_EQ(r[i].FieldName, want[i].first);
        EXPECT_EQ(r[i].StrValue, want[i].second);
    }
    EXPECT_TRUE(r[3].ValueIsNull);
    EXPECT_FALSE(r[0].ValueIsNull);
    // A related record that is null is a null value; the text "null" is text.
    EXPECT_EQ(rows_[1][0].StrValue, QStringLiteral("null"));
    EXPECT_FALSE(rows_[1][0].ValueIsNull);
    // With no related object there is no related type to name, so the column is called after the
    // record's own type: [CONTACT.ACCOUNT] instead of [ACCOUNT.ACCOUNT.NAME].
    EXPECT_EQ(rows_[1][1].FieldName, QStringLiteral("[CONTACT.ACCOUNT]"));
    EXPECT_TRUE(rows_[1][1].ValueIsNull);
}

// An abort has to end both the page and the query, and a finished query has to leave no next page
// behind.
TEST_F(SalesForceAPITest, QueryAllDoneAndAbort) {
    int pages = 0;
    mock_->routes().Get(
        "/services/data/v29.0/queryAll/", [&](const httplib::Request&, httplib::Response& res) {
            ++pages;
            res.set_content(R"({"totalSize":4,"done":false,"nextRecordsUrl":"/next","records":[
          {"attributes":{"type":"A"},"N":"1"},{"attributes":{"type":"A"},"N":"2"}]})",
                            "application/json");
        });
    api_.UseQueryAll = true;
    // Stops at the first of the page's two records. The service says "done":false, so Done can be
    // true below only because of the abort.
    stopAfter_ = 1;
    api_.GetRecords(QStringLiteral("SELECT N FROM A"));
    EXPECT_TRUE(api_.Done);
    EXPECT_EQ(rows_.size(), 1u);
    // One page was asked for, which also shows that UseQueryAll chose the queryAll address, the
    // only query route set up so far.
    EXPECT_EQ(pages, 1);

    mock_->routes().Get(
        "/services/data/v29.0/query/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"totalSize":0,"done":true,"records":[]})", "application/json");
        });
    api_.UseQueryAll = false;
    // stopAfter_ is still 1, but an empty result calls no receiver. NextUrl still holds "/next"
    // from the aborted query until this answer clears it.
    ReadAll(QStringLiteral("SELECT N FROM A"));
    EXPECT_EQ(api_.Records, 0);
    EXPECT_TRUE(api_.NextUrl.isEmpty());
}

// The pages form a ring: the query names /p2, /p2 names /p3, and /p3 names /p2 again. Without the
// check ReadAll would not end.
TEST_F(SalesForceAPITest, NextPageAlreadyReadIsAnErrorNamingIt) {
    const auto page = [](const char* next) {
        return std::string(R"({"totalSize":9,"done":false,"nextRecordsUrl":")") + next +
               R"(","records":[{"attributes":{"type":"A"},"N":"1"}]})";
    };
    mock_->routes().Get("/services/data/v29.0/query/",
                        [&](const httplib::Request&, httplib::Response& res) {
                            res.set_content(page("/p2"), "application/json");
                        });
    mock_->routes().Get("/p2", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("/p3"), "application/json");
    });
    mock_->routes().Get("/p3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("/p2"), "application/json");
    });
    try {
        ReadAll(QStringLiteral("SELECT N FROM A"));
        // Reached only if the loop ends without an error.
        ADD_FAILURE() << "the pages were read again";
    } catch (const web::ServiceError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The service names a page it has already sent as the next one: "
                                 "/p2"));
    }
    // One row each from the query page, /p2 and /p3: what came before the repeated link has been
    // delivered by the time the error is raised.
    EXPECT_EQ(rows_.size(), 3u);
    // A new query starts with no page read.
    rows_.clear();
    // If the set of pages read outlived its query, /p2 would be refused right after the first page
    // and one row would arrive instead of three.
    EXPECT_THROW(ReadAll(QStringLiteral("SELECT N FROM A")), web::ServiceError);
    EXPECT_EQ(rows_.size(), 3u);
}

// The status is 200, so the request itself succeeds and the error has to come from reading the
// body.
TEST_F(SalesForceAPITest, AnswerThatIsNotJsonRaisesWithStatusAndBody) {
    mock_->routes().Get("/services/data/v29.0/query/",
                        [](const httplib::Request&, httplib::Response& res) {
                            res.set_content("<html>maintenance</html>", "text/html");
                        });
    try {
        api_.GetRecords(QStringLiteral("SELECT Id FROM A"));
        ADD_FAILURE() << "no error";
    } catch (const web::ServiceError& e) {
        // The message has to carry both the status and the start of the body, so the user can see
        // what the service sent in place of JSON.
        EXPECT_TRUE(e.message().contains(QLatin1String("status 200"))) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("<html>maintenance"))) << e.what();
    }
    EXPECT_TRUE(rows_.empty());
}

// The query of all three fields is refused and the one for Id alone is answered. Each record is
// then read in two halves, and the rows have to look as if they came from one request.
TEST_F(SalesForceAPITest, RefusedFullQueryFallsBackToTwoRequestsPerRecord) {
    std::vector<std::string> fieldLists;
    mock_->routes().Get(
        "/services/data/v29.0/query/", [](const httplib::Request& req, httplib::Response& res) {
            // Only the fallback query gets records; the query that names all the fields gets
            // status 400.
            if (req.get_param_value("q") != "SELECT Id from Account") {
                res.status = 400;
                res.set_content(R"([{"message":"too many fields","errorCode":"MALFORMED_QUERY"}])",
                                "application/json");
                return;
            }
            res.set_content(R"({"totalSize":2,"done":true,"records":[
          {"attributes":{"type":"Account"},"Id":"001A"},{"attributes":{"type":"Account"},"Id":"001B"}]})",
                            "application/json");
        });
    // The group in the pattern catches the record's Id, so the answer can name the record it
    // belongs to.
    mock_->routes().Get(R"(/services/data/v31.0/sobjects/Account/(001\w))",
                        [&](const httplib::Request& req, httplib::Response& res) {
                            const std::string fields = req.get_param_value("fields");
                            fieldLists.push_back(fields);
                            const std::string id = req.matches[1];
                            res.set_content(
                                fields == "Id,Name"
                                    ? R"({"Id":")" + id + R"(","Name":"N)" + id + R"("})"
                                    : std::string(R"({"Revenue__c":null})"),
                                "application/json");
                        });
    api_.GetTableRecords(QStringLiteral("Account"));
    // Three fields split into two and one, and the two records follow each other: four requests,
    // with both halves of 001A before those of 001B.
    EXPECT_EQ(fieldLists,
              (std::vector<std::string>{"Id,Name", "Revenue__c", "Id,Name", "Revenue__c"}));
    ASSERT_EQ(rows_.size(), 2u);
    ASSERT_EQ(rows_[1].size(), 3u);
    // Rows read by Id carry the described name, not the bracketed form of query rows.
    EXPECT_EQ(rows_[1][0].FieldName, QStringLiteral("Id"));
    EXPECT_EQ(rows_[1][0].StrValue, QStringLiteral("001B"));
    EXPECT_EQ(rows_[1][1].StrValue, QStringLiteral("N001B"));
    // The number comes from the description, so the field from the second request still has 3 and
    // does not start again at 1.
    EXPECT_EQ(rows_[1][2].FieldID, 3);
    EXPECT_TRUE(rows_[1][2].ValueIsNull);
    // The two Id records are counted; the four requests that read their fields are not.
    EXPECT_EQ(api_.CurRecNo, 2);
}

// Runs the record calls against a service that accepts, refuses by status, or refuses inside a
// successful answer, and compares the texts left for the user.
TEST_F(SalesForceAPITest, RecordCallsAndTheirErrorTexts) {
    auto& routes = mock_->routes();
    routes.Post("/services/data/v31.0/sobjects/Account/", [](const httplib::Request& req,
                                                             httplib::Response& res) {
        if (req.body.find("bad") != std::string::npos) {
            res.status = 400;
            res.set_content(R"([{"message":"Required fields are missing"}])", "application/json");
        } else if (req.body.find("quiet") != std::string::npos) {
            // Status 200 with "success":false: the HTTP layer sees no error, so AddRecord has to
            // find the refusal in the body.
            res.set_content(R"({"id":"","success":false,"errors":["dup"]})", "application/json");
        } else {
            res.status = 201;
            res.set_content(R"({"id":"001N","success":true,"errors":[]})", "application/json");
        }
    });
    auto refuse = [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(R"([{"errorCode":"NOT_FOUND"}])", "application/json");
    };
    routes.Patch(".*", [&](const httplib::Request& req, httplib::Response& res) {
        // The target is compared in its encoded form. A slash or question mark left as it was
        // would change the path, and the mock would answer 404.
        if (req.target == "/services/data/v31.0/sobjects/Account/Ext__c/a%20b%2Fc%3F") {
            res.status = 204;
        } else {
            refuse(req, res);
        }
    });
    routes.Delete(".*", refuse);
    routes.Get(".*", refuse);

    QString e;
    EXPECT_TRUE(api_.AddRecord(QStringLiteral("Account"), R"({"Name":"A"})", e));
    EXPECT_FALSE(api_.AddRecord(QStringLiteral("Account"), R"({"Name":"quiet"})", e));
    // This refusal did not come from an exception, so the text is the plain body without the
    // "Error encountered" prefix.
    EXPECT_EQ(e, QStringLiteral(R"({"id":"","success":false,"errors":["dup"]})"));
    EXPECT_TRUE(api_.UpdateRecord(QStringLiteral("Account"), QStringLiteral("a b/c?"), "{}", e,
                                  QStringLiteral("Ext__c")));

    // One call with the beginning of the text it should leave; the rest of the message is the
    // service's own body and is not compared.
    struct Case {
        const char* name;
        std::function<bool(QString&)> call;
        QString prefix;
    };
    const std::vector<Case> cases{
        {"insert", [&](QString& m) { return api_.AddRecord(QStringLiteral("Account"), "bad", m); },
         QStringLiteral("Error encountered during POST: HTTP/1.1 400 Bad Request: [{\"message\"")},
        {"update",
         [&](QString& m) {
             return api_.UpdateRecord(QStringLiteral("Account"), QStringLiteral("x"), "{}", m);
         },
         QStringLiteral("Error encountered during POST: HTTP/1.1 404 Not Found: [{")},
        {"delete",
         [&](QString& m) {
             return api_.DeleteRecord(QStringLiteral("Account"), QStringLiteral("x"), m);
         },
         QStringLiteral("Error encountered during Delete: HTTP/1.1 404")},
        {"get",
         [&](QString& m) {
             return api_.GetRecord(QStringLiteral("Account"), QStringLiteral("x"), m);
         },
         QStringLiteral("Error encountered during Get Record: HTTP/1.1 404")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new text for each case, so a call that sets nothing cannot pass on the message of the
        // one before.
        QString m;
        EXPECT_FALSE(c.call(m));
        EXPECT_TRUE(m.startsWith(c.prefix)) << m.toStdString();
        // The token was sent in the headers of these requests and must not turn up in a text meant
        // for the user.
        EXPECT_FALSE(m.contains(QLatin1String("tok1")));
    }
}

// Takes one job from login to close, then checks that a refused job blocks its batches and that a
// failed login reports its error.
TEST_F(SalesForceAPITest, SoapLoginAndBulkJob) {
    api_.ServiceDomain = mock_->baseUrl().mid(int(qstrlen("https://")));
    auto& routes = mock_->routes();
    routes.Post("/services/Soap/u/31.0", [&](const httplib::Request& req, httplib::Response& res) {
        // The mock accepts the login only with the header, the user name, and the password joined
        // with the security token; anything else gets the fault with status 500.
        if (req.get_header_value("SOAPAction") != "login" ||
            req.body.find("<n1:username>ann@example.com</n1:username>") == std::string::npos ||
            req.body.find("<n1:password>pa ss+wordTOKEN=1</n1:password>") == std::string::npos) {
            res.status = 500;
            res.set_content("<soapenv:Fault>INVALID_LOGIN</soapenv:Fault>", "text/xml");
            return;
        }
        res.set_content("<loginResponse><result><serverUrl>" + mock_->baseUrl().toStdString() +
                            "/services/Soap/u/31.0/00D</serverUrl><sessionId>SESSION!1</sessionId>"
                            "</result></loginResponse>",
                        "text/xml");
    });
    routes.Post("/services/async/31.0/job", [](const httplib::Request& req,
                                               httplib::Response& res) {
        if (req.body.find("<object>Bad</object>") != std::string::npos) {
            res.status = 400;
            res.set_content("<error><exceptionCode>InvalidEntity</exceptionCode></error>",
                            "application/xml");
            return;
        }
        res.set_content("<jobInfo><id>750J</id><state>Open</state></jobInfo>", "application/xml");
    });
    routes.Post("/services/async/31.0/job/750J/batch",
                [](const httplib::Request&, httplib::Response& res) {
                    res.set_content("<batchInfo><id>751B</id></batchInfo>", "application/xml");
                });
    routes.Post("/services/async/31.0/job/750J", [](const httplib::Request&,
                                                    httplib::Response& res) {
        res.set_content("<jobInfo><id>750J</id><state>Closed</state></jobInfo>", "application/xml");
    });

    QString e;
    ASSERT_TRUE(api_.SoapLogin(e)) << e.toStdString();
    ASSERT_TRUE(api_.CreateJob(QStringLiteral("Account"), QStringLiteral("insert"), e))
        << e.toStdString();
    EXPECT_EQ(api_.JobID(), QStringLiteral("750J"));
    ASSERT_TRUE(api_.AddBatch("Name\r\nAcme\r\n", e)) << e.toStdString();
    EXPECT_EQ(api_.Batches(), QStringList{QStringLiteral("751B")});
    // The status list gets an empty entry with the batch id, so both lists have one element.
    EXPECT_EQ(api_.BatchesStatuses(), QStringList{QString()});
    ASSERT_TRUE(api_.CloseJob(e)) << e.toStdString();

    const auto sent = mock_->calls();
    // The four calls in order: login, job, batch, close. The indexes below depend on it.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].header("Content-Type"), "text/xml; charset=UTF-8");
    EXPECT_NE(sent[0].body.find("\r\n"), std::string::npos);
    EXPECT_NE(sent[1].body.find("<operation>insert</operation>"), std::string::npos);
    EXPECT_NE(sent[1].body.find("<object>Account</object>"), std::string::npos);
    EXPECT_NE(sent[1].body.find("<contentType>CSV</contentType>"), std::string::npos);
    EXPECT_EQ(sent[2].header("Content-Type"), "text/csv");
    // The CSV is sent unchanged, with its line breaks and without an XML wrapping.
    EXPECT_EQ(sent[2].body, "Name\r\nAcme\r\n");
    EXPECT_NE(sent[3].body.find("<state>Closed</state>"), std::string::npos);
    // Starts at the second call, because the login is what provides the session that the other
    // three send.
    for (const auto& r : std::vector(sent.begin() + 1, sent.end())) {
        EXPECT_EQ(r.header("X-SFDC-Session"), "SESSION!1");
    }

    // A job the service refuses takes no batch and cannot be closed; neither
    // call is sent.
    EXPECT_FALSE(api_.CreateJob(QStringLiteral("Bad"), QStringLiteral("insert"), e));
    EXPECT_TRUE(e.startsWith(QStringLiteral("Error encountered during CreateJob: HTTP/1.1 400")))
        << e.toStdString();
    // The id 750J of the closed job has to be gone as well, or the next batch would be sent to
    // that job.
    EXPECT_TRUE(api_.JobID().isEmpty());
    // Taken after the refused CreateJob, so equal counts at the end show that AddBatch and
    // CloseJob gave up before sending anything.
    const std::size_t sentBefore = mock_->calls().size();
    EXPECT_FALSE(api_.AddBatch("Name\r\n", e));
    EXPECT_TRUE(
        e.startsWith(QStringLiteral("Error encountered during AddBatch: No Bulk job is open")))
        << e.toStdString();
    EXPECT_FALSE(api_.CloseJob(e));
    EXPECT_TRUE(
        e.startsWith(QStringLiteral("Error encountered during CloseBatch: No Bulk job is open")))
        << e.toStdString();
    EXPECT_EQ(mock_->calls().size(), sentBefore);

    api_.Password = QStringLiteral("wrong<&>");
    EXPECT_FALSE(api_.SoapLogin(e));
    EXPECT_TRUE(e.startsWith(QStringLiteral("Error encountered during SoapLogin: HTTP/1.1 500")))
        << e.toStdString();
    // "<&>" has to arrive as three entities, once each, with the security token right behind them:
    // the two are joined first and then escaped together.
    EXPECT_NE(mock_->calls().back().body.find("wrong&lt;&amp;&gt;TOKEN=1"), std::string::npos);
}

}  // namespace
}  // namespace kestrava
