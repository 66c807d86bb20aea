/*
 * Runs TEventLog against journal folders made by the fixture and checks its counts, its choice of
 * entries and its error texts. Read drives the log from newest to oldest and gathers one text per
 * entry, so expected lists are in that order. Each test has its own temporary folder, and its
 * local log is destroyed before that folder.
 */
#include "formats/eventlog/event_log.h"

#include <gtest/gtest.h>

#include "formats/eventlog/testing/journal_fixture.h"

namespace kestrava {
namespace {

// Takes the text method as a member pointer, so one loop serves any of them. The log must be open;
// an empty one gives an empty list.
QStringList Read(TEventLog& log, QString (TEventLog::*text)() const) {
    QStringList texts;
    for (bool more = log.ReadNewest(); more; more = log.ReadOlder()) {
        texts << (log.*text)();
    }
    return texts;
}

class EventLogTest : public ::testing::Test {
  protected:
    QTemporaryDir root_;
};

TEST_F(EventLogTest, AClosedLogHasNothing) {
    TEventLog log;
    EXPECT_EQ(log.Log(), QStringLiteral("Application"));
    EXPECT_EQ(log.GetEventCount(), 0);
    EXPECT_EQ(log.GetOldestRecID(), 0u);
    EXPECT_EQ(log.GetNewerRecID(), 0u);

    // The log is closed here, so this only stores the folder; Open does the work.
    log.SetServer(testing::MakeJournal(root_, "three-entries"));
    log.Open();
    EXPECT_EQ(log.GetEventCount(), 3);
    EXPECT_EQ(log.GetOldestRecID(), 1u);
    EXPECT_EQ(log.GetNewerRecID(), 3u);
    log.Close();
    EXPECT_EQ(log.GetEventCount(), 0);
    EXPECT_EQ(log.GetOldestRecID(), 0u);
    EXPECT_EQ(log.GetNewerRecID(), 0u);
}

TEST_F(EventLogTest, TheLogChoosesTheEntries) {
    const QString folder = testing::MakeJournal(root_, "every-type");
    struct Case {
        const char* log;
        QStringList sources;  // newest first
    };
    // The lower-case "application" checks that names ignore case. The "+" case lists tracer before
    // kernel because order comes from the journal, not from the terms.
    const Case cases[] = {
        {"System", {"noisy", "tracer", "sudo", "useradd", "sshd", "login", "kernel"}},
        {"application", {"noisy", "tracer", "sshd", "login"}},
        {"Security", {"sudo", "useradd", "sshd", "login"}},
        {"_TRANSPORT=kernel + SYSLOG_IDENTIFIER=tracer", {"tracer", "kernel"}},
        {"_TRANSPORT=syslog PRIORITY=5", {"sshd"}},
    };
    TEventLog log;
    log.SetServer(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        log.SetLog(QString::fromLatin1(c.log));
        log.Open();
        EXPECT_EQ(Read(log, &TEventLog::EventSource), c.sources);
        EXPECT_EQ(log.GetEventCount(), c.sources.size());
        log.Close();
    }
    // A change while open reopens with the new log.
    log.SetLog(QStringLiteral("System"));
    log.Open();
    log.SetLog(QStringLiteral("Security"));
    EXPECT_TRUE(log.IsOpen());
    // Security keeps 4 of the 7 System entries, so this count shows that the reopened log was
    // filtered again.
    EXPECT_EQ(log.GetEventCount(), 4);
}

TEST_F(EventLogTest, FailuresCarryTheLibrarysText) {
    TEventLog log;
    log.SetServer(root_.filePath("no-such-folder"));
    try {
        log.Open();
        FAIL() << "opened";
    } catch (const EventLogError& e) {
        EXPECT_EQ(e.message(), "Cannot open the journal files of " + root_.filePath("no-such-folder") +
                                   ": No such file or directory");
    }
    log.SetServer(testing::MakeJournal(root_, "three-entries"));
    // The text splits at blanks into three terms. The first, "no", lacks the "=" a match needs, so
    // the error names it alone.
    log.SetLog(QStringLiteral("no match here"));
    try {
        log.Open();
        FAIL() << "opened";
    } catch (const EventLogError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid journal match \"no\": Invalid argument"));
    }
    // The journal itself had opened before the match failed, so this checks that Open closed it
    // again.
    EXPECT_FALSE(log.IsOpen());
}

}  // namespace
}  // namespace kestrava
