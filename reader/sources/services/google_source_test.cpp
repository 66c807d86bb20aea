// The Google spreadsheet source through ReadData against an HTTPS mock: the
// key taken after the table text's "=", the worksheet read as a text
// source, the field-count estimate, and the temporary file removed after a
// read that succeeds and one that fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "platform/net/testing/test_http_server.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "services/google/google_dm.h"
#include "testing/scoped_env.h"

namespace kestrava {
namespace {

using K = TDataSourceType;
using net::testing::TestHttpServer;

// The pattern matches the names UseTabFile gives its files, so comparing this list before and
// after a read shows whether one was left behind.
QStringList TabFiles() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("~~*.tab")}, QDir::Files);
}

// Points the shared Google module at a mock that knows one refresh token and one worksheet key.
// Other keys are refused, so a successful read proves that key and token were passed on correctly.
class GoogleSourceTest : public testing::FormatSourceTest {
  protected:
    void SetUp() override {
        // The checks count the temporary files: a folder of the test's own,
        // which tests running beside it do not write into.
        tmpDir_.emplace("TMPDIR", QFile::encodeName(tmp_.path()));
        KESTRAVA_TEST_CA_OR_SKIP();
        server_ = std::make_unique<TestHttpServer>();
        TGoogleDM& module = GoogleModule();
        // The module outlives the test while the server does not, so every test must set these
        // addresses afresh.
        module.TokenAddress = server_->baseUrl() + QStringLiteral("/token");
        module.DocumentsAddress = server_->baseUrl();
        module.FeedsAddress = server_->baseUrl();
        module.Http().setCaFile(TestHttpServer::CaFile());
        server_->routes().Post("/token", [](const httplib::Request& req, httplib::Response& res) {
            // An unknown refresh token still gets a normal answer, only without an access token in
            // it.
            res.set_content(req.get_param_value("refresh_token") == "r-1"
                                ? R"({"access_token":"a-1"})"
                                : "{}",
                            "application/json");
        });
        server_->routes().Get(R"(/spreadsheets/d/([^/]+)/export)",
                              [](const httplib::Request& req, httplib::Response& res) {
                                  if (req.matches[1] != "abc123" ||
                                      req.get_header_value("Authorization") != "Bearer a-1") {
                                      res.status = 403;
                                      return;
                                  }
                                  // The comma in "blue, fine" must not split the field, the name
                                  // checks that UTF-8 survives the temporary file, and the last
                                  // line checks that empty fields at its end are kept.
                                  res.set_content(
                                      "Item\tQty\tNote\nPen\t2\tblue, fine\nZo\xc3\xab\t\t\n",
                                      "text/tab-separated-values");
                              });
        server_->routes().Get("/feeds/download/spreadsheets/Export",
                              [](const httplib::Request&, httplib::Response& res) {
                                  // The second address the download tries. It knows no worksheet,
                                  // so a key refused by the first address makes the read fail.
                                  res.status = 404;
                              });
    }

    static TReaderConnection Google(const char* table) {
        TReaderConnection c = Connection(K::dsGoogleSpreadsheet);
        c.IsTable = true;
        c.Table = QString::fromLatin1(table);
        c.Tables = c.Table;
        c.GoogleSpreadSheetNo = 5;
        // Keeps the title line Item, Qty, Note out of the records.
        c.HeaderLines = 1;
        c.Client_id = QStringLiteral("client-1");
        c.Client_Secret = QStringLiteral("secret-1");
        c.Security_Token = QStringLiteral("r-1");
        return c;
    }

    QTemporaryDir tmp_;
    // Declared after tmp_, so it is destroyed before the folder it refers to.
    std::optional<kestrava::testing::ScopedEnv> tmpDir_;
    std::unique_ptr<TestHttpServer> server_;
};

// Follows one worksheet from the table text to the records, then estimates the field count of the
// same worksheet, named by its bare key.
TEST_F(GoogleSourceTest, ReadsTheWorksheetOfTheKeyAfterTheEqualsSign) {
    const QStringList before = TabFiles();
    reader_.SetFieldCount(3);
    ASSERT_TRUE(Read(Google("Budget=abc123")));
    EXPECT_EQ(rows_, (QList<QStringList>{{"Pen", "2", "blue, fine"},
                                         {QString::fromUtf8("Zo\xc3\xab"), "", ""}}));
    EXPECT_TRUE(log_.contains(QStringLiteral("Information|Spreadsheet Name: Budget=abc123")));
    EXPECT_TRUE(log_.contains(QStringLiteral("Information|Spreadsheet Number: 5")));
    // The key comes from behind the "=", and the spreadsheet number is sent as gid.
    EXPECT_EQ(server_->requests().back().target, "/spreadsheets/d/abc123/export?format=tsv&gid=5");
    // The read changes the connection it was given, and the change is still there afterwards.
    EXPECT_FALSE(reader_.Connection().IsTable);
    EXPECT_EQ(reader_.Connection().Delimiter, QStringLiteral("\t"));
    EXPECT_EQ(TabFiles(), before);

    // A new connection is needed because the read above turned the old one into a description of
    // its temporary file. This one has no "=", so the whole table text is the key.
    reader_.SetConnection(Google("abc123"));
    // The result is the number of fields, 3, and not the two tabs between them, whatever the
    // method's name suggests.
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 3);
    EXPECT_EQ(reader_.Connection().FileEncoding, TZubFileEncoding::ftUTF16LSB);
    EXPECT_EQ(TabFiles(), before);
}

// Covers a failure before the temporary file is made and one while it is being read.
TEST_F(GoogleSourceTest, AFailingReadLeavesNoFile) {
    const QStringList before = TabFiles();
    reader_.SetFieldCount(3);
    // The download fails at both addresses.
    EXPECT_THROW(Read(Google("Budget=other")), std::exception);
    // The consumer fails while the file is read.
    reader_.onSetData = [](const TTrValues&) { throw std::runtime_error("consumer failed"); };
    // By now the file exists, unlike in the first case, so it goes only if unwinding out of
    // ReadGoogleSheet destroys its owner.
    EXPECT_THROW(Read(Google("Budget=abc123")), std::runtime_error);
    EXPECT_EQ(TabFiles(), before);
}

}  // namespace
}  // namespace kestrava
