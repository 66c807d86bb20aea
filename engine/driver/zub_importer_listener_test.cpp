// Whole jobs whose source is a listener: messages and requests from real
// clients on loopback load an SQLite table through the job driver.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "engine/driver/zub_importer.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "reader/testing/listener_run.h"

namespace kestrava {
namespace {

using unitest::Backend;

class ListenerJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        lite_ = unitest::TestTarget(Backend::SQLite, dir_);
        ASSERT_TRUE(lite_);
        auto session = db::Session::open(lite_->settings);
        session->execute("CREATE TABLE Inbox (BODY VARCHAR(200), PATH VARCHAR(50))");
        port_ = testing::FreePort();
    }

    // Runs the job in a thread of its own: `kind` as source, `limit`
    // messages, the fields given mapped into Inbox. Job scripts name no
    // listener kind, so the host sets it in the source connection.
    void Start(TDataSourceType kind, std::uint32_t limit, const QString& body,
               const QString& path) {
        const QString fields = kind == TDataSourceType::dsHL7
                                   ? ":[Data]=[0,0]\n"
                                   : ":[URI]=[0,0]\n:[Host]=[0,0]\n:[Command]=[0,0]\n"
                                     ":[Query]=[0,0]\n:[FileName]=[0,0]\n:[FileData]=[0,0]\n";
        QString script =
            "Datasource\n\nDataSourceType=APPLICATION\nReadAllData=True\n\n"
            "SourceFields\n\n" +
            fields +
            "\n"
            "DataTarget\n\nDataTargetType=SQLITE\nDatabase=" +
            lite_->database + "\nTargetTable=Inbox\nTransformationType=ADD\n\n" +
            unitest::Block("BODY", "Mapped To", body, {});
        if (!path.isEmpty()) {
            script += unitest::Block("PATH", "Mapped To", path, {});
        }
        script += "\nSqlBefore\n\nSqlAfter\n";
        job_ = std::thread([this, script, kind, limit] {
            tZUBImporter d;
            d.SetWriteLog(true);
            d.SetLogFile(dir_.filePath("job.log"));
            d.SetRejectedFile(dir_.filePath("rejected.txt"));
            d.SetParseConnection(true);
            d.DecodeScript(script.split(u'\n'));
            TReaderConnection c = d.RConnection();
            c.ConnectionType = kind;
            c.Server = QStringLiteral("127.0.0.1");
            c.Port = port_;
            c.ResponseFile = dir_.filePath("ack.hl7");
            c.ReadAllTables = false;
            c.NoOfTablesToRead = limit;
            d.SetRConnection(c);
            d.SetWConnection(d.WConnection());
            ok_ = d.ImportData(error_);
        });
        ASSERT_TRUE(testing::WaitListening(port_, std::chrono::seconds(10)));
    }

    void Finish() {
        job_.join();
        EXPECT_TRUE(ok_) << error_.toStdString()
                         << unitest::ReadFile(dir_.filePath("job.log")).toStdString();
    }

    QString Address(const QString& path = {}) const {
        return QStringLiteral("127.0.0.1:%1").arg(port_) + path;
    }

    QTemporaryDir dir_;
    std::optional<unitest::Target> lite_;
    std::uint16_t port_ = 0;
    std::thread job_;
    bool ok_ = false;
    QString error_;
};

TEST_F(ListenerJobTest, HL7MessagesLoadTheTable) {
    QFile ack(dir_.filePath("ack.hl7"));
    ASSERT_TRUE(ack.open(QIODevice::WriteOnly));
    ack.write("MSA|AA");
    ack.close();
    Start(TDataSourceType::dsHL7, 2, "[Data]", {});
    // mllp_send reads its messages from a file: its standard input fails.
    QFile messages(dir_.filePath("messages.hl7"));
    ASSERT_TRUE(messages.open(QIODevice::WriteOnly));
    messages.write(
        "MSH|^~\\&|A|B|1\rPID|||Zoë\x1c"
        "MSH|^~\\&|A|B|2\rPID|||Bo\x1c");
    messages.close();
    const auto sent = testing::RunClient("mllp_send", {"--port", QString::number(port_), "--file",
                                                       messages.fileName(), "127.0.0.1"});
    EXPECT_EQ(sent.out, "\x0bMSA|AA\x1c\r\n\x0bMSA|AA\x1c\r\n") << sent.err.toStdString();
    Finish();
    EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT BODY FROM Inbox ORDER BY BODY"),
              "MSH|^~\\&|A|B|1\rPID|||Zoë\nMSH|^~\\&|A|B|2\rPID|||Bo");
}

TEST_F(ListenerJobTest, HTTPRequestsLoadTheTable) {
    Start(TDataSourceType::dsHTTP, 2, "[Query]", "[URI]");
    for (const char* path : {"/a?x=1", "/b?x=2"}) {
        const auto r = testing::RunClient("curl", {"-s", "-i", "http://" + Address(path)});
        EXPECT_TRUE(r.out.startsWith("HTTP/1.1 200 Success\r\n")) << r.out.toStdString();
    }
    Finish();
    EXPECT_EQ(unitest::ReadRows(*lite_, "SELECT BODY, PATH FROM Inbox ORDER BY PATH"),
              "x=1|/a\nx=2|/b");
}

}  // namespace
}  // namespace kestrava
