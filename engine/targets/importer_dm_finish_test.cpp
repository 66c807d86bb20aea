/*
 * Checks how TImporterDM ends a job and hands over its report. FinishingModule chains RunSqlAfter
 * and CommitOrRollBack over a FakeSession, whose flags decide which database call throws. The
 * first test compares the returned text, the log, the error count and the report for a table of
 * endings. The second changes one field of TLoadReport at a time and checks that HasReport and
 * TakeReport notice it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/log_message.h"
#include "engine/targets/importer_dm.h"

namespace kestrava {
namespace {

// A session whose calls fail with a text that holds a password.
struct FakeSession {
    bool open = true;
    bool commitFails = false;
    bool rollbackFails = false;
    int rollbacks = 0;

    bool inTransaction() const { return open; }
    void commit() {
        if (commitFails)
            throw db::Error(QStringLiteral("  commit failed for PWD=secret;\n"));
        // Reached only when the commit did not throw. A failed commit leaves the transaction open,
        // so a rollback can follow, as the case "the commit fails" expects with one rollback.
        open = false;
    }
    void rollback() {
        // Counted before the throw, so a failed attempt counts too. As `open` then stays true, a
        // second attempt can follow: the case "the rollback fails" expects 2.
        ++rollbacks;
        if (rollbackFails)
            throw db::Error(QStringLiteral("rollback failed"));
        open = false;
    }
};

class FinishingModule : public TImporterDM {
  public:
    FinishingModule() {
        SetonWriteToLog([this](const TLogMessage& m) { log.push_back(m.MessageText); });
    }
    TZUBFieldDefs GetFieldsForTable(const QString&) override { return {}; }
    bool CheckUpdateKey() override { return false; }
    bool LoadData() override { return false; }
    bool UpdateData() override { return false; }
    bool DeleteData() override { return false; }

    void FailRow(bool failed) { FFailed = failed; }
    TLoadReport& Report() { return FReport; }

    // SQL after that fails when `sqlAfterFails`, then the commit or rollback.
    bool Finish(FakeSession& session, bool sqlAfterFails, QString& error) {
        // A failing statement here has to end in a rollback even when no row failed, so the result
        // goes on to CommitOrRollBack. Both calls share `error`, and the later one may replace the
        // text of the first.
        const bool ok = RunSqlAfter(
            session,
            [sqlAfterFails] {
                if (sqlAfterFails)
                    throw db::Error(QStringLiteral("no table PASSWORD=hidden\n"));
            },
            error);
        return CommitOrRollBack(session, ok, error);
    }

    std::vector<QString> log;
};

// Whatever fails at the end of a job, no password reaches the text returned
// or the log, and the rows count as rolled back unless they were committed.
TEST(ImporterFinish, CommitsOrRollsBackAndMasksTheDatabasesText) {
    struct Case {
        const char* what;
        bool transaction;
        bool sqlAfterFails;
        bool failedRow;
        bool stopped;
        bool commitFails;
        bool rollbackFails;
        bool kept;
        const char* error;
        bool rolledBack;
        int rollbacks;
        // Empty means the log must stay empty. A text is expected where "Transformation was rolled
        // back" takes the place of the database's own text in `error`; that text is then found in
        // the log.
        std::optional<const char*> logged;
    };
    // Without a transaction there is nothing to undo: a stopped job then has kept = false, but
    // rolledBack = false and 0 rollbacks. The expected texts have also lost the blanks and line
    // ends around the thrown ones.
    const Case cases[] = {
        {"committed", true, false, false, false, false, false, true, "", false, 0, {}},
        {"no transaction", false, false, false, false, false, false, true, "", false, 0, {}},
        {"a failed row", true, false, true, false, false, false, false,
         "Transformation was rolled back", true, 1, {}},
        {"stopped", true, false, false, true, false, false, false,
         "Transformation was rolled back", true, 1, {}},
        {"stopped without a transaction", false, false, false, true, false, false, false,
         "Execution has failed", false, 0, {}},
        {"SQL after fails", true, true, false, false, false, false, false,
         "Transformation was rolled back", true, 1, "no table PASSWORD=****"},
        {"SQL after fails without a transaction", false, true, false, false, false, false, false,
         "no table PASSWORD=****", false, 0, {}},
        {"the commit fails", true, false, false, false, true, false, false,
         "commit failed for PWD=****;", true, 1, {}},
        {"the rollback fails", true, false, true, false, false, true, false, "rollback failed",
         true, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinishingModule module;
        module.FailRow(c.failedRow);
        module.SetExecutionAborted(c.stopped);
        FakeSession session;
        session.open = c.transaction;
        session.commitFails = c.commitFails;
        session.rollbackFails = c.rollbackFails;
        QString error;
        EXPECT_EQ(module.Finish(session, c.sqlAfterFails, error), c.kept);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        EXPECT_EQ(module.TakeReport().RolledBack, c.rolledBack);
        EXPECT_EQ(session.rollbacks, c.rollbacks);
        // One error at most, though a failing rollback throws twice; a failed row or a stop alone
        // adds none.
        const bool databaseFailed = c.sqlAfterFails || c.commitFails || c.rollbackFails;
        EXPECT_EQ(module.Errors(), databaseFailed ? 1 : 0);
        if (c.logged) {
            ASSERT_EQ(module.log.size(), 1u);
            EXPECT_EQ(module.log[0], QString::fromLatin1(*c.logged));
        } else {
            EXPECT_TRUE(module.log.empty());
        }
    }
}

// The driver takes a report only when there is one: whatever a module
// reports makes one, and taking it leaves none.
TEST(ImporterReport, AnythingReportedIsAReport) {
    // Each entry changes a single field of an otherwise empty report. A field added to TLoadReport
    // needs an entry here to be covered.
    const std::pair<const char*, std::function<void(TLoadReport&)>> cases[] = {
        {"lost rows", [](TLoadReport& r) { r.LostRows = 1; }},
        {"lost row texts", [](TLoadReport& r) { r.LostRowTexts.push_back("1,a"); }},
        {"refused records", [](TLoadReport& r) { r.RefusedRecords.push_back(4); }},
        {"unloaded rows", [](TLoadReport& r) { r.UnloadedRows = 2; }},
        {"unknown rows", [](TLoadReport& r) { r.UnknownRows = 1; }},
        {"key check failed", [](TLoadReport& r) { r.KeyCheckFailed = true; }},
        {"rolled back", [](TLoadReport& r) { r.RolledBack = true; }},
        {"job error", [](TLoadReport& r) { r.JobError = "disk full"; }},
        {"error log in use", [](TLoadReport& r) { r.ErrorLogInUse = true; }},
    };
    for (const auto& [what, report] : cases) {
        FinishingModule module;
        EXPECT_FALSE(module.HasReport()) << what;
        report(module.Report());
        EXPECT_TRUE(module.HasReport()) << what;
        const TLoadReport taken = module.TakeReport();
        EXPECT_FALSE(taken == TLoadReport{}) << what;
        EXPECT_FALSE(module.HasReport()) << what;
    }
}

}  // namespace
}  // namespace kestrava
