/*
 * Checks the access paths, the record limit and the runner against real databases where they are
 * configured, and the Oracle path against a recording session. Writes go through a TSqlAccess and
 * are then read back by ReadThroughLayer in a session of its own, so a test does not rely on the
 * access to confirm its own work. The SqlAccessTest fixture repeats its tests for each backend,
 * and ExpectWritesAndLimit holds the checks that the ODBC and BDE tests share. Tests whose server
 * or data source is not set up are skipped. Runner tests wait with qWaitFor because outcomes
 * arrive through the event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <optional>

#include "dbclients/odbc/testing/odbc_test_env.h"
#include "dbclients/oracle/testing/recording_oracle_session.h"
#include "platform/db/testing/test_servers.h"
#include "testing/scoped_replacement.h"
#include "widgets/sqlaccess/sql_access.h"
#include "widgets/sqlaccess/sql_result.h"
#include "widgets/sqlaccess/sql_runner.h"

namespace kestrava::shell {
namespace {

using db::testing::Backend;
using Kind = TDataSourceType;

// The source record that reaches the test database of `b`.
TReaderConnection ConnectionOf(Backend b, const db::ConnectionSettings& s) {
    TReaderConnection c;
    // A backend that is none of the three named ones falls to dsInterbase, the kind used for
    // Firebird; a new backend needs its own branch.
    c.ConnectionType = b == Backend::SQLite       ? Kind::dsSqLite
                       : b == Backend::PostgreSql ? Kind::dsPostgreSQL
                       : b == Backend::MariaDb    ? Kind::dsMySql
                                                  : Kind::dsInterbase;
    c.Server = s.server;
    c.Port = s.port;
    c.DataBase = s.database;
    c.UserName = s.username;
    c.Password = s.password;
    return c;
}

// A table name of this process, so that test programs sharing a server do
// not meet.
QString TableName(const char* stem) {
    // The stem w in process 4711 gives sqlacc_w_4711. Tests that may run in one process at the
    // same database keep apart by their stems.
    return QStringLiteral("sqlacc_%1_%2")
        .arg(QLatin1String(stem))
        .arg(QCoreApplication::applicationPid());
}

// Usually the first statement on an access, so it also makes the connection. A failed connect is
// swallowed here as well and shows up again at the caller's next statement.
void DropQuietly(TSqlAccess& access, const QString& table) {
    try {
        access.Execute(QStringLiteral("drop table ") + table);
    } catch (const TSqlAccessError&) {
        // not there yet
    }
}

// The rows of `select` read through the database layer itself, one line per
// row, values joined by "|".
QStringList ReadThroughLayer(const db::ConnectionSettings& s, const QString& select) {
    // A separate session sees what the access has committed, so a write left in an open
    // transaction would fail the comparison.
    const std::unique_ptr<db::Session> session = db::Session::open(s);
    const std::unique_ptr<db::Statement> stmt = session->prepare(select, db::Markers::None);
    const std::unique_ptr<db::Cursor> cursor = stmt->open();
    QStringList rows;
    while (cursor->next()) {
        QStringList values;
        for (int i = 0; i < int(cursor->columns().size()); ++i) {
            // A marker text keeps null apart from an empty string: the row 2, y, null reads
            // 2|y|<null>.
            values << (cursor->isNull(i) ? QStringLiteral("<null>") : cursor->text(i));
        }
        rows << values.join(u'|');
    }
    return rows;
}

// Needs no server: the path is known from the kind alone, before any connect. Both AccessPathOf
// and the object made by Create are checked, since Create has a switch of its own that could send
// a path to the wrong class.
TEST(SqlAccessPathTest, KindsChooseTheirPath) {
    const struct {
        Kind kind;
        TSqlAccessPath path;
    } cases[] = {
        {Kind::dsOracle, TSqlAccessPath::Oracle},
        {Kind::dsMySql, TSqlAccessPath::PlatformDb},
        {Kind::dsPostgreSQL, TSqlAccessPath::PlatformDb},
        {Kind::dsInterbase, TSqlAccessPath::PlatformDb},
        {Kind::dsSqLite, TSqlAccessPath::PlatformDb},
        {Kind::dsSqlServerCE, TSqlAccessPath::PlatformDb},
        {Kind::dsBDE, TSqlAccessPath::BDE},
        {Kind::dsODBC, TSqlAccessPath::OLEDB},
        {Kind::dsSqlServer, TSqlAccessPath::OLEDB},
        {Kind::dsOleDb, TSqlAccessPath::OLEDB},
        {Kind::dsAccess, TSqlAccessPath::OLEDB},
        {Kind::dsExcel, TSqlAccessPath::OLEDB},
    };
    for (const auto& c : cases) {
        // The kind's number goes into the message because the failing line is the same for every
        // row of the table.
        EXPECT_EQ(AccessPathOf(c.kind), c.path) << int(c.kind);
        TReaderConnection r;
        r.ConnectionType = c.kind;
        EXPECT_EQ(TSqlAccess::Create(r)->Path(), c.path) << int(c.kind);
    }
}

// The one text a failed connect gives: what it tried to reach, then why;
// never the password.
TEST(SqlAccessConnectTest, FailuresNameTheTargetAndMaskThePassword) {
    // The semicolon separates the entries of a connection string, so this password has to be
    // quoted where it stands in one, as in the OLE DB case below.
    const QString secret = QStringLiteral("Geheim-42;x");
    std::vector<std::pair<TReaderConnection, QString>> cases;
    {
        TReaderConnection c;
        c.ConnectionType = Kind::dsSqLite;
        // The folder does not exist either, so SQLite cannot simply create the missing file and
        // connect.
        c.DataBase = QStringLiteral("/nonexistent/folder/none.db");
        c.Password = secret;
        cases.push_back(
            {c, QStringLiteral("Cannot connect to database \"/nonexistent/folder/none.db\": ")});
    }
    {
        TReaderConnection c;
        // The expected text includes the reason, because this kind is refused with a fixed message
        // whatever the file is.
        c.ConnectionType = Kind::dsSqlServerCE;
        c.DataBase = QStringLiteral("/tmp/x.sdf");
        cases.push_back(
            {c, QStringLiteral("Cannot connect to database \"/tmp/x.sdf\": SQL Server Compact "
                               "databases cannot be opened on this system")});
    }
    // Server cases join the list when their settings exist; without them the test still runs the
    // cases that need no server. The settings are right except for the password, so the failure
    // comes from the logon.
    if (const auto pg = db::testing::settingsFor(Backend::PostgreSql)) {
        TReaderConnection c = ConnectionOf(Backend::PostgreSql, *pg);
        c.Password = secret;
        // The two-text arg fills %1 and %2 in one step and leaves %3 for the port. AccessTarget
        // drops a zero port and writes localhost for an empty server, so these expectations need
        // settings that have both.
        cases.push_back({c, QStringLiteral("Cannot connect to database \"%1\" on %2:%3: ")
                                .arg(pg->database, pg->server)
                                .arg(pg->port)});
    }
    if (const auto maria = db::testing::settingsFor(Backend::MariaDb)) {
        TReaderConnection c = ConnectionOf(Backend::MariaDb, *maria);
        c.Password = secret;
        cases.push_back({c, QStringLiteral("Cannot connect to database \"%1\" on %2:%3: ")
                                .arg(maria->database, maria->server)
                                .arg(maria->port)});
    }
    if (const auto fb = db::testing::settingsFor(Backend::Firebird)) {
        TReaderConnection c = ConnectionOf(Backend::Firebird, *fb);
        // Both the file and the password are wrong, and either reason fits, as the expected text
        // ends before it.
        c.DataBase = QStringLiteral("/nonexistent/none.fdb");
        c.Password = secret;
        cases.push_back(
            {c, QStringLiteral("Cannot connect to database \"/nonexistent/none.fdb\": ")});
    }
    {
        TReaderConnection c;
        c.ConnectionType = Kind::dsODBC;
        // A data source name that is not configured makes the connect fail whether or not the
        // machine has ODBC drivers.
        c.Server = QStringLiteral("kestrava_no_such_dsn");
        c.UserName = QStringLiteral("u");
        c.Password = secret;
        cases.push_back(
            {c, QStringLiteral("Cannot connect to ODBC data source \"kestrava_no_such_dsn\": ")});
    }
    {
        TReaderConnection c;
        c.ConnectionType = Kind::dsOleDb;
        c.Description = QStringLiteral("Orders");
        // The password stands inside the connection string as well as in its own field. For this
        // kind the target is the description, so the string itself has no place in the message.
        c.Server = QStringLiteral("Provider=Foo.1;Data Source=x;Password=") + QStringLiteral("'") +
                   secret + QStringLiteral("'");
        c.Password = secret;
        cases.push_back(
            {c, QStringLiteral("Cannot connect to \"Orders\": OLE DB provider Foo.1 is not "
                               "available on this platform")});
    }
    {
        TReaderConnection c;
        c.ConnectionType = Kind::dsBDE;
        c.BDEDriver = QStringLiteral("PARADOX");
        // The Password field stays empty here, so Masked has no password to search for; the
        // parameters' own password must stay out of the text by other means.
        c.BDEParameters = QStringLiteral("PATH=/tmp,PASSWORD=Geheim-42");
        cases.push_back(
            {c, QStringLiteral("Cannot connect to BDE driver PARADOX: "
                               "BDE driver PARADOX is not available on this platform")});
    }
    {
        TReaderConnection c;
        // This test installs no recording session, so the reason depends on the machine and is
        // left out of the expected text.
        c.ConnectionType = Kind::dsOracle;
        c.Server = QStringLiteral("ORCL");
        c.UserName = QStringLiteral("scott");
        c.Password = secret;
        cases.push_back(
            {c, QStringLiteral("Cannot connect to Oracle database \"ORCL\" as scott: ")});
    }
    // Each expected text is compared as a beginning: it may stop after the target or go on into
    // the reason.
    for (const auto& [connection, start] : cases) {
        const std::unique_ptr<TSqlAccess> access = TSqlAccess::Create(connection);
        try {
            access->Connect();
            // Reached when the connect succeeds. ADD_FAILURE records the failure and goes on, so
            // the remaining cases are still tried.
            ADD_FAILURE() << "connected: " << start.toStdString();
        } catch (const TSqlAccessError& e) {
            EXPECT_TRUE(e.message().startsWith(start)) << e.message().toStdString();
            // A message that ends in the colon after the target would have lost the server's
            // reason.
            EXPECT_FALSE(e.message().trimmed().endsWith(u':'))
                << "no reason: " << start.toStdString();
            // Searches for the part that the secret and the BDE password have in common, so a
            // password masked just after its first characters would fail too.
            EXPECT_FALSE(e.message().contains(QStringLiteral("Geheim")))
                << e.message().toStdString();
        }
        // A failed connect must not leave the access half open, or the next statement would skip
        // connecting.
        EXPECT_FALSE(access->Connected());
    }
}

// Gives each backend test its settings and an access that is not yet connected; the test's first
// statement connects it. ReadThroughLayer takes settings_ to reach the same database on its own.
class SqlAccessTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        auto s = db::testing::settingsFor(GetParam());
        if (!s) {
            // With this variable set a missing server is a failure instead of a skip, so a machine
            // that should have all servers cannot pass by skipping.
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
                FAIL() << db::testing::kNoServer;
            // GoogleTest does not run the test body after a skip or a fatal failure in SetUp, so
            // the tests can use access_ without a null check.
            GTEST_SKIP() << db::testing::kNoServer;
        }
        settings_ = *s;
        if (GetParam() == Backend::SQLite) {
            // The returned session is dropped at the end of the statement, so it holds no lock on
            // the file when the access opens it.
            db::Session::open(settings_);  // creates the file
        }
        access_ = TSqlAccess::Create(ConnectionOf(GetParam(), settings_));
    }

    db::ConnectionSettings settings_;
    std::unique_ptr<TSqlAccess> access_;
};

// Writes by primary key with every value bound: a value that would end the
// statement's text early arrives as it is, and a read through the database
// layer sees each change.
TEST_P(SqlAccessTest, BoundWritesByPrimaryKeyAreSeenThroughTheLayer) {
    const QString t = TableName("w");
    DropQuietly(*access_, t);
    // The key order b, a is not alphabetical, so a key list sorted by name would fail the next
    // check.
    access_->Execute(
        QStringLiteral("create table ") + t +
        QStringLiteral(" (b integer not null, a varchar(10) not null, name varchar(60),"
                       " primary key (b, a))"));
    // Firebird stores unquoted names in upper case; the other backends here give them back as
    // written.
    EXPECT_EQ(access_->PrimaryKeyColumns(t).join(u','),
              GetParam() == Backend::Firebird ? QStringLiteral("B,A") : QStringLiteral("b,a"));
    // Written into the text, the value would close its literal, add a delete and comment out the
    // rest. The :a at its end is also the name of a marker, which catches markers being replaced
    // inside values.
    const QString tricky = QStringLiteral("O'Brien'); delete from ") + t + QStringLiteral(" --:a");
    const QString insert =
        QStringLiteral("insert into ") + t + QStringLiteral(" (b, a, name) values (:b, :a, :name)");
    EXPECT_EQ(access_->Execute(insert, {{"b", db::Value::integer(1)},
                                        {"a", db::Value::text("x")},
                                        {"name", db::Value::text(tricky)}}),
              1);
    // A default db::Value is null, as the <null> in the comparison below shows.
    EXPECT_EQ(access_->Execute(insert, {{"b", db::Value::integer(2)},
                                        {"a", db::Value::text("y")},
                                        {"name", db::Value()}}),
              1);
    const QString select =
        QStringLiteral("select b, a, name from ") + t + QStringLiteral(" order by b");
    // The first row has to come back character for character, and both rows must still exist, so
    // the delete inside the value did not run.
    EXPECT_EQ(ReadThroughLayer(settings_, select),
              QStringList({QStringLiteral("1|x|") + tricky, QStringLiteral("2|y|<null>")}));

    // The key has two columns, so the condition names both. The ë checks that text outside ASCII
    // survives the way to the server and back.
    EXPECT_EQ(access_->Execute(QStringLiteral("update ") + t +
                                   QStringLiteral(" set name = :name where b = :b and a = :a"),
                               {{"name", db::Value::text("Zoë")},
                                {"b", db::Value::integer(2)},
                                {"a", db::Value::text("y")}}),
              1);
    EXPECT_EQ(ReadThroughLayer(settings_, select),
              QStringList({QStringLiteral("1|x|") + tricky, QStringLiteral("2|y|Zoë")}));

    // Removes the row with the awkward text by its key; the count of 1 and the remaining row show
    // that nothing else matched.
    EXPECT_EQ(access_->Execute(
                  QStringLiteral("delete from ") + t + QStringLiteral(" where b = :b and a = :a"),
                  {{"b", db::Value::integer(1)}, {"a", db::Value::text("x")}}),
              1);
    EXPECT_EQ(ReadThroughLayer(settings_, select), QStringList({QStringLiteral("2|y|Zoë")}));

    // No such table: no key; a marker without its parameter is a clear error.
    EXPECT_TRUE(access_->PrimaryKeyColumns(TableName("none")).isEmpty());
    // The insert has no marker named nope, and its own markers get no values.
    EXPECT_THROW(access_->Execute(insert, {{"nope", db::Value::integer(1)}}), TSqlAccessError);
    // Also shows that the access still runs statements after the failure above.
    access_->Execute(QStringLiteral("drop table ") + t);
}

// A counting cursor over the real one: how many rows the read asked for.
class CountingCursor final : public db::Cursor {
  public:
    // The reader asks this wrapper, not the inner cursor, for the columns, so they are copied into
    // the base's list. The wrapper owns the inner cursor and ends it with itself.
    explicit CountingCursor(std::unique_ptr<db::Cursor> inner) : inner_(std::move(inner)) {
        columns_ = inner_->columns();
    }
    bool next() override {
        // Counted before the call is passed on, so a call that finds the end of the result counts
        // as well.
        ++nexts;
        return inner_->next();
    }
    bool isNull(int i) const override { return inner_->isNull(i); }
    QString text(int i) const override { return inner_->text(i); }
    QByteArray bytes(int i) const override { return inner_->bytes(i); }
    void close() override { inner_->close(); }
    int nexts = 0;

  private:
    std::unique_ptr<db::Cursor> inner_;
};

// Runs the same select over 25 rows with different limits, then counts the calls to the cursor,
// since a row count alone would not show rows that were fetched and thrown away.
TEST_P(SqlAccessTest, TheRecordLimitReadsAtMostThatManyRowsAndLoadAllReadsEvery) {
    const QString t = TableName("l");
    DropQuietly(*access_, t);
    access_->Execute(QStringLiteral("create table ") + t +
                     QStringLiteral(" (id integer not null primary key, v varchar(30))"));
    for (int i = 1; i <= 25; ++i) {
        // Row i holds i times the letter v, so the length of a text tells which row it came from.
        access_->Execute(
            QStringLiteral("insert into ") + t + QStringLiteral(" (id, v) values (:id, :v)"),
            {{"id", db::Value::integer(i)}, {"v", db::Value::text(QString(i, u'v'))}});
    }
    const QString select =
        QStringLiteral("select id, v from ") + t + QStringLiteral(" order by id");

    TMemTable table;
    EXPECT_EQ(OpenIntoTable(*access_, select, table, TRecordLimit{10, false}), 10);
    EXPECT_EQ(table.RecordCount(), 10);
    ASSERT_EQ(table.FieldCount(), 2);
    // Compared in lower case because Firebird reports the column as ID.
    EXPECT_EQ(table.Field(0).FieldName.toLower(), QStringLiteral("id"));
    // Rows count from 0 here: index 9 is the tenth row, whose text has ten letters.
    EXPECT_EQ(table.Value(9, 1).toString(), QString(10, u'v'));
    // LoadAll wins over the 10 beside it: MaxRows gives 0, which means no limit.
    EXPECT_EQ(OpenIntoTable(*access_, select, table, TRecordLimit{10, true}), 25);
    EXPECT_EQ(OpenIntoTable(*access_, select, table, TRecordLimit::All()), 25);
    // A limit of 0 without LoadAll also gives MaxRows 0, so all 25 rows are read.
    EXPECT_EQ(OpenIntoTable(*access_, select, table, TRecordLimit{0, false}), 25);
    // Still 25 after three full reads, so each load replaced the rows instead of adding to them.
    EXPECT_EQ(table.RecordCount(), 25);
    // Record numbers start at 1, unlike the row index of Value: the load leaves the table on its
    // first record.
    EXPECT_EQ(table.RecNo(), 1);

    {
        // The cursor lives in this block because it must be gone before the delete below runs on
        // the same access.
        CountingCursor counting(access_->Open(select));
        EXPECT_EQ(ReadCursorRows(counting, 7).Rows.size(), 7u);
        // Seven rows cost seven calls: the reader stops at the limit without an eighth call to see
        // whether more follows.
        EXPECT_EQ(counting.nexts, 7);
    }
    // The access runs the next statement after a cursor closed early.
    EXPECT_EQ(
        access_->Execute(QStringLiteral("delete from ") + t + QStringLiteral(" where id > 20")), 5);
    access_->Execute(QStringLiteral("drop table ") + t);
}

// Jobs on the runner's thread: the UI thread goes on while they run (here
// it alone can end the first job), the outcomes come back on it in order, a
// failing statement is an outcome, and Cancel keeps the jobs that have not
// started from running.
TEST_P(SqlAccessTest, TheRunnerWorksOffTheUiThreadAndCancels) {
    const QString t = TableName("r");
    // The runner gets an access of its own; the fixture's access_ stays unconnected in this test.
    TSqlRunner runner(TSqlAccess::Create(ConnectionOf(GetParam(), settings_)));
    std::vector<TSqlOutcome> outcomes;
    std::vector<Qt::HANDLE> threads;
    // Runs on this thread from the event loop, as the check of the thread ids confirms, so the two
    // vectors need no lock. The outcome may be moved from because it is handed over as a
    // changeable reference.
    const auto keep = [&](TSqlOutcome& o) {
        threads.push_back(QThread::currentThreadId());
        outcomes.push_back(std::move(o));
    };
    // Atomic, as the timer sets it on this thread while the job reads it on the runner's.
    std::atomic_bool released = false;
    // A plain bool is enough: the job writes it before its outcome is posted, and this thread
    // reads it after that outcome has arrived.
    bool sawRelease = false;
    // Waits until the UI thread's timer releases it (at most a minute).
    const auto held = [&](TSqlAccess&) {
        // 6000 turns of 10 ms make the minute; the bound keeps the test from hanging if the
        // release never comes.
        for (int i = 0; i < 6000 && !released; ++i) {
            QThread::msleep(10);
        }
        sawRelease = released;
    };
    // Fails when no table is left over from an earlier run, so its outcome is ignored and not
    // counted below.
    runner.Execute(QStringLiteral("drop table ") + t, [](TSqlOutcome&) {});
    runner.Run(held, keep);
    runner.Execute(
        QStringLiteral("create table ") + t + QStringLiteral(" (id integer not null primary key)"),
        keep);
    for (int i = 1; i <= 30; ++i) {
        runner.Execute(QStringLiteral("insert into ") + t + QStringLiteral(" (id) values (:id)"),
                       keep, {{"id", db::Value::integer(i)}});
    }
    runner.Query(QStringLiteral("select id from ") + t + QStringLiteral(" order by id"),
                 {12, false}, keep);
    // A failure in the middle of the runner's life: it must come back as an outcome and not end
    // the thread.
    runner.Execute(QStringLiteral("no such statement"), keep);
    // Certain even if all jobs were finished by now: the count goes down in Handed, which needs
    // the event loop, and that has not run yet.
    EXPECT_TRUE(runner.Busy());
    // The timer fires once qWaitFor runs the event loop. If the runner kept this thread blocked,
    // the held job would run out its minute and sawRelease would stay false.
    QTimer::singleShot(50, [&] { released = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.Busy(); }, 60000));
    EXPECT_TRUE(sawRelease);
    // One held job, one create, 30 inserts, one query and one bad statement make 34. In that order
    // the inserts have indexes 2 to 31, the query 32 and the bad statement 33.
    ASSERT_EQ(outcomes.size(), 34u);
    for (Qt::HANDLE h : threads) {
        EXPECT_EQ(h, QThread::currentThreadId());
    }
    // Covers the held job, the create and the inserts; the last two outcomes are checked one by
    // one below.
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_TRUE(outcomes[i].Ok()) << i << outcomes[i].Error.toStdString();
    }
    EXPECT_EQ(outcomes[2].RowsAffected, 1);
    // The limit of 12 cuts the 30 rows short: 12 read is not less than 12, so LimitReached is set,
    // and the last row read holds id 12.
    const TSqlOutcome& query = outcomes[32];
    ASSERT_EQ(query.Rows.Rows.size(), 12u);
    EXPECT_TRUE(query.LimitReached);
    EXPECT_EQ(query.Rows.Rows[11][0].toLongLong(), 12);
    EXPECT_FALSE(outcomes[33].Ok());
    // No Cancel was called, so a plain failure must not pass for a cancelled job.
    EXPECT_FALSE(outcomes[33].Cancelled);
    EXPECT_FALSE(outcomes[33].Error.isEmpty());

    // Cancel while a job runs: that job finishes and says so, a job that
    // ran and failed after the request counts as cancelled, and the jobs
    // behind them never run.
    outcomes.clear();
    released = false;
    std::atomic_bool started = false;
    runner.Run(
        [&](TSqlAccess& access) {
            // Set from inside the job, so that the cancel below is known to meet a running job and
            // not a waiting one.
            started = true;
            held(access);
        },
        keep);
    runner.Query(QStringLiteral("select id from ") + t, TRecordLimit::All(), keep);
    // Would empty the table if it ran; the count of 30 near the end of the test shows that it did
    // not.
    runner.Execute(QStringLiteral("delete from ") + t, keep);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 60000));
    // Comes before the release: the other way round, the held job could end and the query start
    // before the request was made.
    runner.Cancel();
    released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.Busy(); }, 60000));
    ASSERT_EQ(outcomes.size(), 3u);
    // The stop flag is set for this job too, but it ended without an error, and a cancelled
    // outcome needs both.
    EXPECT_TRUE(outcomes[0].Ok()) << outcomes[0].Error.toStdString();
    // The stop flags were up before these jobs had their turn, so their work was never called.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(outcomes[i].Cancelled) << i;
        EXPECT_TRUE(outcomes[i].Rows.Rows.empty()) << i;
    }
    // Atomic because the runner's thread would be the one to set it.
    std::atomic_bool ran = false;
    // Reset before the jobs are asked for: the runner's thread reads them.
    outcomes.clear();
    released = false;
    started = false;
    runner.Run(
        [&](TSqlAccess& access) {
            started = true;
            while (!released) {
                QThread::msleep(5);
            }
            // Fails after the cancel request has been made, which turns an ordinary error into a
            // cancelled outcome.
            access.Execute(QStringLiteral("no such statement"));
        },
        keep);
    // Waits behind the failing job and is covered by the same Cancel, so ran must stay false.
    runner.Run([&](TSqlAccess&) { ran = true; }, keep);
    // The cancel comes while the job runs, not before it starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 60000));
    runner.Cancel();
    released = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.Busy(); }, 60000));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].Cancelled);
    // The text of the failure is kept beside the Cancelled flag, so a caller can still show it.
    EXPECT_FALSE(outcomes[0].Error.isEmpty());
    EXPECT_TRUE(outcomes[1].Cancelled);
    EXPECT_FALSE(ran);
    // The 30 inserted rows are all there, read past the runner in another session.
    EXPECT_EQ(ReadThroughLayer(settings_, QStringLiteral("select count(*) from ") + t),
              QStringList({QStringLiteral("30")}));
    // Cancel covers the jobs asked for before it, so this later job runs as usual and clears the
    // table away.
    runner.Execute(QStringLiteral("drop table ") + t, [](TSqlOutcome&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.Busy(); }, 60000));
}

// A real statement that runs for minutes: Cancel ends it on the server and
// the query reports it cancelled; the runner then takes the next job.
// Destroying a runner in such a statement returns at once (a wait would
// last the statement's ten minutes), and its thread still asks the server
// to end it.
TEST_P(SqlAccessTest, CancelAndCloseDoNotWaitForALongStatement) {
    {
        // The block destroys this runner before the second part starts with one of its own.
        TSqlRunner runner(TSqlAccess::Create(ConnectionOf(GetParam(), settings_)));
        std::optional<TSqlOutcome> slow;
        std::optional<TSqlOutcome> next;
        // Without a record limit the read has no end of its own, so an early outcome can be put
        // down to the cancel.
        runner.Query(db::testing::endlessQuery(GetParam()), TRecordLimit::All(),
                     [&](TSqlOutcome& o) { slow = std::move(o); });
        // Queued behind the endless query. Firebird wants a from clause in every select, and
        // rdb$database is its system table with a single row.
        runner.Query(QStringLiteral("select 1 as one") + (GetParam() == Backend::Firebird
                                                              ? QStringLiteral(" from rdb$database")
                                                              : QString()),
                     TRecordLimit::All(), [&](TSqlOutcome& o) { next = std::move(o); });
        // Past the connect, into the statement.
        QTest::qWait(300);
        // Raises the stop flags of both queries, then repeats the request to the server from
        // another thread every 100 ms, at most 50 times, while the slow job runs.
        runner.Cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.has_value(); }, 60000));
        EXPECT_TRUE(slow->Cancelled);
        // Rows read before the stop are dropped, so a cancelled query cannot be taken for a short
        // result.
        EXPECT_TRUE(slow->Rows.Rows.empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return next.has_value(); }, 60000));
        EXPECT_TRUE(next->Cancelled);  // asked for before Cancel
        // Gets a new stop flag and runs on the same access, which shows that a cancelled statement
        // leaves the connection usable.
        runner.Query(QStringLiteral("select 1 as one") + (GetParam() == Backend::Firebird
                                                              ? QStringLiteral(" from rdb$database")
                                                              : QString()),
                     TRecordLimit::All(), [&](TSqlOutcome& o) { next = std::move(o); });
        // Clears the cancelled outcome after the new query is posted. The new outcome cannot be
        // lost by this, because it is handed over by the event loop, which does not run before the
        // wait below.
        next.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return next.has_value(); }, 60000));
        EXPECT_TRUE(next->Ok()) << next->Error.toStdString();
    }
    // Declared outside the block so that it outlives the runner whose callback refers to it.
    bool handedBack = false;
    {
        auto runner =
            std::make_unique<TSqlRunner>(TSqlAccess::Create(ConnectionOf(GetParam(), settings_)));
        runner->Query(db::testing::endlessQuery(GetParam()), TRecordLimit::All(),
                      [&](TSqlOutcome&) { handedBack = true; });
        QTest::qWait(300);
        // The destructor asks for a cancel, clears the owner and returns; the detached thread
        // keeps the shared state alive until it has ended the access.
        runner.reset();
    }
    // Runs the event loop for a while, so that an outcome wrongly posted would have time to
    // arrive.
    QTest::qWait(100);
    EXPECT_FALSE(handedBack);
}

// The name function puts the backend's name into the test's name instead of a number, so one
// backend can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Backends, SqlAccessTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql, Backend::MariaDb,
                                           Backend::Firebird),
                         [](const auto& info) { return db::testing::backendName(info.param); });

// Bound writes by key through `access` that a read through the database
// layer (`layer`) sees, the key column, and the record limit, on a new
// table `t`.
void ExpectWritesAndLimit(TSqlAccess& access, const db::ConnectionSettings& layer,
                          const QString& t) {
    DropQuietly(access, t);
    access.Execute(QStringLiteral("create table ") + t +
                   QStringLiteral(" (id integer not null primary key, name varchar(60))"));
    // Compared in lower case because the BDE and OLE DB paths give the key names in upper case.
    EXPECT_EQ(access.PrimaryKeyColumns(t).join(u',').toLower(), QStringLiteral("id"));
    const QString insert =
        QStringLiteral("insert into ") + t + QStringLiteral(" (id, name) values (:id, :name)");
    // Quote, semicolon and comment dashes have a meaning in SQL, and braces open an escape
    // sequence in ODBC; bound, all of them must arrive as plain characters.
    const QString tricky = QStringLiteral("it's ; {x} --");
    for (int i = 1; i <= 15; ++i) {
        // Row 1 carries the awkward text and every other row its own number, so the read below can
        // tell the rows apart.
        EXPECT_EQ(access.Execute(insert,
                                 {{"id", db::Value::integer(i)},
                                  {"name", db::Value::text(i == 1 ? tricky : QString::number(i))}}),
                  1);
    }
    // Binds a null through the path under test, in a statement whose other value is a number.
    EXPECT_EQ(access.Execute(QStringLiteral("update ") + t +
                                 QStringLiteral(" set name = :name where id = :id"),
                             {{"name", db::Value()}, {"id", db::Value::integer(2)}}),
              1);
    // Ids 4 to 15 go, which are the 12 rows reported; ids 1 to 3 stay.
    EXPECT_EQ(access.Execute(QStringLiteral("delete from ") + t + QStringLiteral(" where id > :id"),
                             {{"id", db::Value::integer(3)}}),
              12);
    EXPECT_EQ(ReadThroughLayer(layer, QStringLiteral("select id, name from ") + t +
                                          QStringLiteral(" order by id")),
              QStringList({QStringLiteral("1|") + tricky, QStringLiteral("2|<null>"),
                           QStringLiteral("3|3")}));
    TMemTable table;
    // Two of the three remaining rows. The select has no order because just the counts are
    // compared.
    EXPECT_EQ(OpenIntoTable(access, QStringLiteral("select * from ") + t, table, {2, false}), 2);
    EXPECT_EQ(
        OpenIntoTable(access, QStringLiteral("select * from ") + t, table, TRecordLimit::All()), 3);
    access.Execute(QStringLiteral("drop table ") + t);
}

// The OLE DB path over the ODBC call layer: each test data source, by its
// name and by a DRIVER= text, takes bound writes by primary key that the
// database layer sees, gives its key columns and honours the record limit.
// A server's data source name names the shared database, which a data
// source connection cannot change: there the test writes a table of its
// process's own, which it drops, and reads it through the shared settings.
TEST(SqlAccessODBCTest, DataSourcesTakeBoundWritesAndHonourTheLimit) {
    const std::vector<testing::ODBCTestSource> sources = testing::ODBCTestSources();
    // No configured source is a skip; once there are sources, missing settings for one of them are
    // a failure further down.
    if (sources.empty()) {
        GTEST_SKIP() << "no ODBC test configuration (scripts/services.d/50-odbc)";
    }
    for (const testing::ODBCTestSource& source : sources) {
        std::optional<db::ConnectionSettings> layer;
        // SQLite has no server settings to ask for: the database layer opens the file that the
        // environment names, which must be the one behind the data source.
        if (source.name == QLatin1String("sqlite")) {
            db::ConnectionSettings s;
            s.providerName = QStringLiteral("SQLITE");
            s.database = qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_FILE");
            layer = s;
        } else {
            // Every source other than sqlite and pg counts as MariaDB here, so a further kind of
            // source needs its own branch.
            layer = db::testing::settingsFor(
                source.name == QLatin1String("pg") ? Backend::PostgreSql : Backend::MariaDb);
        }
        ASSERT_TRUE(layer) << source.name.toStdString();
        for (const bool byDriver : {false, true}) {
            // Adds the source and the way of connecting to each failure message, including those
            // raised inside ExpectWritesAndLimit.
            SCOPED_TRACE(source.name.toStdString() + (byDriver ? " DRIVER=" : " DSN"));
            TReaderConnection c;
            c.ConnectionType = Kind::dsODBC;
            if (byDriver) {
                // The user and password travel inside the text as UID and PWD, and the record's
                // own fields stay empty, so this form has to work from Server alone.
                c.Server = source.connectionString;
                if (!source.userName.isEmpty()) {
                    c.Server += QStringLiteral(";UID=") + source.userName +
                                QStringLiteral(";PWD=") + source.password;
                }
            } else {
                // By name, the user and password come from the record's fields and have to be
                // added by the access path.
                c.Server = source.dataSourceName;
                c.UserName = source.userName;
                c.Password = source.password;
            }
            std::optional<db::ConnectionSettings> shared;
            // A source without a database name, or one reached by its driver text, is read back
            // through the settings in layer.
            if (!byDriver && !source.database.isEmpty()) {
                shared = db::testing::sharedSettingsFor(source.name == QLatin1String("pg")
                                                            ? Backend::PostgreSql
                                                            : Backend::MariaDb);
                ASSERT_TRUE(shared) << source.name.toStdString();
            }
            const std::unique_ptr<TSqlAccess> access = TSqlAccess::Create(c);
            // The two ways of connecting use different tables, od and on, so a table left over
            // from one does not disturb the other.
            ExpectWritesAndLimit(*access, shared ? *shared : *layer,
                                 TableName(byDriver ? "od" : "on"));
        }
    }
}

// Stop on the ODBC path reaches the driver: an endless statement through the
// SQLite and PostgreSQL drivers ends, and the access runs the next one.
TEST(SqlAccessODBCTest, CancelEndsARunningStatementThroughTheDriver) {
    // Counts the sources that were tested, since a configuration without sqlite and pg would
    // otherwise pass without checking anything.
    int tried = 0;
    for (const testing::ODBCTestSource& source : testing::ODBCTestSources()) {
        const bool sqlite = source.name == QLatin1String("sqlite");
        if (!sqlite && source.name != QLatin1String("pg")) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(source.name.toStdString());
        TReaderConnection c;
        c.ConnectionType = Kind::dsODBC;
        c.Server = source.dataSourceName;
        c.UserName = source.userName;
        c.Password = source.password;
        TSqlRunner runner(TSqlAccess::Create(c));
        std::optional<TSqlOutcome> outcome;
        // Clears the old outcome before posting, so has_value() in the waits below speaks of the
        // query just asked for.
        const auto run = [&](const QString& sql) {
            outcome.reset();
            runner.Query(sql, TRecordLimit::All(), [&](TSqlOutcome& o) { outcome = std::move(o); });
        };
        // A first short query makes the connection, so the 300 ms further down are spent in the
        // endless statement and not in connecting.
        run(QStringLiteral("select 1 as one"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
        ASSERT_TRUE(outcome->Ok()) << outcome->Error.toStdString();
        run(db::testing::endlessQuery(sqlite ? Backend::SQLite : Backend::PostgreSql));
        // Into the statement (the runner repeats the request while it runs).
        QTest::qWait(300);
        runner.Cancel();
        // The statement does not end by itself, so an outcome within the minute means that the
        // request reached the driver.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
        EXPECT_TRUE(outcome->Cancelled);
        EXPECT_TRUE(outcome->Rows.Rows.empty());
        // The same access and connection must serve another query after the cancelled one.
        run(QStringLiteral("select 2 as two"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
        EXPECT_TRUE(outcome->Ok()) << outcome->Error.toStdString();
    }
    if (tried == 0) {
        GTEST_SKIP() << "no ODBC test configuration (scripts/services.d/50-odbc)";
    }
}

// The BDE path: the INTRBASE driver reaches Firebird through the database
// layer, a driver with "ODBC DSN" its data source through the ODBC layer.
TEST(SqlAccessBDETest, TheIntrbaseDriverReachesFirebird) {
    // Declares fb with the Firebird settings, or skips the test when there are none.
    KESTRAVA_DB_SETTINGS_OR_SKIP(fb, Backend::Firebird);
    TReaderConnection c;
    c.ConnectionType = Kind::dsBDE;
    c.BDEDriver = QStringLiteral("INTRBASE");
    // Entries are separated by commas, and those with a space in their name stand in double
    // quotes. User and password are given here instead of in the record's own fields.
    c.BDEParameters = QStringLiteral("\"SERVER NAME=") + fb.database +
                      QStringLiteral("\",\"USER NAME=") + fb.username +
                      QStringLiteral("\",PASSWORD=") + fb.password;
    const std::unique_ptr<TSqlAccess> access = TSqlAccess::Create(c);
    // The same settings serve both sides: the BDE path writes to the database that the layer then
    // reads.
    ExpectWritesAndLimit(*access, fb, TableName("bf"));
}

TEST(SqlAccessBDETest, AnODBCDsnDriverReachesItsDataSource) {
    // Provides source, whose dsn names the SQLite data source, or ends the test when ODBC is not
    // set up for it.
    KESTRAVA_REQUIRE_ODBC_SQLITE(source);
    TReaderConnection c;
    c.ConnectionType = Kind::dsBDE;
    // This driver name does not decide the database; the ODBC DSN entry in the parameters leads to
    // it.
    c.BDEDriver = QStringLiteral("SQLite3 ODBC");
    c.BDEParameters = QStringLiteral("\"ODBC DSN=") + source.dsn + u'"';
    db::ConnectionSettings layer;
    layer.providerName = QStringLiteral("SQLITE");
    // Must be the file behind the data source, or the read through the layer would look into
    // another database.
    layer.database = qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_FILE");
    const std::unique_ptr<TSqlAccess> access = TSqlAccess::Create(c);
    ExpectWritesAndLimit(*access, layer, TableName("bo"));
}

// The Oracle path on the reader's recording session: values bound by name and
// typed by their kind, each statement committed (rolled back when it fails),
// numbers read exactly, key columns looked up with the name bound as stored.
TEST(SqlAccessOracleTest, BindsCommitsAndLooksUpKeysAsStored) {
    // The access owns the session; this pointer is for looking at the recorded calls and is valid
    // while that access lives, which is why the checks stand in one block with it.
    testing::TRecordingOracleSession* session = nullptr;
    // Captured by reference and read each time the factory runs, so a text set later makes the
    // next logon fail.
    QString logOnError;
    // Stays in place to the end of the test, because the accesses created further down get their
    // sessions from it too.
    const kestrava::testing::ScopedReplacement<TOracleSessionFactory> oracleSessions(
        &SetOracleSessionFactory, [&] {
            auto s = std::make_unique<testing::TRecordingOracleSession>();
            testing::TRecordingOracleSession::Result rows;
            rows.columns = {{"ID", oratype::kNumber, false, 22, 10, 0, false},
                            {"NAME", oratype::kVarchar2, false, 40, 0, 0, true}};
            // The second row has a null name, but the limit of 1 below ends the read before it.
            rows.rows = {{QString("1"), QString("Ann")}, {QString("2"), std::nullopt}};
            // Results are chosen by a piece of the statement's text: "from orders" fits the select
            // below, and all_cons_columns is the Oracle view that the key lookup reads.
            s->SetResult("from orders", rows);
            testing::TRecordingOracleSession::Result keys;
            keys.rows = {{QString("ID")}, {QString("LINE")}};
            s->SetResult("all_cons_columns", keys);
            // Fits the "bad statement" run below and gives it an Oracle error number and text.
            s->FailStatement("bad", 942, "ORA-00942: table or view does not exist");
            s->LogOnError = logOnError;
            session = s.get();
            return s;
        });
    TReaderConnection c;
    c.ConnectionType = Kind::dsOracle;
    c.Server = QStringLiteral("ORCL");
    c.UserName = QStringLiteral("kx");
    c.Password = QStringLiteral("Geheim-42");
    {
        const std::unique_ptr<TSqlAccess> access = TSqlAccess::Create(c);
        // The markers N, D and ID take a text, a date with time and a whole number, so each must
        // get a different Oracle type.
        EXPECT_EQ(
            access->Execute(QStringLiteral("update orders set name = :N, at = :D where id = :ID"),
                            {{"N", db::Value::text("it's")},
                             {"D", db::Value::dateTime(QDate(2026, 1, 2), QTime(3, 4, 5))},
                             {"ID", db::Value::integer(7)}}),
            1);
        // The factory sets the pointer when the session is made, so a null here means that the
        // statement never reached the recording session.
        ASSERT_NE(session, nullptr);
        ASSERT_EQ(session->Runs.size(), 1u);
        const auto& run = session->Runs[0];
        ASSERT_EQ(run.variables.size(), 3u);
        EXPECT_EQ(run.variables[0].Name, QStringLiteral("N"));
        EXPECT_EQ(run.variables[0].Type, oratype::kString);
        EXPECT_EQ(run.variables[1].Type, oratype::kDate);
        EXPECT_EQ(run.variables[2].Type, oratype::kInteger);
        // The first index is the variable and the second the row; a statement run once has just
        // row 0.
        EXPECT_EQ(run.values[0][0].Value.toString(), QStringLiteral("it's"));
        EXPECT_EQ(run.values[1][0].Value.toDateTime(),
                  QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        EXPECT_EQ(run.values[2][0].Value.toLongLong(), 7);
        // The last recorded call has to be the commit, so that the change is not left in an open
        // transaction.
        EXPECT_EQ(session->Calls.last(), QStringLiteral("Commit"));

        EXPECT_THROW(access->Execute(QStringLiteral("bad statement")), TSqlAccessError);
        // A failed statement ends in a rollback, and the same access goes on to run the query
        // below.
        EXPECT_EQ(session->Calls.last(), QStringLiteral("Rollback"));

        TMemTable table;
        EXPECT_EQ(OpenIntoTable(*access, QStringLiteral("select id, name from orders"), table,
                                {1, false}),
                  1);
        // A number column becomes a decimal field and not a floating one, which keeps all its
        // digits.
        EXPECT_EQ(table.Field(0).DataType, TFieldType::ftFMTBcd);
        EXPECT_EQ(table.Field(1).DataType, TFieldType::ftString);
        EXPECT_EQ(table.Value(0, 1).toString(), QStringLiteral("Ann"));

        // The unquoted kx is looked up as KX, the way Oracle stores it, while the quoted part
        // keeps its case and its space.
        EXPECT_EQ(access->PrimaryKeyColumns(QStringLiteral("kx.\"Order Lines\"")),
                  QStringList({QStringLiteral("ID"), QStringLiteral("LINE")}));
        ASSERT_FALSE(session->OpenValues.empty());
        // The values of the latest query, which is the key lookup: table name first, then owner.
        const TOracleValues& bound = session->OpenValues.back();
        ASSERT_EQ(bound.size(), 2u);
        EXPECT_EQ(bound[0].Value.toString(), QStringLiteral("Order Lines"));
        EXPECT_EQ(bound[1].Value.toString(), QStringLiteral("KX"));
    }
    // A new access that was never told to connect can already quote. A quote inside the name is
    // doubled: A"B becomes "A""B".
    EXPECT_EQ(TSqlAccess::Create(c)->QuoteIdentifier(QStringLiteral("A\"B")),
              QStringLiteral("\"A\"\"B\""));

    // From here on, new sessions refuse the logon with this text.
    logOnError = QStringLiteral("ORA-01017: invalid username/password; logon denied");
    try {
        TSqlAccess::Create(c)->Connect();
        ADD_FAILURE() << "connected";
    } catch (const TSqlAccessError& e) {
        // Compares the whole message: the target, a colon and the server's text, with nothing
        // added or said twice.
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Cannot connect to Oracle database \"ORCL\" as kx: ") + logOnError);
    }
}

}  // namespace
}  // namespace kestrava::shell
