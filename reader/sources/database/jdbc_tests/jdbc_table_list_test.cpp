/*
 * Checks that the bridge's table list for a SQLite database holds views as well as tables: it
 * creates one of each through the database test helpers and then looks for both names.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "reader/sources/database/testing/database_test_env.h"
#include "services/jdbc/jdbc_api.h"
#include "services/jdbc/testing/jdbc_test_env.h"

namespace kestrava::jdbc {
namespace {

TEST(JDBCBridgeTest, TableListOfSQLiteHasItsTablesAndViews) {
    KESTRAVA_REQUIRE_JDBC_DRIVERS();
    auto sqlite = kestrava::testing::TestDatabaseSource(kestrava::testing::TestDatabase::SQLite);
    ASSERT_TRUE(sqlite);
    kestrava::testing::ExecOn(
        *sqlite,
        {"DROP TABLE IF EXISTS kx_jt_a", "DROP VIEW IF EXISTS kx_jt_v",
         "CREATE TABLE kx_jt_a (x INTEGER)", "CREATE VIEW kx_jt_v AS SELECT x FROM kx_jt_a"});
    TJDBCApi api;
    api.Url = testing::SQLiteUrl(sqlite->DataBase);
    EXPECT_TRUE(api.checkConnection());
    // The list is one text separated by semicolons; splitting it makes contains() compare whole
    // names.
    const QStringList tables = api.GetListOfTables().split(u';');
    EXPECT_TRUE(tables.contains("kx_jt_a")) << tables.join(u';').toStdString();
    EXPECT_TRUE(tables.contains("kx_jt_v"));
}

}  // namespace
}  // namespace kestrava::jdbc
