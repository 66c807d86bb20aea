/*
 * Drives the data page against real databases, once per backend. The fixture creates a table of 30
 * known rows through its own session, and the page reaches the same database through an access
 * built from connection_. Tests start a query, wait for the Finished signal, and compare the grid,
 * the status line and the recorded message boxes with values that follow from those rows. Edits
 * made on the page are read back through the fixture's session, not from the grid.
 */
#include "widgets/querybuilder/data_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest/QTest>

#include "platform/db/testing/test_servers.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/grid/data_grid.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/workbench/result_grid_panel.h"

namespace kestrava::shell {
namespace {

using db::testing::Backend;
using testing::PromptKind;
using testing::RecordingPrompter;

// The parameter picks the backend. The table name, both ways to the database and the prompter that
// records boxes and supplies queued answers are shared by the tests.
class QueryDataPageTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        auto s = db::testing::settingsFor(GetParam());
        // No settings means the server is not available: the test is skipped, or fails when the
        // environment variable demands servers. Both macros return from SetUp, so session_ stays
        // null.
        if (!s) {
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
                FAIL() << db::testing::kNoServer;
            GTEST_SKIP() << db::testing::kNoServer;
        }
        settings_ = *s;
        session_ = db::Session::open(settings_);
        // The process id keeps test processes that share a server from using each other's table.
        table_ = QStringLiteral("qb_data_%1").arg(QCoreApplication::applicationPid());
        try {
            // A table left behind under the same name would make the create below fail.
            session_->execute(QStringLiteral("drop table ") + table_);
        } catch (const db::Error&) {
            // not there yet
        }
        // The primary key is what lets the page offer the rows for editing; price accepts nulls,
        // which the edit test relies on.
        session_->execute(QStringLiteral("create table ") + table_ +
                          QStringLiteral(" (id integer not null primary key, name varchar(40), "
                                         "price decimal(9,2))"));
        // Row i gets the price i * 3 followed by .25: row 1 has 3.25, row 3 has 9.25 and row 30
        // has 90.25.
        for (int i = 1; i <= 30; ++i) {
            const auto stmt = session_->prepare(QStringLiteral("insert into ") + table_ +
                                                QStringLiteral(" values (:id, :name, :price)"));
            stmt->bind(QStringLiteral("id"), db::Value::integer(i));
            stmt->bind(QStringLiteral("name"),
                       db::Value::text(QStringLiteral("Customer number %1").arg(i)));
            stmt->bind(QStringLiteral("price"),
                       db::Value::decimal(QStringLiteral("%1.25").arg(i * 3)));
            stmt->execute();
        }
        // Firebird has no test of its own and takes the last branch, so a backend added to the
        // lists below needs its own case here.
        connection_.ConnectionType =
            GetParam() == Backend::SQLite       ? TDataSourceType::dsSqLite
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
        // TearDown also runs after a skipped or failed SetUp, when there may be no session.
        if (session_) {
            session_->execute(QStringLiteral("drop table ") + table_);
        }
    }

    // Runs `sql` on the page and waits for its end; the Finished value.
    static bool RunAndWait(TQueryDataPage& page, const QString& sql) {
        // The spy is attached before the run starts, so the signal cannot be missed. Call this
        // with no query running: Run would cancel the old one, and its Finished(false) would be
        // recorded first.
        QSignalSpy finished(&page, &TQueryDataPage::Finished);
        if (!page.Run(sql))
            return false;
        EXPECT_TRUE(page.Running());
        EXPECT_TRUE(finished.wait(60000));
        // False stands for a query that failed as well as for one that never started.
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    // The rows of the table, read through platform/db: "id|name|price" lines.
    std::string Rows() const {
        std::string out;
        // The order by id makes the text predictable, so tests can search it for neighbouring
        // rows.
        const auto statement = session_->prepare(QStringLiteral("select id, name, price from ") +
                                                 table_ + QStringLiteral(" order by id"));
        const auto cursor = statement->open();
        while (cursor->next()) {
            // The separator goes before the second and third value only, giving "1|Customer number
            // 1|3.25"; a null reads as "<null>", distinct from an empty text.
            for (int i = 0; i < 3; ++i)
                out += (i ? "|" : "") +
                       (cursor->isNull(i) ? std::string("<null>") : cursor->text(i).toStdString());
            out += '\n';
        }
        return out;
    }

    db::ConnectionSettings settings_;
    std::unique_ptr<db::Session> session_;
    QString table_;
    TReaderConnection connection_;
    TdmTools tools_;
    RecordingPrompter prompter_;
};

// One page goes through all the steps, so the list of error boxes grows: one after the UPDATE, two
// after the failing query, and still two at the end.
TEST_P(QueryDataPageTest, ShowsTheRowsUpToTheLimitAndRefusesOtherStatements) {
    TQueryDataPage page;
    page.resize(640, 360);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.SetAccess(TSqlAccess::Create(connection_));
    // Twelve is below the 30 rows, so the limit must cut the result and the status line must say
    // so.
    page.SetRecordLimit({12, false});
    const QString select =
        QStringLiteral("select id, name, price from ") + table_ + QStringLiteral(" order by id");
    ASSERT_TRUE(RunAndWait(page, select));
    EXPECT_EQ(page.Table().RecordCount(), 12);
    EXPECT_EQ(page.Grid().model()->rowCount(), 12);
    EXPECT_EQ(page.Table().FieldCount(), 3);
    // Row and column count from zero: row 11, column 1 is the name in the twelfth record.
    EXPECT_EQ(page.Table().Value(11, 1).toString(), QStringLiteral("Customer number 12"));
    EXPECT_EQ(page.StatusText(), QStringLiteral("12 records (record limit reached)"));
    EXPECT_TRUE(page.ReadOnlyReason().isEmpty()) << "a plain select with the key";
    EXPECT_FALSE(page.Table().ReadOnly());
    page.OptimizeAction()->setChecked(true);
    EXPECT_GE(page.Grid().ColumnWidth(1),
              page.Grid().fontMetrics().horizontalAdvance(QStringLiteral("Customer number 12")));
    testing::Screenshot(&page, QStringLiteral("query-data-page-") +
                                   QString::fromStdString(db::testing::backendName(GetParam())));

    // Not a SELECT: the box, and nothing runs.
    const QString update = QStringLiteral("update ") + table_ + QStringLiteral(" set name = 'x'");
    EXPECT_FALSE(page.Run(update));
    EXPECT_FALSE(page.Running());
    // The text really has two spaces before "Non-Select", and the comparison is exact.
    EXPECT_EQ(prompter_.Texts(PromptKind::Error),
              QStringList({QStringLiteral("Cannot execute  Non-Select statement.")}));
    // Refused text leaves the earlier result on the grid.
    EXPECT_EQ(page.Table().RecordCount(), 12);

    // With the second member true, the 12 no longer applies and all 30 rows arrive.
    page.SetRecordLimit(TRecordLimit{12, true});
    ASSERT_TRUE(RunAndWait(page, select));
    EXPECT_EQ(page.Table().RecordCount(), 30);
    EXPECT_EQ(page.StatusText(), QStringLiteral("30 records"));
    EXPECT_EQ(page.Table().Value(0, 1).toString(), QStringLiteral("Customer number 1"));

    // A failing query: its text in one box and on the status line.
    EXPECT_FALSE(RunAndWait(page, QStringLiteral("select no_such_column from ") + table_));
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 2);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).last(), page.StatusText());
    EXPECT_FALSE(page.Table().Active());

    // Stopped at once: the run ends without rows; Refresh runs the text again.
    QSignalSpy finished(&page, &TQueryDataPage::Finished);
    ASSERT_TRUE(page.Run(select));
    page.StopAction()->trigger();
    EXPECT_FALSE(page.Running());
    // Cancel emits the signal directly, so it is there as soon as the trigger returns, without
    // waiting.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(page.StatusText(), QStringLiteral("Cancelled"));
    // Gives a late outcome the chance to arrive. The failed query closed the table, so an open one
    // here would mean that the stopped run's rows had been loaded.
    QTest::qWait(50);
    EXPECT_FALSE(page.Table().Active());
    finished.clear();
    // Stopping keeps the text, which is what Refresh needs.
    ASSERT_TRUE(page.Refresh());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(page.Table().RecordCount(), 30);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 2);
}

// A query that runs for minutes (a sixfold cross join of the 30 rows):
// Stop ends it on the server, so the next run is not held behind it, and a
// page closed during one (the query builder closing) does not wait for it.
TEST_P(QueryDataPageTest, StopAndCloseDoNotWaitForALongQuery) {
    // Six aliases of the same table make 30 to the sixth power, 729 million combinations, for the
    // count to go through.
    QStringList from;
    for (const char* alias : {"a", "b", "c", "d", "e", "f"})
        from << table_ + u' ' + QLatin1String(alias);
    const QString slow =
        QStringLiteral("select count(*) as n from ") + from.join(QStringLiteral(", "));
    {
        TQueryDataPage page;
        page.SetAccess(TSqlAccess::Create(connection_));
        QSignalSpy finished(&page, &TQueryDataPage::Finished);
        ASSERT_TRUE(page.Run(slow));
        // Into the statement, past the connect.
        QTest::qWait(500);
        page.StopAction()->trigger();
        // The signal only shows that the page let go of the query; the run that follows shows that
        // the runner is free again.
        ASSERT_EQ(finished.size(), 1);
        EXPECT_FALSE(finished.first().first().toBool());
        finished.clear();
        // No limit is set here, and the default of 1000 leaves room for all 30 rows.
        ASSERT_TRUE(page.Run(QStringLiteral("select * from ") + table_));
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(finished.first().first().toBool());
        EXPECT_EQ(page.Table().RecordCount(), 30);
    }
    auto page = std::make_unique<TQueryDataPage>();
    page->SetAccess(TSqlAccess::Create(connection_));
    ASSERT_TRUE(page->Run(slow));
    QTest::qWait(500);
    // Destroys the page in the middle of the query; the abandoned run must not put up an error
    // box.
    page.reset();
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
}

// The grid tool bar on a result of one table: each change read back.
class QueryDataPageEditTest : public QueryDataPageTest {};

// Adds id 100, renames id 1, clones it as 101 and deletes id 2, then checks the table itself. The
// later steps work on the rows this leaves behind, so their order matters.
TEST_P(QueryDataPageEditTest, TheToolBarEditsWriteBackAndTheViewButtonsWork) {
    TQueryDataPage page;
    page.resize(900, 420);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.SetAccess(TSqlAccess::Create(connection_));
    page.SetRecordLimit({3, false});
    TResultGridPanel& bar = page.Panel();
    TMemTable& t = page.Table();
    ASSERT_TRUE(RunAndWait(page, QStringLiteral("select * from ") + table_ +
                                     QStringLiteral(" where id <= 3 order by id")));
    // An empty reason means the key lookup succeeded; without it the editing buttons would stay
    // disabled.
    ASSERT_EQ(page.ReadOnlyReason(), QString());
    ASSERT_TRUE(bar.tbAdd->isEnabled());
    const int name = t.FieldIndex(QStringLiteral("name"));
    const int id = t.FieldIndex(QStringLiteral("id"));
    // Makes the record with the given id current. Value counts rows from zero and SetRecNo from
    // one, hence r + 1. A missing id is reported as a failure and the current record stays as it
    // was.
    auto go = [&](const QString& key) {
        for (int r = 0; r < t.RecordCount(); ++r) {
            if (t.Value(r, id).toString() == key) {
                t.SetRecNo(r + 1);
                return;
            }
        }
        ADD_FAILURE() << "no record " << key.toStdString();
    };

    bar.tbAdd->trigger();
    t.SetFieldText(id, QStringLiteral("100"));
    // The quote and the semicolon must arrive in the column as ordinary characters. The price is
    // not set, so it reads back as null.
    t.SetFieldText(name, QStringLiteral("O'Neil; drop table x"));
    bar.tbPost->trigger();
    go(QStringLiteral("1"));
    t.Edit();
    t.SetFieldText(name, QStringLiteral("Renamed"));
    bar.tbPost->trigger();
    bar.tbClone->trigger();  // of id 1
    ASSERT_EQ(t.State(), TDataSetState::dsInsert);
    // The clone brings over the name and price of id 1, but the key has to be unique, so it gets a
    // new id before the post.
    t.SetFieldText(id, QStringLiteral("101"));
    bar.tbPost->trigger();
    // Clears what the earlier steps may have left selected, since only id 2 is meant to be
    // deleted.
    page.Grid().clearSelection();
    go(QStringLiteral("2"));
    // The answer is queued first because the question is asked while the trigger runs.
    prompter_.confirmAnswers.push_back(ConfirmAnswer::Ok);
    bar.tbDelete->trigger();
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
    const std::string rows = Rows();
    // Row 1 followed directly by row 3 proves both the rename and the delete.
    EXPECT_NE(rows.find("1|Renamed|3.25\n3|Customer number 3|9.25\n"), std::string::npos) << rows;
    // The leading line break matters: "2|" alone would also be found in "12|".
    EXPECT_EQ(rows.find("\n2|"), std::string::npos) << rows;
    EXPECT_NE(rows.find("100|O'Neil; drop table x|<null>\n101|Renamed|3.25\n"), std::string::npos)
        << rows;

    // Read Only hides the editing buttons and locks the table.
    bar.tbReadOnly->setChecked(true);
    EXPECT_TRUE(t.ReadOnly());
    EXPECT_FALSE(bar.tbAdd->isVisible());
    bar.tbReadOnly->setChecked(false);
    EXPECT_FALSE(t.ReadOnly());
    EXPECT_TRUE(bar.tbAdd->isVisible());

    // Find from the record after the current one; the incremental search
    // from the top.
    page.SetRecordLimit({30, false});
    ASSERT_TRUE(RunAndWait(
        page, QStringLiteral("select * from ") + table_ + QStringLiteral(" order by id")));
    t.SetRecNo(1);
    // Capitals on purpose: the search must match "Customer number 7" regardless of case.
    prompter_.inputAnswers.push_back(QStringLiteral("NUMBER 7"));
    bar.tbFind->trigger();
    EXPECT_EQ(t.FieldText(id), QStringLiteral("7"));
    // The search moves to the matching column as well as to the record.
    EXPECT_EQ(page.Grid().currentIndex().column(), name);
    bar.tbIncSearch->setChecked(true);
    ASSERT_TRUE(bar.SearchPanel->isVisible());
    QTest::keyClicks(bar.SearchPanel, QStringLiteral("number 12"));
    EXPECT_EQ(t.FieldText(id), QStringLiteral("12"));
    bar.tbShowVG->setChecked(true);
    ASSERT_TRUE(bar.VG->isVisible());
    // One row per field of the current record, so row 1 holds the name, with its value in column
    // 1.
    ASSERT_EQ(bar.VG->rowCount(), 3);
    EXPECT_EQ(bar.VG->item(1, 1)->text(), QStringLiteral("Customer number 12"));
    // Moving the table on must refresh this view too, from customer 12 to 13.
    t.Next();
    EXPECT_EQ(bar.VG->item(1, 1)->text(), QStringLiteral("Customer number 13"));
    bar.tbOptimizeWidth->setChecked(true);
    testing::Screenshot(&page, QStringLiteral("query-data-page-tool-bar-") +
                                   QString::fromStdString(db::testing::backendName(GetParam())));

    // A result that is not one table's rows stays read-only and says why.
    ASSERT_TRUE(RunAndWait(page, QStringLiteral("select count(*) as n from ") + table_));
    EXPECT_TRUE(t.ReadOnly());
    EXPECT_FALSE(bar.tbAdd->isEnabled());
    EXPECT_FALSE(page.ReadOnlyReason().isEmpty());
    // The page puts the reason after the record count and a dash, so it is the end of the line.
    EXPECT_TRUE(page.StatusText().endsWith(page.ReadOnlyReason()));
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
}

// The derived fixture is a suite of its own, which lets the editing test run on two backends while
// the other tests run on four.
INSTANTIATE_TEST_SUITE_P(Backends, QueryDataPageEditTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql),
                         [](const auto& info) { return db::testing::backendName(info.param); });

// The text is a valid SELECT, so parsing raises no box and Run returns false only for want of a
// runner. Refresh stays disabled for the same reason.
TEST_P(QueryDataPageTest, WithoutAnAccessNothingRuns) {
    TQueryDataPage page;
    EXPECT_FALSE(page.Run(QStringLiteral("select * from ") + table_));
    EXPECT_FALSE(page.Running());
    EXPECT_FALSE(page.RefreshAction()->isEnabled());
    EXPECT_TRUE(prompter_.prompts.empty());
}

// The name function puts the backend's name into each test's name in place of an index, so a
// failure shows which database it concerns.
INSTANTIATE_TEST_SUITE_P(Backends, QueryDataPageTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql, Backend::MariaDb,
                                           Backend::Firebird),
                         [](const auto& info) { return db::testing::backendName(info.param); });

}  // namespace
}  // namespace kestrava::shell
