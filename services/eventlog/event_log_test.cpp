/*
 * Checks TEventLog against journal files that the fixture helpers write into a temporary folder
 * and that the log reads through SetServer. The helper Read walks an open log with ReadNewest and
 * ReadOlder and collects one text per entry, so expected lists stand newest first. The tests share
 * no state: each has its own folder and its own log. Within a test the order matters, because a
 * setter closes and reopens a log that is open, while on a closed log it only stores the value
 * until Open.
 */
#include "services/eventlog/event_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "services/eventlog/testing/journal_fixture.h"

namespace kestrava {
namespace {

// Takes the getter as a member pointer so that one loop serves different texts. The log must be
// open. An empty log gives an empty list, as ReadNewest then returns false at once.
QStringList Read(TEventLog& log, QString (TEventLog::*text)() const) {
    QStringList texts;
    for (bool more = log.ReadNewest(); more; more = log.ReadOlder()) {
        texts << (log.*text)();
    }
    return texts;
}

class EventLogTest : public ::testing::Test {
  protected:
    // Made anew for each test and deleted with it, together with the journals written below it.
    QTemporaryDir root_;
};

TEST_F(EventLogTest, AClosedLogHasNothing) {
    TEventLog log;
    EXPECT_EQ(log.Log(), QStringLiteral("Application"));
    EXPECT_EQ(log.GetEventCount(), 0);
    EXPECT_EQ(log.GetOldestRecID(), 0u);
    EXPECT_EQ(log.GetNewerRecID(), 0u);

    // The log name is still the default "Application" here, so the count of 3 also shows that all
    // three fixture entries pass that filter.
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

TEST_F(EventLogTest, TheLogAndTheSourceChooseTheEntries) {
    const QString folder = testing::MakeJournal(root_, "every-type");
    struct Case {
        const char* log;
        const char* source;
        QStringList sources;  // newest first
    };
    // The fixture holds seven entries, which the first row lists in full. Blank-separated terms
    // must all hold, so syslog with PRIORITY=5 leaves sshd alone. Alternatives joined by "+" add
    // up but stay newest first: tracer comes before kernel although the match names kernel first.
    // In the last row the source applies to both alternatives, which drops kernel.
    const Case cases[] = {
        {"System", "", {"noisy", "tracer", "sudo", "useradd", "sshd", "login", "kernel"}},
        {"application", "", {"noisy", "tracer", "sshd", "login"}},
        {"Security", "", {"sudo", "useradd", "sshd", "login"}},
        {"_TRANSPORT=kernel + SYSLOG_IDENTIFIER=tracer", "", {"tracer", "kernel"}},
        {"_TRANSPORT=syslog PRIORITY=5", "", {"sshd"}},
        {"System", "sshd", {"sshd"}},    // by SYSLOG_IDENTIFIER
        {"System", "noisy", {"noisy"}},  // by _COMM
        {"Security", "sudo", {"sudo"}},
        {"Application", "sudo", {}},
        {"_TRANSPORT=kernel + SYSLOG_IDENTIFIER=tracer", "tracer", {"tracer"}},
    };
    // One object serves all rows, so a match left over from an earlier row would show up as a
    // wrong list in a later one.
    TEventLog log;
    log.SetServer(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " / " + c.source);
        log.SetLog(QString::fromLatin1(c.log));
        log.SetSource(QString::fromLatin1(c.source));
        log.Open();
        // Read leaves the log at its oldest entry; the count checked next comes from Open and does
        // not depend on that position.
        EXPECT_EQ(Read(log, &TEventLog::EventSource), c.sources);
        EXPECT_EQ(log.GetEventCount(), c.sources.size());
        log.Close();
    }
    // A change while open reopens with the new log or source.
    log.SetSource(QString());
    log.SetLog(QStringLiteral("System"));
    log.Open();
    log.SetLog(QStringLiteral("Security"));
    EXPECT_TRUE(log.IsOpen());
    // The four are sudo, useradd, sshd and login, as in the "Security" row above; the source
    // "login" then leaves one.
    EXPECT_EQ(log.GetEventCount(), 4);
    log.SetSource(QStringLiteral("login"));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.Source(), QStringLiteral("login"));
    EXPECT_EQ(log.GetEventCount(), 1);
}

TEST_F(EventLogTest, ReadEventFindsARecordByItsNumber) {
    TEventLog log;
    log.SetServer(testing::MakeJournal(root_, "three-entries"));
    log.SetLog(QStringLiteral("System"));
    log.Open();
    // Jumps into the middle without a ReadNewest first. From record 2 there is one older entry,
    // record 1, and the next ReadOlder returns false. ReadEvent(3) then shows that the log can
    // move back to a newer entry after reaching its end.
    log.ReadEvent(2);
    EXPECT_EQ(log.EventRecordNumber(), 2u);
    EXPECT_EQ(log.EventSource(), QStringLiteral("worker"));
    ASSERT_TRUE(log.ReadOlder());
    EXPECT_EQ(log.EventSource(), QStringLiteral("backupd"));
    EXPECT_FALSE(log.ReadOlder());
    log.ReadEvent(3);
    EXPECT_EQ(log.EventSource(), QStringLiteral("reporter"));

    // Returns the error text, or "read" when nothing was thrown, so an unexpected success fails
    // the comparison with a visible value.
    const auto missing = [&log](std::uint64_t n) {
        try {
            log.ReadEvent(n);
        } catch (const EventLogError& e) {
            return e.message();
        }
        return QStringLiteral("read");
    };
    // The records run from 1 to 3, so 4 and 0 are the nearest numbers outside the range on either
    // side.
    EXPECT_EQ(missing(4), QStringLiteral("The log holds no record 4"));
    EXPECT_EQ(missing(0), QStringLiteral("The log holds no record 0"));
    // Record 2 exists, but not in a log of syslog entries only.
    log.SetLog(QStringLiteral("_TRANSPORT=syslog"));
    EXPECT_EQ(missing(2), QStringLiteral("The log holds no record 2"));
    // A refused number leaves the log usable: record 1, a syslog entry, can still be read.
    log.ReadEvent(1);
    EXPECT_EQ(log.EventSource(), QStringLiteral("backupd"));
}

TEST_F(EventLogTest, SeverityUserAndInsertionStrings) {
    TEventLog log;
    log.SetServer(testing::MakeJournal(root_, "every-type"));
    log.SetLog(QStringLiteral("System"));
    log.Open();
    // noisy has no priority; sudo and useradd are audit records.
    EXPECT_EQ(Read(log, &TEventLog::EventSeverity),
              (QStringList{"", "Informational", "Error", "Success", "Informational", "Warning",
                           "Error"}));

    // The log is open, so this switches it to the other folder at once, still as "System"; no Open
    // is needed before reading.
    log.SetServer(testing::MakeJournal(root_, "three-entries"));
    // Optional values keep an entry without _UID apart from one of user 0. Newest first, the
    // fixture has no user, then 4242, then 0.
    std::vector<std::optional<std::uint32_t>> users;
    for (bool more = log.ReadNewest(); more; more = log.ReadOlder()) {
        users.push_back(log.EventSID());
    }
    EXPECT_EQ(users, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 4242u, 0u}));

    // Index 0 stays reserved for the message even when there is none, so the fields start at index
    // 1.
    log.ReadEvent(3);  // no message
    EXPECT_EQ(log.GetEventString(0), QString());
    EXPECT_EQ(log.GetEventString(1), QStringLiteral("PRIORITY=6"));
    EXPECT_EQ(log.GetEventString(2), QStringLiteral("SYSLOG_IDENTIFIER=reporter"));
    log.ReadEvent(1);
    const int count = log.EventStringCount();
    QStringList strings;
    for (int i = 0; i < count; ++i) {
        strings << log.GetEventString(i);
    }
    // Stops the test here if the list is short, before first() is called on it.
    ASSERT_GE(strings.size(), 10);
    EXPECT_EQ(strings.first(), QStringLiteral("Backup of /srv failed"));
    for (const char* field : {"MESSAGE_ID=5e0c8a3f1b2d4c6e9a7f0d1e2c3b50b1", "PRIORITY=3",
                              "SYSLOG_FACILITY=3", "_COMM=backupd", "_HOSTNAME=alpha", "_UID=0"}) {
        EXPECT_TRUE(strings.contains(QString::fromLatin1(field))) << field;
    }
    // Sorts a copy of everything after the message and compares it with the original, which shows
    // that the fields already came in order.
    QStringList fields = strings.mid(1);
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields, strings.mid(1));
    // The "=" matters: MESSAGE_ID= is expected among the fields, while the message itself must not
    // appear a second time.
    EXPECT_FALSE(std::any_of(fields.begin(), fields.end(),
                             [](const QString& f) { return f.startsWith("MESSAGE="); }));
    // The count is the first index past the end; it and -1 give the empty text instead of failing.
    EXPECT_EQ(log.GetEventString(count), QString());
    EXPECT_EQ(log.GetEventString(-1), QString());
    log.Close();
    EXPECT_EQ(log.EventStringCount(), 0);
}

TEST_F(EventLogTest, NumbersCatalogueTextAndBinaryData) {
    TEventLog log;
    log.SetServer(testing::MakeJournal(root_, "catalogue-and-data"));
    log.SetLog(QStringLiteral("System"));
    log.Open();
    ASSERT_TRUE(log.ReadNewest());  // no catalogue entry, no binary field
    // The identifier is 0x89abcdef. Its low 16 bits, 0xcdef, give the text "52719", and its 32
    // binary digits start with 1000 1001 for 0x89.
    EXPECT_EQ(log.EventID(), 0x89abcdefu);
    EXPECT_EQ(log.EventIDString(), QString::number(0xcdef));
    EXPECT_EQ(log.Customer(), QStringLiteral("10001001101010111100110111101111"));
    EXPECT_EQ(log.EventCustomer(), log.Customer());
    EXPECT_EQ(log.EventType(), 4);
    EXPECT_EQ(log.EventMessageText(), QStringLiteral("All done"));
    // Has to follow EventMessageText, which sets the handler; it is empty because the text came
    // from MESSAGE.
    EXPECT_EQ(log.EventMessageHandler(), QString());
    EXPECT_EQ(log.GetEventData(), QByteArray());

    ASSERT_TRUE(log.ReadOlder());  // a core dump, which the system's catalogue describes
    // These are the last eight hexadecimal digits of the MESSAGE_ID compared below.
    EXPECT_EQ(log.EventID(), 0x34a250b1u);
    EXPECT_EQ(log.EventType(), 1);
    const QString text = log.EventMessageText();
    EXPECT_TRUE(text.contains(QStringLiteral("Process 4711 (backupd) dumped core"))) << text.toStdString();
    // The raw message contains the same words, so only this inequality shows that the text came
    // from the catalogue.
    EXPECT_NE(text, QStringLiteral("Process 4711 (backupd) dumped core."));
    EXPECT_EQ(log.EventMessageHandler(), QStringLiteral("fc2e22bc6ee647b6b90729ab34a250b1"));
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // AREGS takes 6 bytes for the name line, 8 for the length, 2 of data and a newline, 17 in all;
    // ZDATA has 4 bytes of data and takes 19.
    EXPECT_EQ(log.GetEventData(), QByteArray("AREGS\n\x02\0\0\0\0\0\0\0\x02\x03\n"
                                             "ZDATA\n\x04\0\0\0\0\0\0\0\x00\x01\xff\x10\n",
                                             17 + 19));
    for (int i = 0; i < log.EventStringCount(); ++i) {  // binary data is no insertion string
        EXPECT_FALSE(log.GetEventString(i).startsWith(QStringLiteral("ZDATA"))) << i;
    }
    // The first insertion string stays the raw MESSAGE even though the catalogue supplied the
    // message text.
    EXPECT_EQ(log.GetEventString(0), QStringLiteral("Process 4711 (backupd) dumped core."));
    log.Close();
    EXPECT_EQ(log.EventID(), 0u);
    EXPECT_EQ(log.EventType(), 0);
}

TEST_F(EventLogTest, ChangesOfTheOpenLogFireTheEvent) {
    const QString folder = testing::MakeJournal(root_, "three-entries");
    TEventLog log;
    log.SetServer(folder);
    log.SetLog(QStringLiteral("System"));
    std::int64_t counted = 0;
    TEventLog* sender = nullptr;
    // Reopening inside the event is how a handler counts again.
    log.SetOnChangeEventLog([&](TEventLog& l) {
        sender = &l;
        l.Close();
        l.Open();
        counted = l.GetEventCount();
    });
    log.Open();
    // Puts a second journal file beside the first: 3 entries plus 7 make the 10 awaited below. The
    // count stays 3 until the event loop runs the handler.
    testing::AddJournal(folder, "every-type");
    EXPECT_EQ(log.GetEventCount(), 3);
    QDeadlineTimer deadline(30000);
    // Waits for the full count and not for the first event, since a change may be reported before
    // all the new entries can be read. The deadline ends the wait after 30 seconds.
    while (counted != 10 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_EQ(counted, 10);
    EXPECT_EQ(sender, &log);
}

TEST_F(EventLogTest, FailuresCarryTheLibrarysText) {
    TEventLog log;
    // filePath only builds the path and creates nothing, so the folder does not exist when Open
    // runs.
    log.SetServer(root_.filePath("no-such-folder"));
    try {
        log.Open();
        FAIL() << "opened";
    } catch (const EventLogError& e) {
        EXPECT_EQ(e.message(), "Cannot open the journal files of " +
                                   root_.filePath("no-such-folder") +
                                   ": No such file or directory");
    }
    log.SetServer(testing::MakeJournal(root_, "three-entries"));
    // Splits into three terms at the blanks. The first, "no", has no "=" and is refused, so the
    // error names that term and not the whole text.
    log.SetLog(QStringLiteral("no match here"));
    try {
        log.Open();
        FAIL() << "opened";
    } catch (const EventLogError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid journal match \"no\": Invalid argument"));
    }
    // A match refused during Open must not leave the log open, although the folder itself was
    // readable.
    EXPECT_FALSE(log.IsOpen());
}

}  // namespace
}  // namespace kestrava
