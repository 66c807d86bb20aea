/*
 * Runs the query page against four database backends. Each case fills a table of 30 rows through
 * its own session and gives the page an access made from the same settings, so both see the same
 * data. A run is asynchronous: a helper starts it and waits for the Finished signal before the
 * table, the status line and the message boxes are looked at. The recorded error boxes add up
 * through a case, so the expected counts are running totals.
 */
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/db/testing/test_servers.h"
#include "shell/common/querybuilder/data_page.h"
#include "shell/common/tools/dm_tools.h"
#include "testing/ui/recording_prompter.h"
#include "testing/ui/screenshot.h"

namespace kestrava::shell {
namespace {

using db::testing::Backend;
using testing::PromptKind;
using testing::RecordingPrompter;

class QueryDataPageTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        auto s = db::testing::settingsFor(GetParam());
        if (!s) {
            // A backend without settings skips the case; with this variable set, the missing
            // server counts as a failure instead.
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
                FAIL() << db::testing::kNoServer;
            GTEST_SKIP() << db::testing::kNoServer;
        }
        settings_ = *s;
        session_ = db::Session::open(settings_);
        // The process id in the name keeps test programs that share a server from dropping each
        // other's table.
        table_ = QStringLiteral("qb_data_%1").arg(QCoreApplication::applicationPid());
        try {
            session_->execute(QStringLiteral("drop table ") + table_);
        } catch (const db::Error&) {
            // not there yet
        }
        session_->execute(QStringLiteral("create table ") + table_ +
                          QStringLiteral(" (id integer not null primary key, name varchar(40), "
                                         "price decimal(9,2))"));
        for (int i = 1; i <= 30; ++i) {
            const auto stmt = session_->prepare(QStringLiteral("insert into ") + table_ +
                                                QStringLiteral(" values (:id, :name, :price)"));
            stmt->bind(QStringLiteral("id"), db::Value::integer(i));
            stmt->bind(QStringLiteral("name"), db::Value::text(QStringLiteral("Customer number %1").arg(i)));
            // The price is passed as text: row 12 gets 36.25 and row 30 gets 90.25, within
            // decimal(9,2).
            stmt->bind(QStringLiteral("price"), db::Value::decimal(QStringLiteral("%1.25").arg(i * 3)));
            stmt->execute();
        }
        // The last branch takes whatever is left, which in the list of backends below is Firebird.
        connection_.ConnectionType = GetParam() == Backend::SQLite       ? TDataSourceType::dsSqLite
                                     : GetParam() == Backend::PostgreSql ? TDataSourceType::dsPostgreSQL
                                     : GetParam() == Backend::MariaDb    ? TDataSourceType::dsMySql
                                                                         : TDataSourceType::dsInterbase;
        connection_.Server = settings_.server;
        connection_.Port = settings_.port;
        connection_.DataBase = settings_.database;
        connection_.UserName = settings_.username;
        connection_.Password = settings_.password;
    }

    void TearDown() override {
        // TearDown also runs after a skip in SetUp, and then no session was opened.
        if (session_) {
            session_->execute(QStringLiteral("drop table ") + table_);
        }
    }

    // Runs `sql` on the page and waits for its end; the Finished value.
    static bool RunAndWait(TQueryDataPage& page, const QString& sql) {
        // The spy is connected before Run, so a signal sent early is not missed.
        QSignalSpy finished(&page, &TQueryDataPage::Finished);
        if (!page.Run(sql))
            return false;
        EXPECT_TRUE(page.Running());
        EXPECT_TRUE(finished.wait(30000));
        // EXPECT does not leave the function, so after a timeout the list can be empty and first()
        // must not be called on it.
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    db::ConnectionSettings settings_;
    std::unique_ptr<db::Session> session_;
    QString table_;
    TReaderConnection connection_;
    TdmTools tools_;
    RecordingPrompter prompter_;
};

TEST_P(QueryDataPageTest, ShowsTheRowsUpToTheLimitAndRefusesOtherStatements) {
    TQueryDataPage page;
    page.resize(640, 360);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.SetAccess(TSqlAccess::Create(connection_));
    // With false as the second value the count of 12 applies. Further down the same 12 with true
    // gives all 30 rows.
    page.SetRecordLimit({12, false});
    const QString select =
        QStringLiteral("select id, name, price from ") + table_ + QStringLiteral(" order by id");
    ASSERT_TRUE(RunAndWait(page, select));
    EXPECT_EQ(page.Table().RecordCount(), 12);
    EXPECT_EQ(page.Grid().model()->rowCount(), 12);
    EXPECT_EQ(page.Table().FieldCount(), 3);
    // Row and column count from 0, so row 11 is the record with id 12.
    EXPECT_EQ(page.Table().Value(11, 1).toString(), QStringLiteral("Customer number 12"));
    EXPECT_EQ(page.StatusText(), QStringLiteral("12 records (record limit reached)"));
    EXPECT_TRUE(page.Table().ReadOnly());
    // Once the action is checked, column 1 must have room for the whole text of the last row
    // shown.
    page.OptimizeAction()->setChecked(true);
    EXPECT_GE(page.Grid().ColumnWidth(1),
              page.Grid().fontMetrics().horizontalAdvance(QStringLiteral("Customer number 12")));
    testing::Screenshot(&page, QStringLiteral("query-data-page-") +
                                   QString::fromStdString(db::testing::backendName(GetParam())));

    // Not a SELECT: the box, and nothing runs.
    const QString update = QStringLiteral("update ") + table_ + QStringLiteral(" set name = 'x'");
    EXPECT_FALSE(page.Run(update));
    EXPECT_FALSE(page.Running());
    EXPECT_EQ(prompter_.Texts(PromptKind::Error),
              QStringList({QStringLiteral("Cannot execute  Non-Select statement.")}));
    // A refused statement leaves the earlier result in place; the failing SELECT further down
    // drops it.
    EXPECT_EQ(page.Table().RecordCount(), 12);

    page.SetRecordLimit(TRecordLimit{12, true});
    ASSERT_TRUE(RunAndWait(page, select));
    EXPECT_EQ(page.Table().RecordCount(), 30);
    EXPECT_EQ(page.StatusText(), QStringLiteral("30 records"));
    EXPECT_EQ(page.Table().Value(0, 1).toString(), QStringLiteral("Customer number 1"));

    // A failing query: its text in one box and on the status line.
    EXPECT_FALSE(RunAndWait(page, QStringLiteral("select no_such_column from ") + table_));
    // The first of the two boxes is the one for the refused update.
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 2);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).last(), page.StatusText());
    EXPECT_FALSE(page.Table().Active());

    // Stopped at once: the run ends without rows; Refresh runs the text again.
    QSignalSpy finished(&page, &TQueryDataPage::Finished);
    // Nothing here turns the event loop between the start and the checks, so Stop itself has to
    // end the run and send Finished(false).
    ASSERT_TRUE(page.Run(select));
    page.StopAction()->trigger();
    EXPECT_FALSE(page.Running());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(page.StatusText(), QStringLiteral("Cancelled"));
    // Turning the event loop gives a late outcome of the stopped run the chance to arrive; it must
    // not fill the table.
    QTest::qWait(50);
    EXPECT_FALSE(page.Table().Active());
    finished.clear();
    ASSERT_TRUE(page.Refresh());
    ASSERT_TRUE(finished.wait(30000));
    // The limit set last still holds for Refresh, hence 30 rows and not 12.
    EXPECT_EQ(page.Table().RecordCount(), 30);
    // Stopping a run is no error, so there is no third box.
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 2);
}

// Without an access a valid SELECT is turned down silently: Run returns false and no prompt of any
// kind appears.
TEST_P(QueryDataPageTest, WithoutAnAccessNothingRuns) {
    TQueryDataPage page;
    EXPECT_FALSE(page.Run(QStringLiteral("select * from ") + table_));
    EXPECT_FALSE(page.Running());
    EXPECT_FALSE(page.RefreshAction()->isEnabled());
    EXPECT_TRUE(prompter_.prompts.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryDataPageTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql, Backend::MariaDb,
                                           Backend::Firebird),
                         [](const auto& info) { return db::testing::backendName(info.param); });

}  // namespace
}  // namespace kestrava::shell
