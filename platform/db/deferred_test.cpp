// Statements sent ahead of their outcome (Statement::executeDeferred) on
// PostgreSQL: they travel in one pipeline with their commit, a refused one
// costs only itself, and any other call waits for them.
#include <gtest/gtest.h>

#include <optional>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"
#include "testing/db/private_database.h"

namespace kestrava::db {
namespace {

using testing::Backend;

// The outcome of a row the table's check refuses.
const std::string kCheck = "check";

class DeferredStatements : public ::testing::Test {
  protected:
    void SetUp() override {
        KESTRAVA_DB_SETTINGS_OR_SKIP(shared, Backend::PostgreSql);
        own_.emplace(kestrava::testing::SharedServer::PostgreSql);
        shared.database = own_->Name();
        session_ = Session::open(shared);
        session_->execute(QStringLiteral("create table rows_ahead (n integer check (n > 0))"));
        insert_ = session_->prepare(QStringLiteral("insert into rows_ahead values (:n)"));
    }

    // Sends n ahead; false when it was run at once instead.
    bool Send(int n) {
        insert_->bind(0, Value::integer(n));
        return insert_->executeDeferred();
    }

    // The outcomes taken: "ok", "check" for the table's check, else the
    // error.
    std::vector<std::string> Outcomes() {
        std::vector<std::string> texts;
        for (const std::optional<Error>& e : session_->takeDeferred()) {
            texts.push_back(!e                                            ? "ok"
                            : e->message().contains("rows_ahead_n_check") ? kCheck
                                                                           : e->message().toStdString());
        }
        return texts;
    }

    std::string Rows() {
        auto select = session_->prepare(QStringLiteral(
            "select coalesce(string_agg(n::text, ',' order by n), '') from rows_ahead"));
        auto cursor = select->open();
        return cursor->next() ? cursor->text(0).toStdString() : "?";
    }

    std::optional<kestrava::testing::PrivateDatabase> own_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Statement> insert_;
};

// Each refused row is undone alone, wherever it stands in the group, also
// as the group's last row before its commit.
TEST_F(DeferredStatements, ARefusedRowCostsOnlyItselfAndTheCommitCarriesTheRest) {
    session_->begin();
    for (const int n : {1, -2, 3, -4, -5, 6, -7}) {
        ASSERT_TRUE(Send(n)) << n;
    }
    session_->commitAndBegin();
    EXPECT_TRUE(session_->inTransaction());
    EXPECT_EQ(Outcomes(),
              (std::vector<std::string>{"ok", kCheck, "ok", kCheck, kCheck, "ok", kCheck}));
    EXPECT_EQ(Outcomes(), std::vector<std::string>{});
    // The next group starts afresh.
    ASSERT_TRUE(Send(-8));
    ASSERT_TRUE(Send(9));
    session_->commit();
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{kCheck, "ok"}));
    EXPECT_EQ(Rows(), "1,3,6,9");
}

// Whatever runs next waits for the rows sent ahead and sees them; a refused
// last row leaves the transaction open to it.
TEST_F(DeferredStatements, OtherStatementsRunAfterThemInAGoodTransaction) {
    session_->begin();
    ASSERT_TRUE(Send(1));
    ASSERT_TRUE(Send(-1));
    EXPECT_EQ(Rows(), "1");
    EXPECT_FALSE(session_->transactionFailed());
    ASSERT_TRUE(Send(2));
    EXPECT_EQ(session_->execute(QStringLiteral("insert into rows_ahead values (3)")), 1);
    ASSERT_TRUE(Send(-3));
    session_->rollback();
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"ok", kCheck, "ok", kCheck}));
    EXPECT_EQ(Rows(), "");
    // Outside a transaction nothing goes ahead.
    EXPECT_FALSE(Send(4));
}

// A group whose commit fails (a deferred constraint) loses its rows; the
// begin sent with the commit is not run, and the rows keep their outcomes.
TEST_F(DeferredStatements, AFailedCommitIsThrownAndLeavesNoTransaction) {
    session_->execute(QStringLiteral("create table parents (id integer primary key)"));
    session_->execute(QStringLiteral(
        "create table children (id integer references parents deferrable initially deferred)"));
    auto child = session_->prepare(QStringLiteral("insert into children values (:id)"));
    session_->begin();
    child->bind(0, Value::integer(1));
    ASSERT_TRUE(child->executeDeferred());
    EXPECT_THROW(session_->commitAndBegin(), Error);
    EXPECT_FALSE(session_->inTransaction());
    EXPECT_EQ(Outcomes(), std::vector<std::string>{"ok"});
    session_->begin();
    ASSERT_TRUE(Send(5));
    session_->commit();
    EXPECT_EQ(Rows(), "5");
}

}  // namespace
}  // namespace kestrava::db
