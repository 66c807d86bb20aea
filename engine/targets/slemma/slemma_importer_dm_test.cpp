// Slemma target jobs from a text source against an HTTPS mock of the
// service: the uploaded file read back with Python's csv module, the upload
// request (address, signature, multipart parts), append for ttADD only, a
// failing upload, a job without rows, and the refusals that keep a data
// source from being replaced by part of its rows.
#include "engine/targets/slemma/slemma_importer_dm.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "engine/driver/zub_importer.h"
#include "engine/targets/target_modules.h"
#include "platform/net/testing/test_http_server.h"
#include "platform/rtl/format_settings.h"
#include "services/slemma/slemma_rest_dm.h"

namespace kestrava {
namespace {

using net::testing::TestHttpServer;
using Rows = QList<QStringList>;

// One import request as the mock server received it. The parts are copied, since the job removes
// its file before the test looks at them.
struct Upload {
    httplib::Params params;
    std::string sig;
    std::string appid;
    httplib::MultipartFormData fields;
    httplib::MultipartFormData file;
};

// The rows of a CSV text as Python's csv module reads them.
Rows PythonCsvRows(const std::string& text) {
    QTemporaryDir dir;
    const QString path = dir.filePath("upload.csv");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Opened without text translation, so the CR LF line ends reach Python unchanged.
    f.write(text.data(), qint64(text.size()));
    f.close();
    // newline='' leaves line ends to the csv reader, which needs them as written inside quoted
    // values. json.dumps escapes non-ASCII characters, so the console encoding of the child
    // process plays no part.
    static const char* kScript =
        "import csv, sys, json\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {"-c", kScript, path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    Rows rows;
    for (const QJsonValue& line : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList row;
        for (const QJsonValue& v : line.toArray()) {
            row << v.toString();
        }
        rows << row;
    }
    return rows;
}

// Runs whole jobs against a local HTTPS server. SetUp points the process-wide Slemma module at the
// mock, Source writes the input file, Script builds the job text around it, and Run executes the
// job. The handlers store what arrives in uploads_, which the tests then compare. A test that
// wants a failing upload sets uploadStatus_ before it calls Run.
class SlemmaTargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_TEST_CA_OR_SKIP();
        ASSERT_TRUE(dir_.isValid());
        server_ = std::make_unique<TestHttpServer>();
        TSlemmaRestDM& module = SlemmaModule();
        // The module outlives a single test while each test has its own server, so the address is
        // set anew every time.
        module.BaseAddress = server_->baseUrl();
        module.ApplicationId.clear();
        module.ApplicationKey.clear();
        module.Http().setCaFile(TestHttpServer::CaFile());
        // Answers only for the key behind the second "=" of TargetTable=Sales=key-42; a request
        // with another key gets 404 and so cannot pass unnoticed.
        server_->routes().Post("/api", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("m") != "openSchema" || req.body != R"(["key-42"])") {
                res.status = 404;
                return;
            }
            // Four fields against three in the source: Note has no mapping in the script and shows
            // what happens to a column without values.
            res.set_content(R"({"UserData":{"Fields":[
                {"InputName":"Name","TypeName":"text"},
                {"InputName":"Amount","TypeName":"double precision"},
                {"InputName":"Stamp","TypeName":"timestamp with time zone"},
                {"InputName":"Note","TypeName":"text"}]}})",
                            "application/json");
        });
        server_->routes().Post("/api/ImportService/import",
                               [this](const httplib::Request& req, httplib::Response& res) {
                                   // The initializers follow the member order of Upload; a new
                                   // member has to be added in both places.
                                   Upload u{req.params, req.get_header_value("sig"),
                                            req.get_header_value("appid"),
                                            req.get_file_value("fields"),
                                            req.get_file_value("fileInput_0")};
                                   // Stored before the status is chosen, so a refused upload is
                                   // counted as well.
                                   uploads_.push_back(u);
                                   // While the upload runs the file exists.
                                   fileExisted_ = QFile::exists(
                                       QDir::tempPath() + u'/' +
                                       QString::fromStdString(u.file.filename));
                                   res.status = uploadStatus_;
                                   // The body of a failing answer is looked for in the job's error
                                   // text.
                                   res.set_content(uploadStatus_ == 200 ? "{}" : "disk full",
                                                   "text/plain");
                               });
    }

    // Each call overwrites the same file, so a test can use just one source at a time.
    QString Source(const char* text) {
        const QString path = dir_.filePath("sales.tab");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }

    static QStringList Script(const QString& sourceFile, const char* transformation) {
        QString text = QStringLiteral(
            "Description=Sales\nDatasource\n\nDataSourceType=TEXT\n"
            "Delimited=True\nDelimiter=TAB\nQuote=\nFileEncoding=2\n"
            "HeaderLines=1\nFooterLines=0\nSourceFile=%1\n"
            "LineTerminator={LF}\nWriteRejected=False\n"
            "AbortOnError=False\nReadAllData=True\nReadAllTables=True\n\n"
            "SourceFields\n\n:Name=[1,10]\n:Amount=[11,20]\n:Stamp=[21,30]\n\n"
            "DataTarget\n\nDataTargetType=SLEMMA\nTargetTable=Sales=key-42\n"
            "TransformationType=%2\nClient_id=12345\nClient_Secret=app-key\n"
            "Security_Token=permanent\n\n");
        // The field name is filled in block by block before the block is appended; %1 and %2 of
        // the text above stay open until the return.
        for (const char* name : {"Name", "Amount", "Stamp"}) {
            text += QStringLiteral(
                        "Field=%1\nMapping=Mapped To\nMappedTo=%1\nCalculated=\nFormat=\n"
                        "Default=\nIfNull=Ignore\nIfError=Reject\nKey=False\nNotes=\n\n")
                        .arg(QLatin1String(name));
        }
        text += QStringLiteral("SqlBefore\n\nSqlAfter\n");
        // Both arguments are replaced in one pass, so a percent sign in the file path is not taken
        // for a placeholder.
        return text.arg(sourceFile, QLatin1String(transformation)).split(u'\n');
    }

    // Runs the job; `module` gets the job's target module after the run.
    bool Run(const QString& sourceFile, const char* transformation, QString& error,
             std::int64_t* errors = nullptr) {
        tZUBImporter d;
        d.SetParseConnection(true);
        d.DecodeScript(Script(sourceFile, transformation));
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        if (dynamic_cast<TSlemmaImporterDM*>(d.Importer()) == nullptr) {
            // ASSERT macros return void and cannot be used in a function returning bool, hence the
            // recorded failure and the early return.
            ADD_FAILURE() << "the job has no Slemma target module";
            return false;
        }
        const bool ok = d.ImportData(error);
        // Read after the run, because the finish can still add an error.
        if (errors) {
            *errors = d.Importer()->Errors();
        }
        return ok;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TestHttpServer> server_;
    std::vector<Upload> uploads_;
    int uploadStatus_ = 200;
    bool fileExisted_ = false;
};

TEST_F(SlemmaTargetTest, UploadsTheJobsRowsAsCsv) {
    // A locale with a decimal comma: the file has decimal points all the same.
    rtl::FormatSettings comma = rtl::DefaultFormatSettings();
    // The thousand separator changes along with it, so that the two never share a character.
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    const rtl::ScopedDefaultFormatSettings locale(comma);
    // One row for each difficulty: a comma inside a value, double quotes with an empty time stamp,
    // and a UTF-8 letter with a negative number.
    const QString source = Source(
        "Name\tAmount\tStamp\n"
        "Ann, Lee\t1,5\t2024-03-01 10:20:30\n"
        "Bob \"B\"\t2\t\n"
        "Zo\xc3\xab\t-3,25\t2024-12-31 23:59:59\n");
    QString error;
    ASSERT_TRUE(Run(source, "ADD", error)) << error.toStdString();
    ASSERT_EQ(uploads_.size(), 1u);
    const Upload& u = uploads_[0];
    // Each data row ends with an empty value for the unmapped Note, so the column count matches
    // the header.
    EXPECT_EQ(PythonCsvRows(u.file.content),
              (Rows{{"Name", "Amount", "Stamp", "Note"},
                    {"Ann, Lee", "1.5", "2024-03-01 10:20:30", ""},
                    {"Bob \"B\"", "2", "", ""},
                    {QString::fromUtf8("Zo\xc3\xab"), "-3.25", "2024-12-31 23:59:59", ""}}));
    // The csv reader would accept a bare LF too, so the line end is checked in the raw text.
    EXPECT_NE(u.file.content.find("\r\n"), std::string::npos);
    EXPECT_EQ(u.file.content_type, "application/text");
    // The middle of the name is random; only its fixed ends can be compared.
    EXPECT_TRUE(u.file.filename.starts_with("~~") && u.file.filename.ends_with(".csv"));
    EXPECT_TRUE(fileExisted_);
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + u'/' + QString::fromStdString(u.file.filename)));
    EXPECT_EQ(u.fields.content_type, "application/json; charset=utf-8");
    // The type names are sent in short form: "double precision" arrives as "double" and "timestamp
    // with time zone" as "timestamp". The comparison covers the whole text, so the order of the
    // keys counts too.
    EXPECT_EQ(u.fields.content,
              R"([{"TypeName":"text","Name":"Name","Frequency":null,"Description":null},)"
              R"({"TypeName":"double","Name":"Amount","Frequency":null,"Description":null},)"
              R"({"TypeName":"timestamp","Name":"Stamp","Frequency":null,"Description":null},)"
              R"({"TypeName":"text","Name":"Note","Frequency":null,"Description":null}])");
    const auto param = [&u](const char* name) {
        const auto it = u.params.find(name);
        return it == u.params.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(param("name"), "Sales");
    EXPECT_EQ(param("schemakey"), "key-42");
    EXPECT_EQ(param("delimiter"), ",");
    EXPECT_EQ(param("withheader"), "1");
    EXPECT_EQ(param("nullstr"), "");
    EXPECT_EQ(param("decimal_delimiter"), ".");
    EXPECT_EQ(param("append"), "1");
    EXPECT_EQ(u.appid, "12345");
    // The signature is the hex SHA-1 of Client_Secret followed directly by Security_Token:
    // "app-key" and "permanent" with nothing between them.
    EXPECT_EQ(u.sig, QCryptographicHash::hash("app-keypermanent", QCryptographicHash::Sha1)
                         .toHex()
                         .toStdString());
}

TEST_F(SlemmaTargetTest, UpdateReplacesAndAJobWithoutRowsUploadsTheHeader) {
    QString error;
    ASSERT_TRUE(Run(Source("Name\tAmount\tStamp\n"), "UPDATE", error)) << error.toStdString();
    ASSERT_EQ(uploads_.size(), 1u);
    // For a replacing job the parameter is left out altogether, not sent with another value.
    EXPECT_EQ(uploads_[0].params.count("append"), 0u);
    // The header alone is still uploaded, so an empty source does not count as a failed job.
    EXPECT_EQ(uploads_[0].file.content, "Name,Amount,Stamp,Note\r\n");
}

TEST_F(SlemmaTargetTest, AFailingUploadFailsTheFinishAndRemovesTheFile) {
    uploadStatus_ = 500;
    QString error;
    std::int64_t errors = 0;
    EXPECT_FALSE(Run(Source("Name\tAmount\tStamp\nAnn\t1\t\n"), "ADD", error, &errors));
    EXPECT_TRUE(error.contains(QStringLiteral("500"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("disk full"))) << error.toStdString();
    // Exactly the one error that FinishLoad counts when the upload throws; the row itself was
    // accepted.
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(uploads_.size(), 1u);
    // The file was there during the request and is gone afterwards, so the failure path cleans up
    // as well.
    EXPECT_TRUE(fileExisted_);
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + u'/' +
                               QString::fromStdString(uploads_[0].file.filename)));
}

TEST_F(SlemmaTargetTest, NothingIsUploadedByAFailedJobACheckOrADelete) {
    QString error;
    // The source file is missing: the read fails.
    EXPECT_FALSE(Run(dir_.filePath("missing.tab"), "UPDATE", error));
    EXPECT_FALSE(Run(Source("Name\tAmount\tStamp\nAnn\t1\t\n"), "DELETE", error));
    EXPECT_EQ(error, QStringLiteral("The Slemma target cannot delete records"));
    {
        // Written out instead of calling Run, because SetCheckData has to come before ImportData.
        tZUBImporter d;
        d.SetParseConnection(true);
        d.DecodeScript(Script(Source("Name\tAmount\tStamp\nAnn\t1\t\n"), "UPDATE"));
        d.SetWConnection(d.WConnection());
        d.SetCheckData(true);
        EXPECT_TRUE(d.ImportData(error)) << error.toStdString();
    }
    // Checked once at the end: uploads_ gathers the requests of all three jobs, so a single upload
    // by one of them fails the test.
    EXPECT_TRUE(uploads_.empty());
}

}  // namespace
}  // namespace kestrava
