// PostgreSQL's loader inside a transaction, where it copies in binary: the
// table it fills is the one the text copy fills outside a transaction, a
// value only the server converts moves the rest of the load to text, and a
// refused row is named by its place in the whole load, and once a load
// has had one, the rows before the next go in again at once and stay.
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"
#include "testing/scoped_drop.h"

namespace kestrava::db {
namespace {

using testing::Backend;

class PgLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::PostgreSql);
        session_ = Session::open(settings);
    }

    // A new table of every column type the binary copy writes.
    void create(const QString& table) {
        session_->execute(QStringLiteral("drop table if exists ") + table);
        session_->execute(QStringLiteral("create table ") + table +
                          QStringLiteral(" (id integer, small smallint, big bigint, amount "
                                         "numeric(20,6), free numeric, day date, stamp "
                                         "timestamp(3), name varchar(20), code char(4), body "
                                         "text, yes boolean, ratio double precision, raw bytea)"));
    }

    QString table(const char* name) const {
        return QStringLiteral("kst_pgload_%1_%2")
            .arg(QLatin1String(name))
            .arg(QCoreApplication::applicationPid());
    }

    // Every row of `t` in id order as the server writes it.
    std::vector<std::string> contents(const QString& t) {
        auto st = session_->prepare(QStringLiteral("select t::text from ") + t +
                                    QStringLiteral(" t order by id"));
        auto c = st->open();
        std::vector<std::string> rows;
        while (c->next())
            rows.push_back(c->text(0).toStdString());
        return rows;
    }

    void load(const QString& t, const std::vector<std::vector<Value>>& rows) {
        auto loader = session_->loader({}, t);
        loader->begin();
        for (const auto& row : rows)
            loader->putRow(row);
        loader->finish();
    }

    std::unique_ptr<Session> session_;
};

std::vector<Value> row(int id, const QString& amount, const QString& free, const QDate& day,
                       const QDateTime& stamp, const QString& name) {
    return {Value::integer(id),
            Value::integer(id % 2 ? -32768 : 32767),
            Value::integer(id % 2 ? std::numeric_limits<qint64>::min()
                                  : std::numeric_limits<qint64>::max()),
            Value::decimal(amount),
            Value::utf8Decimal(free.toUtf8()),
            Value::date(day),
            Value::dateTime(stamp),
            Value::text(name),
            Value::utf8Text(name.left(3).toUtf8()),
            Value::text(QStringLiteral("tab\there\nline\r\nend \\ \\N \\x41")),
            Value::boolean(id % 2),
            Value::floating(0.1 * id),
            Value::bytes(QByteArray("\0\\\t\xff", 4))};
}

std::vector<std::vector<Value>> cases() {
    const QTime noon(12, 0, 0, 5);
    return {
        row(1, "12345678901234.123456", "-0.000001", QDate(1, 1, 1),
            QDateTime(QDate(1, 1, 1), noon), "Grüße 日本語 😀"),
        row(2, "-0.5", "0000123.4500", QDate(1999, 12, 31),
            QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), ""),
        row(3, ".5", "5.", QDate(2000, 1, 1), QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "\\N"),
        row(4, "+1.1000005", "-0", QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), noon), "a"),
        row(5, "10000", "99999999.00000001", QDate(9999, 12, 31),
            QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 1)), "x"),
        // A whole number for the decimals, a date for the time stamp (and one
        // past 9999, which goes as text).
        {Value::integer(6), Value(), Value(), Value::integer(-42), Value::integer(0),
         Value::date(1865, 4, 15), Value::date(12000, 6, 1), Value::integer(7), Value(), Value(),
         Value(), Value(), Value()},
    };
}

TEST_F(PgLoaderTest, FillsTheTableTheTextCopyFills) {
    const QString text = table("text"), binary = table("binary");
    create(text);
    create(binary);
    // Outside a transaction the copy goes in text.
    load(text, cases());
    session_->begin();
    load(binary, cases());
    session_->commit();
    const auto want = contents(text);
    ASSERT_EQ(want.size(), 6u);
    EXPECT_EQ(contents(binary), want);
    EXPECT_NE(want[0].find(",12345678901234.123456,-0.000001,"), std::string::npos) << want[0];
}

TEST_F(PgLoaderTest, AValueOnlyTheServerConvertsMovesTheRestToText) {
    const QString t = table("switch");
    create(t);
    std::vector<std::vector<Value>> rows = cases();
    // A whole number's text for the integer column; a number with an exponent.
    rows[2][1] = Value::text(QStringLiteral("12"));
    rows[4][4] = Value::utf8Text("1.5e3");
    session_->begin();
    load(t, rows);
    session_->commit();
    const auto got = contents(t);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2].rfind("(3,12,", 0), 0u) << got[2];
    EXPECT_NE(got[4].find(",1500,"), std::string::npos) << got[4];
}

// Rows from 1 in the whole load, before and after a move to text; and the
// refused row's message as it is alone, where the load sent it in the form
// it goes in alone.
TEST_F(PgLoaderTest, NamesTheRefusedRowByItsPlaceInTheLoad) {
    const QString t = table("refused");
    create(t);
    session_->execute(QStringLiteral("alter table ") + t + QStringLiteral(" add check (id <> 4)"));
    const auto refusal = [&](const std::vector<std::vector<Value>>& rows) {
        session_->begin();
        std::optional<Error> refused;
        try {
            load(t, rows);
        } catch (const Error& e) {
            refused = e;
        }
        session_->rollback();
        return refused;
    };
    struct Case {
        const char* what;
        int textRow;  // 0: none
        bool sameForm;
    };
    for (const Case& c : {Case{"binary", 0, true}, Case{"text before", 2, false},
                          Case{"text after", 5, true}, Case{"text from it", 4, true}}) {
        std::vector<std::vector<Value>> rows = cases();
        if (c.textRow)
            rows[std::size_t(c.textRow - 1)][1] = Value::text(QStringLiteral("1"));
        const std::optional<Error> e = refusal(rows);
        const std::optional<Error> alone = refusal({rows[3]});
        ASSERT_TRUE(e && alone) << c.what << ": the refused row passed";
        EXPECT_EQ(e->loadRow(), 4) << c.what << ": " << e->message().toStdString();
        EXPECT_EQ(e->loadRowMessage().toStdString(),
                  c.sameForm ? alone->message().toStdString() : "")
            << c.what;
    }
    // No row is at fault when the copy ends for another reason.
    // The first row's check sleeps far beyond the timeout, which the other
    // statements stay well within.
    session_->execute(QStringLiteral("alter table ") + t +
                      QStringLiteral(" add check (id = 4 or pg_sleep(600) is not null)"));
    session_->execute(QStringLiteral("set statement_timeout = 2000"));
    std::vector<std::vector<Value>> slow = cases();
    slow.erase(slow.begin() + 3);
    const std::optional<Error> timedOut = refusal(slow);
    session_->execute(QStringLiteral("set statement_timeout = 0"));
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->sqlState().toStdString(), "57014");
    EXPECT_EQ(timedOut->loadRowMessage().toStdString(), "");
}

// A loader whose load had a refused row sends the rows before the next
// refused one again by itself: they stay in the caller's transaction
// (loadKept), which goes on, and the refused row is named after them with
// its message alone. Where that message is not known, nothing stays.
TEST_F(PgLoaderTest, KeepsTheRowsBeforeARefusedOneOnceALoadHadOne) {
    const QString binary = table("kept_binary"), text = table("kept_text");
    const ::kestrava::testing::ScopedDrop drop(
        [this](const QStringList& statements) {
            try {
                if (session_->inTransaction())
                    session_->rollback();
                for (const QString& sql : statements)
                    session_->execute(sql);
            } catch (const Error&) {
                // The server went: nothing is left to drop.
            }
        },
        {QStringLiteral("drop table if exists ") + binary,
         QStringLiteral("drop table if exists ") + text});
    create(binary);
    // A json column goes only in text: the whole load does.
    session_->execute(QStringLiteral("create table ") + text +
                      QStringLiteral(" (id integer, doc json)"));
    for (const QString& t : {binary, text})
        session_->execute(QStringLiteral("alter table ") + t +
                          QStringLiteral(" add check (id <> 4)"));
    std::vector<std::vector<Value>> texts;
    for (int id = 1; id <= 6; ++id)
        texts.push_back({Value::integer(id), Value::text(QStringLiteral("{\"n\": %1}").arg(id))});
    std::vector<std::vector<Value>> switched = cases();
    // Goes in text from the second row: the refused row's message alone is not known.
    switched[1][1] = Value::text(QStringLiteral("1"));
    struct Case {
        const char* what;
        QString table;
        std::vector<std::vector<Value>> rows;
        qint64 kept;
    };
    for (const Case& c : {Case{"binary", binary, cases(), 3}, Case{"text", text, texts, 3},
                          Case{"moved to text", binary, switched, 0}}) {
        auto loader = session_->loader({}, c.table);
        const auto load = [&]() -> std::optional<Error> {
            try {
                loader->begin();
                for (const auto& r : c.rows)
                    loader->putRow(r);
                loader->finish();
            } catch (const Error& e) {
                return e;
            }
            return std::nullopt;
        };
        session_->begin();
        session_->execute(QStringLiteral("savepoint before_load"));
        const std::optional<Error> first = load();
        ASSERT_TRUE(first) << c.what << ": the refused row passed";
        EXPECT_EQ(first->loadKept(), 0) << c.what;
        session_->execute(QStringLiteral("rollback to savepoint before_load"));
        const std::optional<Error> second = load();
        ASSERT_TRUE(second) << c.what << ": the refused row passed";
        EXPECT_EQ(second->loadRow(), 4) << c.what << ": " << second->message().toStdString();
        EXPECT_EQ(second->loadKept(), c.kept) << c.what;
        EXPECT_EQ(second->loadRefusedAmong(), c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(second->loadRowMessage(), first->loadRowMessage()) << c.what;
        EXPECT_EQ(session_->transactionFailed(), c.kept == 0) << c.what;
        if (c.kept) {
            const auto got = contents(c.table);
            ASSERT_EQ(got.size(), 3u) << c.what;
            for (int id = 1; id <= 3; ++id) {
                const std::string& gotRow = got[std::size_t(id - 1)];
                EXPECT_EQ(gotRow.rfind("(" + std::to_string(id) + ",", 0), 0u)
                    << c.what << ": " << gotRow;
            }
        }
        session_->rollback();
    }
}

}  // namespace
}  // namespace kestrava::db
