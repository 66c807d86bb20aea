// The Slemma source through ReadData against an HTTPS mock: the signed
// schema request, two fields of one name, the field-count estimate, and a
// read without application credentials.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "platform/net/testing/test_http_server.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "services/slemma/slemma_rest_dm.h"

namespace kestrava {
namespace {

using K = TDataSourceType;
using net::testing::TestHttpServer;

// Gives each test its own HTTPS mock and points the Slemma module at it, so that a read started
// through ReadData ends at a server whose received requests the test can inspect.
class SlemmaSourceTest : public testing::FormatSourceTest {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        server_ = std::make_unique<TestHttpServer>();
        TSlemmaRestDM& module = SlemmaModule();
        module.BaseAddress = server_->baseUrl();
        // The reader uses this same module, and the credentials test below sets ApplicationId in
        // it, so both settings are emptied before a test starts.
        module.ApplicationId.clear();
        module.ApplicationKey.clear();
        module.Http().setCaFile(TestHttpServer::CaFile());
        // Answers the one expected call and gives 404 to others, so rows arriving at all prove the
        // service name, the method name and the body. The body holds only the key, the part of
        // "Sales=key-42" after the equals sign.
        server_->routes().Post("/api", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("s") != "SourceService" ||
                req.get_param_value("m") != "openSchema" || req.body != R"(["key-42"])") {
                res.status = 404;
                return;
            }
            res.set_content(R"({"UserData":{
              "Fields":[{"InputName":"Name","TypeName":"text"},{"InputName":"Name","TypeName":"text"},
                        {"InputName":"Amount","TypeName":"double precision"}],
              "Rows":[["Ann","Lee",1.5],["Bob",null,2]]}})",
                            "application/json");
        });
    }

    static TReaderConnection Slemma() {
        TReaderConnection c = Connection(K::dsSlemma);
        c.IsTable = true;
        c.Tables = QStringLiteral("Sales=key-42");
        c.Client_id = QStringLiteral("12345");
        c.Client_Secret = QStringLiteral("app-key");
        c.Security_Token = QStringLiteral("permanent");
        return c;
    }

    std::unique_ptr<TestHttpServer> server_;
};

TEST_F(SlemmaSourceTest, SignedReadWithTwoFieldsOfOneName) {
    ASSERT_TRUE(Read(Slemma()));
    EXPECT_TRUE(log_.contains(QStringLiteral("Information|Datasource Name: Sales=key-42")));
    ASSERT_EQ(rows_.size(), 2);
    EXPECT_EQ(rows_[0], (QStringList{"Ann", "Lee", "1.5"}));
    // Bob's row is ["Bob", null, 2]: the JSON null has to arrive as a null, not as an empty text.
    EXPECT_EQ(nulls_[1], (QList<bool>{false, true, false}));
    const QStringList names = FieldNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], QStringLiteral("Name"));
    // Two fields share the name "Name". The second gets a distinct name in SourceFields, so that
    // it can be bound, while FieldDescs keeps the name the service sent.
    EXPECT_NE(names[1], names[0]);
    EXPECT_EQ(reader_.SourceFields()[1].FieldName, names[1]);
    EXPECT_EQ(reader_.FieldDescs[1].FieldName, QStringLiteral("Name"));
    EXPECT_EQ(reader_.FieldDescs[2].DataType, QStringLiteral("DOUBLE PRECISION"));
    const auto sent = server_->requests();
    // The schema reply carries the rows too, so the whole read takes a single request.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("appid"), "12345");
    // The signature is the hex SHA-1 of the client secret directly followed by the security token,
    // with no separator: "app-key" and "permanent".
    EXPECT_EQ(sent[0].header("sig"),
              QCryptographicHash::hash("app-keypermanent", QCryptographicHash::Sha1)
                  .toHex()
                  .toStdString());

    TReaderConnection estimate = Slemma();
    estimate.Table = estimate.Tables;
    reader_.SetConnection(estimate);
    // The estimate is the number of fields, three here, not the two separators that would stand
    // between them.
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 3);
}

TEST_F(SlemmaSourceTest, WithoutApplicationCredentialsNothingIsSent) {
    TReaderConnection c = Slemma();
    c.Client_id.clear();
    try {
        Read(c);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Slemma application id and key are not set");
    }
    // The error has to come before the request is sent, not from the server's answer.
    EXPECT_TRUE(server_->requests().empty());
    // The setting stands in for a connection without them.
    SlemmaModule().ApplicationId = QStringLiteral("12345");
    ASSERT_TRUE(Read(c));
    EXPECT_EQ(rows_.size(), 2);
    EXPECT_EQ(server_->requests().back().header("appid"), "12345");
}

}  // namespace
}  // namespace kestrava
