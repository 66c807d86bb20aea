// MariaDB's loader: a session whose loader has run waits for each later
// statement on its own, so statements, transactions, failures and time-outs
// end as on a session that never loaded; and each array of a load says for
// itself whether a column has nulls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"
#include "testing/scoped_drop.h"

namespace kestrava::db {
namespace {

using testing::Backend;

// Drops `table` now and when the test ends, after undoing what the test
// left open.
::kestrava::testing::ScopedDrop DroppedAtTheEnd(Session& session, const QString& table) {
    const QString drop = QStringLiteral("drop table if exists ") + table;
    session.execute(drop);
    return ::kestrava::testing::ScopedDrop(
        [&session](const QStringList& statements) {
            try {
                if (session.inTransaction())
                    session.rollback();
                for (const QString& sql : statements)
                    session.execute(sql);
            } catch (const Error&) {
                // The server went: nothing is left to drop.
            }
        },
        {drop});
}

TEST(MariaDbSession, StatementsAfterALoadEndAsOnAFreshSession) {
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::MariaDb);
    auto session = Session::open(settings);
    const QString table =
        QStringLiteral("kst_afterload_%1").arg(QCoreApplication::applicationPid());
    const auto drop = DroppedAtTheEnd(*session, table);
    session->execute(QStringLiteral("create table ") + table +
                     " (id integer primary key, name varchar(10)) engine=InnoDB");
    {
        auto loader = session->loader({}, table);
        loader->begin();
        for (int id = 1; id <= 3; ++id) {
            const Value row[] = {Value::integer(id), Value::text(QStringLiteral("n%1").arg(id))};
            loader->putRow(row);
        }
        ASSERT_EQ(loader->finish(), 3);
    }

    struct Case {
        const char* what;
        QString sql;
        Markers markers;
        int timeout;
        bool read;            // opened and read to its end instead of executed
        qint64 changed;       // when it runs
        const char* refusal;  // in its error's text; null: it runs
    };
    const Case cases[] = {
        {"update", "update " + table + " set name = 'u' where id <= 2", Markers::Named, 0, false, 2,
         nullptr},
        {"duplicate key", "insert into " + table + " values (1, 'dup')", Markers::Named, 0, false,
         0, "Duplicate"},
        {"syntax", QStringLiteral("selec 1"), Markers::Named, 0, false, 0, "syntax"},
        {"time-out", QStringLiteral("select seq, sleep(0.02) from seq_1_to_500"), Markers::None, 1,
         true, 0, "max_statement_time"},
        {"delete", "delete from " + table + " where id = 3", Markers::Named, 0, false, 1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QString message;
        qint64 changed = -1;
        try {
            auto st = session->prepare(k.sql, k.markers);
            st->setCommandTimeout(k.timeout);
            if (k.read) {
                auto c = st->open();
                while (c->next()) {
                }
            } else {
                changed = st->execute();
            }
        } catch (const Error& e) {
            message = e.message();
        }
        if (k.refusal) {
            EXPECT_TRUE(message.contains(QLatin1String(k.refusal), Qt::CaseInsensitive))
                << message.toStdString();
        } else {
            EXPECT_EQ(message.toStdString(), "");
            EXPECT_EQ(changed, k.changed);
        }
    }
    // A transaction's commit and rollback go through the same waits.
    session->begin();
    session->execute("insert into " + table + " values (5, 'kept')");
    session->commit();
    session->begin();
    session->execute("insert into " + table + " values (6, 'undone')");
    session->rollback();

    auto select =
        session->prepare(QStringLiteral("select id, name from ") + table + " order by id");
    auto c = select->open();
    QStringList rows;
    while (c->next())
        rows << c->text(0) + u'|' + c->text(1);
    EXPECT_EQ(rows, QStringList({"1|u", "2|u", "5|kept"}));
}

// The arrays of a load are of 125, 250 and then 500 rows: nulls that lie in
// one array only stay null, and every value of the arrays without them stays
// what it was, a time stamp's milliseconds included.
TEST(MariaDbSession, NullsOfOneArrayStayInThatArray) {
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::MariaDb);
    auto session = Session::open(settings);
    const QString table =
        QStringLiteral("kst_arraynulls_%1").arg(QCoreApplication::applicationPid());
    const auto drop = DroppedAtTheEnd(*session, table);
    session->execute(QStringLiteral("create table ") + table +
                     " (id integer primary key, n bigint, t varchar(10), d decimal(8,2), "
                     "stamp datetime(3)) engine=InnoDB");
    const int rows = 600;
    // Where each column is null: in the first array, the second, the last.
    const auto nullN = [](int id) { return id >= 130 && id <= 140; };
    const auto nullT = [](int id) { return id <= 5; };
    const auto nullD = [](int id) { return id == 600; };
    {
        auto loader = session->loader({}, table);
        loader->begin();
        for (int id = 1; id <= rows; ++id) {
            const Value row[] = {
                Value::integer(id), nullN(id) ? Value() : Value::integer(qint64(id) * 1000000007),
                nullT(id) ? Value() : Value::text(QStringLiteral("t%1").arg(id)),
                nullD(id) ? Value() : Value::decimal(QStringLiteral("%1.25").arg(id)),
                Value::dateTime(QDate(2024, 2, 29), QTime(23, 59, 58, id % 1000))};
            loader->putRow(row);
        }
        ASSERT_EQ(loader->finish(), rows);
    }
    auto select = session->prepare(QStringLiteral("select id, n, t, d, stamp from ") + table +
                                   " order by id");
    auto c = select->open();
    int id = 0;
    while (c->next()) {
        ++id;
        SCOPED_TRACE(id);
        ASSERT_EQ(c->text(0).toInt(), id);
        EXPECT_EQ(c->isNull(1), nullN(id));
        EXPECT_EQ(c->isNull(2), nullT(id));
        EXPECT_EQ(c->isNull(3), nullD(id));
        if (!nullN(id)) {
            EXPECT_EQ(c->text(1).toLongLong(), qint64(id) * 1000000007);
        }
        if (!nullT(id)) {
            EXPECT_EQ(c->text(2), QStringLiteral("t%1").arg(id));
        }
        if (!nullD(id)) {
            EXPECT_EQ(c->text(3), QStringLiteral("%1.25").arg(id));
        }
        EXPECT_EQ(c->text(4),
                  QStringLiteral("2024-02-29 23:59:58.%1").arg(id % 1000, 3, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(id, rows);
}


// In the caller's transaction an array the server refuses is undone whole,
// by the server alone, whichever of its rows is at fault and for whichever
// reason: the arrays before it stay, nothing of the refused one does, the
// rows after it are not sent, the server names the row at fault, and the
// transaction goes on. The loader's arrays are of 125, 250, 500, 1000 and
// 2000 rows.
TEST(MariaDbSession, ARefusedArrayIsUndoneWholeAndTheArraysBeforeItStay) {
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::MariaDb);
    auto session = Session::open(settings);
    const QString table =
        QStringLiteral("kst_refusedarray_%1").arg(QCoreApplication::applicationPid());
    const auto drop = DroppedAtTheEnd(*session, table);
    session->execute(QStringLiteral("create table ") + table +
                     " (id integer primary key, name varchar(10), qty integer check (qty >= 0), "
                     "d date) engine=InnoDB");
    constexpr int kRows = 3000;
    struct Case {
        const char* what;
        std::vector<int> bad;  // the rows at fault, from 1
        Value (*qty)(int row);
        Value (*name)(int row);
        Value (*day)(int row);
        int id;                // the id the bad rows take; 0: their own
        qint64 kept;           // rows of the arrays before the refused one
        qint64 among;          // rows of the refused array
        const char* refusal;   // in the error's text
    };
    const auto good = [](int) { return Value::integer(1); };
    const auto negative = [](int) { return Value::integer(-1); };
    const auto huge = [](int) { return Value::integer(3000000000LL); };
    const auto shortName = [](int) { return Value::text(QStringLiteral("n")); };
    const auto longName = [](int) { return Value::text(QStringLiteral("a name too long")); };
    const auto day = [](int) { return Value::date(2024, 2, 28); };
    const auto noDay = [](int) { return Value::text(QStringLiteral("2024-02-30")); };
    const Case cases[] = {
        {"check, first row of the first array", {1}, negative, shortName, day, 0, 0, 125,
         "CONSTRAINT"},
        {"check, last row of the first array", {125}, negative, shortName, day, 0, 0, 125,
         "CONSTRAINT"},
        {"check, first row of the second array", {126}, negative, shortName, day, 0, 125, 250,
         "CONSTRAINT"},
        {"check, middle of the third array", {600}, negative, shortName, day, 0, 375, 500,
         "CONSTRAINT"},
        {"check, last row of the third array", {875}, negative, shortName, day, 0, 375, 500,
         "CONSTRAINT"},
        {"check, last row of the load", {kRows}, negative, shortName, day, 0, 1875, 1125,
         "CONSTRAINT"},
        {"two in one array", {700, 800}, negative, shortName, day, 0, 375, 500, "CONSTRAINT"},
        {"duplicate of an earlier array", {600}, good, shortName, day, 5, 375, 500, "Duplicate"},
        {"duplicate in its own array", {600}, good, shortName, day, 590, 375, 500, "Duplicate"},
        {"text too long", {1000}, good, longName, day, 0, 875, 1000, "too long"},
        {"number out of range", {1000}, huge, shortName, day, 0, 875, 1000, "range"},
        // A text among dates goes in an array of its own.
        {"date that does not exist", {1000}, good, shortName, noDay, 0, 999, 1, "date"},
    };
    auto loader = session->loader({}, table);
    auto count = session->prepare(QStringLiteral("select count(*), coalesce(max(id), 0) from ") +
                                  table);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        session->begin();
        // A row of the transaction before the load stays too.
        session->execute("insert into " + table + " values (-1, 'before', 1, null)");
        std::optional<Error> refused;
        try {
            loader->begin();
            for (int row = 1; row <= kRows; ++row) {
                const bool bad = std::find(k.bad.begin(), k.bad.end(), row) != k.bad.end();
                const Value values[] = {Value::integer(bad && k.id ? k.id : row),
                                        bad ? k.name(row) : shortName(row),
                                        bad ? k.qty(row) : good(row), bad ? k.day(row) : day(row)};
                loader->putRow(values);
            }
            loader->finish();
        } catch (const Error& e) {
            refused = e;
        }
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->message().contains(QLatin1String(k.refusal), Qt::CaseInsensitive))
            << refused->message().toStdString();
        EXPECT_EQ(refused->loadKept(), k.kept);
        EXPECT_EQ(refused->loadRefusedAmong(), k.among);
        // The first row at fault, in the order the rows were put.
        EXPECT_EQ(refused->loadRow(), qint64(k.bad.front()));
        EXPECT_TRUE(session->inTransaction());
        EXPECT_FALSE(session->transactionFailed());
        {
            auto c = count->open();
            ASSERT_TRUE(c->next());
            // The row before the load, and the arrays before the refused one.
            EXPECT_EQ(c->text(0).toLongLong(), k.kept + 1);
            EXPECT_EQ(c->text(1).toLongLong(), k.kept > 0 ? k.kept : -1);
        }
        session->rollback();
    }
    // Asking for the row leaves no value in the session's variables.
    auto left = session->prepare(QStringLiteral(
        "select coalesce(@kestrava_row, @kestrava_conditions, @kestrava_state) is null"));
    auto c = left->open();
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->text(0), QStringLiteral("1"));
}

// An array whose rows raised more notes than the server keeps may have lost
// the refusal itself: its last condition then names a row of a note, and the
// refused row is left unnamed.
TEST(MariaDbSession, ARefusalBehindMoreNotesThanTheServerKeepsNamesNoRow) {
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::MariaDb);
    auto session = Session::open(settings);
    const QString table =
        QStringLiteral("kst_refusednotes_%1").arg(QCoreApplication::applicationPid());
    const auto drop = DroppedAtTheEnd(*session, table);
    session->execute(QStringLiteral("create table ") + table +
                     " (id integer primary key, price decimal(10,2), qty integer check (qty >= 0))"
                     " engine=InnoDB");
    auto loader = session->loader({}, table);
    session->begin();
    std::optional<Error> refused;
    try {
        loader->begin();
        // The first array holds 125 rows; each rounds its price, a note.
        for (int row = 1; row <= 125; ++row) {
            const Value values[] = {Value::integer(row), Value::decimal(QStringLiteral("1.005")),
                                    Value::integer(row == 100 ? -1 : 1)};
            loader->putRow(values);
        }
        loader->finish();
    } catch (const Error& e) {
        refused = e;
    }
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->loadKept(), 0);
    EXPECT_EQ(refused->loadRefusedAmong(), 125);
    EXPECT_EQ(refused->loadRow(), 0);
    session->rollback();
}

}  // namespace
}  // namespace kestrava::db
