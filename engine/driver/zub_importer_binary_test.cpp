// Whole jobs that load file contents into a BLOB column of SQLite: an HTTP
// upload from curl, a mail attachment from dovecot and a file of the
// file-system source must arrive byte for byte, bytes 0x80-0x9F included.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <thread>

#include "engine/driver/zub_importer.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "reader/testing/listener_run.h"
#include "testing/scoped_env.h"

namespace kestrava {
namespace {

using unitest::Backend;
using K = TDataSourceType;

QByteArray AllBytes() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += char(b);
    }
    return bytes;
}

class BinaryJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        lite_ = unitest::TestTarget(Backend::SQLite, dir_);
        ASSERT_TRUE(lite_);
        auto session = db::Session::open(lite_->settings);
        session->execute("CREATE TABLE Files (NAME VARCHAR(100), DATA BLOB)");
    }

    // Runs a job of `kind` that maps `name` and `data` into Files; `adjust`
    // sets what the host would set in the source connection.
    bool Run(K kind, const QStringList& fields, const QString& name, const QString& data,
             const std::function<void(TReaderConnection&)>& adjust) {
        QString script =
            "Datasource\n\nDataSourceType=APPLICATION\nReadAllData=True\n\n"
            "SourceFields\n\n";
        for (const QString& f : fields) {
            script += ":" + f + "=[0,0]\n";
        }
        script += "\nDataTarget\n\nDataTargetType=SQLITE\nDatabase=" + lite_->database +
                  "\nTargetTable=Files\nTransformationType=ADD\n\n" +
                  unitest::Block("NAME", "Mapped To", name, {}) +
                  unitest::Block("DATA", "Mapped To", data, {}) + "\nSqlBefore\n\nSqlAfter\n";
        tZUBImporter d;
        d.SetWriteLog(true);
        d.SetLogFile(dir_.filePath("job.log"));
        d.SetRejectedFile(dir_.filePath("rejected.txt"));
        d.SetParseConnection(true);
        d.DecodeScript(script.split(u'\n'));
        TReaderConnection c = d.RConnection();
        c.ConnectionType = kind;
        c.ReadFileContent = true;
        adjust(c);
        d.SetRConnection(c);
        d.SetWConnection(d.WConnection());
        QString error;
        const bool ok = d.ImportData(error);
        EXPECT_TRUE(ok) << error.toStdString() << Log().toStdString();
        return ok;
    }

    QString Log() const { return unitest::ReadFile(dir_.filePath("job.log")); }

    // NAME and the hexadecimal bytes of DATA, of the rows with data.
    std::string Loaded() const {
        return unitest::ReadRows(
            *lite_, "SELECT NAME, hex(DATA) FROM Files WHERE length(DATA) > 0 ORDER BY NAME");
    }

    QString File(const QString& name, const QByteArray& bytes) const {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QTemporaryDir dir_;
    std::optional<unitest::Target> lite_;
};

TEST_F(BinaryJobTest, HTTPUploadsReachABlobColumnAsSent) {
    const std::uint16_t port = testing::FreePort();
    bool ok = false;
    std::thread job([&] {
        ok = Run(K::dsHTTP, {"[URI]", "[Host]", "[Command]", "[Query]", "[FileName]", "[FileData]"},
                 "[FileName]", "[FileData]", [port](TReaderConnection& c) {
                     c.Server = QStringLiteral("127.0.0.1");
                     c.Port = port;
                     c.ReadAllTables = false;
                     c.NoOfTablesToRead = 2;
                 });
    });
    ASSERT_TRUE(testing::WaitListening(port, std::chrono::seconds(60)));
    // All 256 bytes, and two that happen to be valid UTF-8 ("é").
    const QString url = QStringLiteral("http://127.0.0.1:%1/up").arg(port);
    for (const QString& file : {File("b.bin", AllBytes()), File("u.bin", "\xC3\xA9")}) {
        const auto r = testing::RunClient(
            "curl", {"-sS", "-i", "-F", "file=@" + file + ";type=application/octet-stream", url});
        EXPECT_TRUE(r.out.startsWith("HTTP/1.1 200 Success\r\n"))
            << "curl exit " << r.exitCode << ": " << r.out.toStdString() << r.err.toStdString();
    }
    job.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(Loaded(), "b.bin|" + AllBytes().toHex().toUpper().toStdString() + "\nu.bin|C3A9");
}

TEST_F(BinaryJobTest, MailAttachmentsReachABlobColumnAsSent) {
    const QString host = qEnvironmentVariable("KESTRAVA_MAIL_HOST");
    if (host.isEmpty()) {
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << "mail server variables not set (see scripts/services.d/60-dovecot)";
        }
        GTEST_SKIP() << "mail server variables not set (see scripts/services.d/60-dovecot)";
    }
    // The protocol log goes to a state folder of the test's own.
    const testing::ScopedEnv state("XDG_STATE_HOME", dir_.path().toLocal8Bit());
    // The mailbox's third message is testdata/reader/mail/03-attachments.eml,
    // whose first attachment holds the bytes 0 to 255.
    // The mail source gives its fields by position, so the job lists them
    // in its order.
    Run(K::dsEmail,
        {"[EMail No]", "[UID]", "[Date Sent]", "[From]", "[Priority]", "[Subject]", "[Message]",
         "[Number of Attachments]", "[Attachments Names 01]", "[Attachment 01]"},
        "[Attachments Names 01]", "[Attachment 01]", [&](TReaderConnection& c) {
            c.Server = host;
            c.Port = qEnvironmentVariableIntValue("KESTRAVA_MAIL_POP3S_PORT");
            c.TLS = 2;
            c.SSLCACert = qEnvironmentVariable("KESTRAVA_MAIL_CA");
            c.UserName = qEnvironmentVariable("KESTRAVA_MAIL_USER");
            c.Password = qEnvironmentVariable("KESTRAVA_MAIL_PASSWORD");
            c.ReadAllTables = true;
        });
    EXPECT_EQ(Loaded(), "bytes.bin|" + AllBytes().toHex().toUpper().toStdString());
}

TEST_F(BinaryJobTest, FileContentsReachABlobColumnAsSent) {
    File("b.bin", AllBytes());
    // As mail, the file-system source gives its fields by position.
    Run(K::dsFileSystem,
        {"[Directory]", "[File Name]", "[Size]", "[Created Date]", "[Read Only]", "[Hidden]",
         "[Archive]", "[File Data]"},
        "[File Name]", "[File Data]", [&](TReaderConnection& c) {
            c.Directory = dir_.path();
            c.UseFilesMask = true;
            c.FilesMask = QStringLiteral("b.bin");
        });
    EXPECT_EQ(Loaded(), "b.bin|" + AllBytes().toHex().toUpper().toStdString());
}

}  // namespace
}  // namespace kestrava
