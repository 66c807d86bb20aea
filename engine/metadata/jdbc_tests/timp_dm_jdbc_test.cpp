// TimpDM's JDBC branches against the drivers of scripts/services.d/60-jdbc:
// the table list and the connection test, and their failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine_error.h"
#include "engine/metadata/timp_dm.h"
#include "services/jdbc/testing/jdbc_test_env.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TReaderConnection Jdbc(const QString& url) {
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsJDBC;
    c.Server = url;
    return c;
}

TEST(TimpDMJdbcTest, TablesAndConnectionTest) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    TimpDM dm;
    const TReaderConnection h2 = Jdbc(jdbc::testing::H2Url("timp_dm"));
    QStringList list{"keep"};
    dm.GetTablesListR(h2, list, false, true);
    EXPECT_THAT(list, ElementsAre("KINDS"));
    EXPECT_NO_THROW(dm.TestRConnection(h2));

    // A driver that cannot connect: the test says so, the list names why.
    const TReaderConnection none = Jdbc("jdbc:kx-no-such-driver:x");
    try {
        dm.TestRConnection(none);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), "Failed to connect");
    }
    list = QStringList{"keep"};
    try {
        dm.GetTablesListR(none, list, false, true);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("No suitable driver"));
    }
}

}  // namespace
}  // namespace kestrava
