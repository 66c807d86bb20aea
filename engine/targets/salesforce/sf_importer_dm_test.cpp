// TSFImporterDM against the Salesforce mock: what insert, update by id,
// upsert by external id, delete and the existence test send, the start's key
// checks, and the log lines of refused rows.
#include "engine/targets/salesforce/sf_importer_dm.h"

#include <gtest/gtest.h>

#include "engine/targets/target_modules.h"
#include "services/salesforce/testing/salesforce_mock.h"

namespace kestrava {
namespace {

using testing::SalesforceMock;

// Makes a mapped field that is not a key; Start marks the keys.
TZUBFieldDef Field(const char* name, const char* type, std::int32_t length = 0) {
    TZUBFieldDef f;
    f.FieldName = QString::fromLatin1(name);
    f.DataType = QString::fromLatin1(type);
    f.Length = length;
    f.MappingType = TFieldMapingType::fmtMappedTo;
    return f;
}

// Connects a real TSFImporterDM to the mock service. The mock's routes choose their answer from
// the request alone, so a test picks success or failure through the values in its rows.
class SFImporterDMTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        mock_ = std::make_unique<SalesforceMock>();
        // The order matters: tests name keys by index, 0 for Id and 3 for Ext__c, and Row assigns
        // its values by position.
        fields_ = {Field("Id", "ID", 18), Field("Name", "STRING", 12), Field("Phone", "PHONE"),
                   Field("Ext__c", "STRING", 20)};
        dm_.SetonWriteToLog([this](const TLogMessage& m) {
            log_.push_back(m.Status.toStdString() + ": " + m.MessageText.toStdString());
        });
        // Lets the client check the mock's certificate against the test CA.
        dm_.SFAPI().Http().setCaFile(net::testing::TestHttpServer::CaFile());
        // An insert succeeds with 201 unless its body contains "refuse", which gets a 400 with an
        // error answer.
        mock_->routes().Post(".*", [](const httplib::Request& req, httplib::Response& res) {
            if (req.body.find("refuse") != std::string::npos) {
                res.status = 400;
                res.set_content(R"([{"message":"bad value","errorCode":"X"}])", "application/json");
                return;
            }
            res.status = 201;
            res.set_content(R"({"id":"001N","success":true,"errors":[]})", "application/json");
        });
        // Updates and deletes are answered with 204 and no body.
        auto noContent = [](const httplib::Request&, httplib::Response& res) { res.status = 204; };
        mock_->routes().Patch(".*", noContent);
        mock_->routes().Delete(".*", noContent);
        mock_->routes().Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            // The end of the path decides: a key of "missing" gets 404, "busy" gets 503 and
            // anything else 200.
            res.status = req.path.ends_with("/missing") ? 404 : req.path.ends_with("/busy") ? 503 : 200;
            res.set_content("{}", "application/json");
        });
    }

    // Marks the given fields as keys, but does not unmark earlier ones; a test that starts twice
    // has to clear them itself.
    void Start(TTransformationType type, std::initializer_list<int> keys) {
        for (int k : keys) {
            fields_[std::size_t(k)].Key = true;
        }
        TWriterConnection c;
        c.ConnectionType = TDataTargetType::dtSalesForce;
        c.TransformationType = type;
        c.TargetTable = QStringLiteral("Account");
        // The environment is the mock's address, which sends the module's requests there.
        c.Environment = mock_->baseUrl();
        c.Client_id = QString::fromLatin1(SalesforceMock::kClientId);
        c.Client_Secret = QString::fromLatin1(SalesforceMock::kClientSecret);
        c.UserName = QString::fromLatin1(SalesforceMock::kUser);
        c.Password = QString::fromLatin1(SalesforceMock::kPassword);
        c.Security_Token = QString::fromLatin1(SalesforceMock::kSecurityToken);
        dm_.SetConnection(c);
        dm_.SetFieldsList(fields_, c.TargetTable);
        QString error;
        ASSERT_TRUE(dm_.StartLoad({}, error)) << error.toStdString();
    }

    // Assigns one row: a value per field in order, nullptr for a null, and
    // skips fields beyond the values. False when a field was refused.
    bool Row(std::vector<const char*> values) {
        // A new number for each row is what makes the module empty its row buffer.
        dm_.SetSourceRecordNo(++recNo_);
        bool ok = true;
        for (std::size_t i = 0; i < values.size(); ++i) {
            TZUBFieldDef& f = fields_[i];
            f.ValueIsNull = values[i] == nullptr;
            f.StrValue = values[i] ? QString::fromUtf8(values[i]) : QString();
            // The call stands before ok, so the remaining fields are still assigned after one was
            // refused.
            ok = dm_.AssignFieldValue(f) && ok;
        }
        return ok;
    }

    std::unique_ptr<SalesforceMock> mock_;
    TZUBFieldDefs fields_;
    TSFImporterDM dm_;
    std::vector<std::string> log_;
    // Raised before use, so the first row is record 1, the number seen in the log text.
    std::int64_t recNo_ = 0;
};

TEST_F(SFImporterDMTest, IsTheModuleOfTheSalesforceKind) {
    EXPECT_NE(dynamic_cast<TSFImporterDM*>(TTargetModules::Create(TDataTargetType::dtSalesForce).get()),
              nullptr);
}

TEST_F(SFImporterDMTest, InsertSendsTheNonKeyFieldsAsJson) {
    Start(TTransformationType::ttADD, {0});
    // One value of each kind: the key, text with quotes and non-ASCII letters, a null and an empty
    // string.
    ASSERT_TRUE(Row({"001X", "Café \"Q\" 日本", nullptr, ""}));
    EXPECT_TRUE(dm_.LoadData());
    const auto sent = mock_->calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/services/data/v31.0/sobjects/Account/");
    EXPECT_EQ(sent[0].header("Authorization"), "OAuth tok1");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // Compared as exact text: the fields keep their order, Id is missing because it is the key,
    // null and "" stay distinct, and non-ASCII letters are not escaped.
    EXPECT_EQ(sent[0].body, R"({"Name":"Café \"Q\" 日本","Phone":null,"Ext__c":""})");
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(dm_.Errors(), 0);
}

TEST_F(SFImporterDMTest, KeyOperationsAddressTheRecordThroughTheKeyField) {
    // One operation with the key it uses and the request it must send; key is an index into
    // fields_.
    struct Case {
        const char* name;
        TTransformationType type;
        int key;
        std::function<bool()> op;
        const char* method;
        const char* target;
        const char* body;
        bool upsert;
    };
    // The key values contain a slash and a blank to show the escaping in the path: "001/X" becomes
    // 001%2FX and "e 1/2" becomes e%201%2F2. With Ext__c as the key, its name comes before the
    // value, and Id turns into an ordinary field of the body.
    const std::vector<Case> cases{
        {"update by id", TTransformationType::ttUPDATE, 0, [&] { return dm_.UpdateData(); }, "PATCH",
         "/services/data/v31.0/sobjects/Account/001%2FX", R"({"Name":"N","Phone":"1","Ext__c":"e 1/2"})",
         false},
        {"upsert by external id", TTransformationType::ttUPDATE, 3,
         [&] { return dm_.UpdateData(); }, "PATCH",
         "/services/data/v31.0/sobjects/Account/Ext__c/e%201%2F2", R"({"Id":"001/X","Name":"N","Phone":"1"})",
         true},
        {"delete", TTransformationType::ttDELETE, 3, [&] { return dm_.DeleteData(); }, "DELETE",
         "/services/data/v31.0/sobjects/Account/Ext__c/e%201%2F2", "", true},
        {"existence test", TTransformationType::ttADDUPDATE, 0,
         [&] { return dm_.CheckUpdateKey(); }, "GET", "/services/data/v31.0/sobjects/Account/001%2FX",
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start only adds keys, so the one from the previous case must go first, or two keys would
        // stop the start.
        for (TZUBFieldDef& f : fields_) {
            f.Key = false;
        }
        // Leaves only this case's request to be counted.
        mock_->server().clearRequests();
        Start(c.type, {c.key});
        ASSERT_TRUE(Row({"001/X", "N", "1", "e 1/2"}));
        EXPECT_TRUE(c.op());
        const auto sent = mock_->calls();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].target, c.target);
        EXPECT_EQ(sent[0].body, c.body);
        if (c.type == TTransformationType::ttUPDATE) {
            EXPECT_EQ(dm_.UseUpsert(), c.upsert);
        }
    }
    // A record the service does not know is absent; one it cannot tell
    // about fails the test, and the row is rejected.
    ASSERT_TRUE(Row({"missing", "N"}));
    EXPECT_FALSE(dm_.CheckUpdateKey());
    EXPECT_FALSE(dm_.TakeReport().KeyCheckFailed);
    // A 404 is an ordinary answer to the existence test and leaves no log line.
    EXPECT_TRUE(log_.empty());
    ASSERT_TRUE(Row({"busy", "N"}));
    EXPECT_FALSE(dm_.CheckUpdateKey());
    EXPECT_TRUE(dm_.TakeReport().KeyCheckFailed);
    ASSERT_EQ(log_.size(), 1u);
    // Finding the text at position 0 means the line starts with it; the rest of the message is
    // left open.
    EXPECT_EQ(log_[0].rfind("Error: Error encountered during Get Record: HTTP/1.1 503", 0), 0u)
        << log_[0];
}

TEST_F(SFImporterDMTest, TwoKeyFieldsStopTheStart) {
    // Start is not used, because it asserts that the load begins. No credentials are needed
    // either: the refusal comes before they are passed on.
    fields_[0].Key = fields_[3].Key = true;
    TWriterConnection c;
    c.ConnectionType = TDataTargetType::dtSalesForce;
    c.TransformationType = TTransformationType::ttUPDATE;
    dm_.SetConnection(c);
    dm_.SetFieldsList(fields_, QStringLiteral("Account"));
    QString error;
    EXPECT_FALSE(dm_.StartLoad({}, error));
    EXPECT_EQ(error, QStringLiteral("More than one Update Key Field Was specified"));
    // ttADD sends no key, so any number may be marked.
    c.TransformationType = TTransformationType::ttADD;
    dm_.SetConnection(c);
    EXPECT_TRUE(dm_.StartLoad({}, error));
}

TEST_F(SFImporterDMTest, AnUpdateOfOnlyTheKeySendsNothingAndSaysWhy) {
    Start(TTransformationType::ttUPDATE, {0});
    // One value fills only Id, the key, so the buffer stays below the two fields an update needs.
    ASSERT_TRUE(Row({"001X"}));
    EXPECT_FALSE(dm_.UpdateData());
    EXPECT_TRUE(mock_->calls().empty());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "Warning: Record/Line: 1 Nothing was sent: the row holds no field to "
                       "update besides its key");
}

TEST_F(SFImporterDMTest, RefusedRowsAreCountedAndLogged) {
    // No field is a key here, so Id is sent as part of the JSON.
    Start(TTransformationType::ttADD, {});
    ASSERT_TRUE(Row({"001X", "refuse"}));
    EXPECT_FALSE(dm_.LoadData());
    EXPECT_EQ(dm_.Errors(), 1);
    // A refused row logs two lines: the error with the service's answer, then a warning with the
    // JSON that was sent.
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].rfind("Error: Error encountered during POST: HTTP/1.1 400 Bad Request: "
                            "[{\"message\":\"bad value\"",
                            0),
              0u)
        << log_[0];
    EXPECT_EQ(log_[1], R"(Warning: JSON: {"Id":"001X","Name":"refuse"})");

    // A row refused while its fields are assigned never reaches the next one.
    EXPECT_FALSE(Row({"001Y", "a name that is too long"}));
    ASSERT_TRUE(Row({"001Z", "short"}));
    EXPECT_TRUE(dm_.LoadData());
    // Phone and Ext__c are absent rather than null, because the short row never assigned them.
    EXPECT_EQ(mock_->calls().back().body, R"({"Id":"001Z","Name":"short"})");
}

}  // namespace
}  // namespace kestrava
