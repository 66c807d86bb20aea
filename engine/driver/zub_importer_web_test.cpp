// Whole jobs whose web source stalls: Stop given from the job's progress
// callback ends the request in flight, for a client the job made (RSS) and
// for one a service module keeps (OData).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine/driver/zub_importer.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "platform/net/testing/stalling_route.h"
#include "platform/net/testing/test_http_server.h"

namespace kestrava {
namespace {

using net::testing::StallingRoute;
using net::testing::TestHttpServer;
using unitest::Backend;

struct StalledSource {
    const char* name;
    // The job script's kind, and the one the host sets (OData has no
    // script word).
    const char* scriptKind;
    TDataSourceType kind;
    const char* field;
    const char* path;  // the address of the source below the server's root
    bool isTable;
};

class WebStopTest : public ::testing::TestWithParam<StalledSource> {};

TEST_P(WebStopTest, StopFromTheProgressCallbackEndsTheStalledRequest) {
    const StalledSource& source = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<unitest::Target> lite = unitest::TestTarget(Backend::SQLite, dir);
    ASSERT_TRUE(lite);
    db::Session::open(lite->settings)->execute("CREATE TABLE Feed (TITLE VARCHAR(100))");

    TestHttpServer server(TestHttpServer::Tls::Off);
    server.routes().Get("/svc/\\$metadata", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<?xml version="1.0" encoding="utf-8"?>
<edmx:Edmx Version="4.0" xmlns:edmx="http://docs.oasis-open.org/odata/ns/edmx">
 <edmx:DataServices>
  <Schema Namespace="Shop" xmlns="http://docs.oasis-open.org/odata/ns/edm">
   <EntityType Name="Item"><Key><PropertyRef Name="Title"/></Key>
    <Property Name="Title" Type="Edm.String" Nullable="false"/>
   </EntityType>
   <EntityContainer Name="Entities"><EntitySet Name="Items" EntityType="Shop.Item"/></EntityContainer>
  </Schema>
 </edmx:DataServices>
</edmx:Edmx>)",
                        "application/xml");
    });
    StallingRoute stall(server.routes(), source.path);

    const QString script =
        QStringLiteral("Datasource\n\nDataSourceType=") + QLatin1String(source.scriptKind) +
        "\nReadAllData=True\n\nSourceFields\n\n:" + source.field +
        "=[0,0]\n\nDataTarget\n\nDataTargetType=SQLITE\nDatabase=" + lite->database +
        "\nTargetTable=Feed\nTransformationType=ADD\n\n" +
        unitest::Block("TITLE", "Mapped To", source.field, {}) + "\nSqlBefore\n\nSqlAfter\n";
    tZUBImporter d;
    d.SetWriteLog(true);
    d.SetLogFile(dir.filePath("job.log"));
    d.SetParseConnection(true);
    d.DecodeScript(script.split(u'\n'));
    TReaderConnection c = d.RConnection();
    c.ConnectionType = source.kind;
    c.SourceFile = server.baseUrl() + (source.isTable ? "/svc" : source.path);
    c.IsTable = source.isTable;
    c.Tables = QStringLiteral("Items");
    d.SetRConnection(c);
    d.SetWConnection(d.WConnection());
    int calls = 0;
    d.SetonProgress([&](TStatusInfo&, bool& stop) {
        ++calls;
        stop = stall.Arrived();
    });
    // A stopped job fails; its rows are rolled back.
    QString error;
    EXPECT_FALSE(d.ImportData(error));
    EXPECT_TRUE(stall.Arrived());
    // The client ended the request, not the route's half minute.
    EXPECT_FALSE(stall.TimedOut());
    EXPECT_GT(calls, 0);
    const QString log = unitest::ReadFile(dir.filePath("job.log"));
    EXPECT_FALSE(log.contains(QStringLiteral("The request was cancelled"))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sources, WebStopTest,
                         ::testing::Values(StalledSource{"RSS", "RSS", TDataSourceType::dsRSS,
                                                         "[Title]", "/feed", false},
                                           StalledSource{"OData", "APPLICATION",
                                                         TDataSourceType::dsODATA, "[TITLE]",
                                                         "/svc/Items", true}),
                         [](const ::testing::TestParamInfo<StalledSource>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrava
