// TEventLog: reads the entries of one log of the systemd journal, the
// system's event log, one at a time, newest first, and turns the current
// entry into the texts of an event-log record.
//
// Server empty: the journal files of this machine; otherwise the folder of
// journal files named by it (such as those systemd-journal-remote gathers
// from other computers). Log chooses the entries: "System" every entry,
// "Application" those of programs (_TRANSPORT journal, syslog or stdout),
// "Security" those of the auth and authpriv facilities and of the audit
// transport (names compared ignoring case); any other text is a
// journalctl-style match, "FIELD=VALUE" terms separated by blanks, "+"
// between alternatives. Source, when set, narrows the log to the entries
// whose SYSLOG_IDENTIFIER or _COMM is that text.
//
// Record numbers are the journal's sequence numbers. An entry's event
// identifier is the low 32 bits of its MESSAGE_ID (a 128-bit hexadecimal
// text). The insertion strings of an entry are its message followed by its
// other text fields as "NAME=value", ordered by name; its fields that are not
// text are its binary data. Its message text is the journal catalogue's
// entry for its MESSAGE_ID where the catalogue has one (the catalogue stands
// in for the message files), else its MESSAGE.
//
// A journal that cannot be opened, a match the journal refuses and a failed
// read raise EventLogError with the library's text.
//
// Threading: the thread that opens the log; OnChangeEventLog fires from
// that thread's event loop.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/rtl/exception.h"

struct sd_journal;
class QSocketNotifier;

namespace kestrava {

class EventLogError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

class TEventLog;
using TEventLogNotify = std::function<void(TEventLog& sender)>;

class TEventLog {
  public:
    TEventLog();
    ~TEventLog();
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    const QString& Log() const { return FLog; }
    const QString& Server() const { return FServer; }
    const QString& Source() const { return FSource; }
    // Close, store, and reopen when it was open.
    void SetLog(const QString& log);
    void SetServer(const QString& server);
    void SetSource(const QString& source);

    // Fires while the log is open whenever the journal changes: entries are
    // added, or files come or go. The counts stay those of Open; reopening,
    // also from inside the event, counts again.
    const TEventLogNotify& OnChangeEventLog() const { return FOnChange; }
    void SetOnChangeEventLog(TEventLogNotify handler);

    // Opens the journal and counts the log's entries; nothing when open.
    void Open();
    // Nothing when closed.
    void Close();
    bool IsOpen() const { return FJournal != nullptr; }

    // The number of entries of the log; 0 when closed.
    std::int64_t GetEventCount() const { return FCount; }
    // The sequence numbers of the log's oldest and newest entries; 0 when
    // closed or empty.
    std::uint64_t GetOldestRecID() const { return FOldest; }
    std::uint64_t GetNewerRecID() const { return FNewest; }

    // Precondition: open. Makes the newest entry, then the next older one,
    // current; false when there is none.
    bool ReadNewest();
    bool ReadOlder();
    // Makes the entry with sequence number n current; ReadOlder goes on
    // from it. Throws EventLogError when the log holds no such entry.
    void ReadEvent(std::uint64_t n);

    // The current entry, after a successful read.
    std::uint64_t EventRecordNumber() const { return FRecordNumber; }
    // The low 32 bits of MESSAGE_ID; 0 without a valid one.
    std::uint32_t EventID() const;
    // The low 16 bits of EventID in decimal.
    QString EventIDString() const;
    // EventID as 32 binary digits, highest bit first.
    QString Customer() const;
    QString EventCustomer() const { return Customer(); }
    // The number of EventTypeString: 1 "Error", 2 "Warning", 4 "Information",
    // 8 "Audit Success", 16 "Audit Failure", 0 for the empty text.
    std::uint16_t EventType() const;
    // By PRIORITY: 0-3 "Error", 4 "Warning", 5-7 "Information"; audit
    // entries "Audit Success" or "Audit Failure"; else empty.
    QString EventTypeString() const;
    // The real-time stamp in local time.
    QDateTime EventTime() const { return FTime; }
    // SYSLOG_IDENTIFIER, else _COMM.
    QString EventSource() const;
    QString EventComputer() const { return Field("_HOSTNAME"); }
    // "User : " + the name of _UID; "-" without _UID, "n/a" when it does not
    // resolve.
    QString EventUser() const;
    // By PRIORITY: 0-3 "Error", 4 "Warning", 5-7 "Informational"; audit
    // entries "Success", or "Error" when they report a failure; else empty.
    QString EventSeverity() const;
    // _UID; none without one.
    std::optional<std::uint32_t> EventSID() const;
    // SYSLOG_FACILITY; empty without one.
    QString EventCategory() const { return Field("SYSLOG_FACILITY"); }
    // The catalogue's text for MESSAGE_ID, its @FIELD@ inserts filled from
    // the entry, else MESSAGE; sets EventMessageHandler.
    QString EventMessageText() const;
    // The MESSAGE_ID whose catalogue entry the last EventMessageText used;
    // empty when it used MESSAGE.
    const QString& EventMessageHandler() const { return FMessageHandler; }
    // The fields that are not text, ordered by name, each as the journal's
    // export format writes a binary field: "NAME\n", its length as 64-bit
    // little-endian, its bytes, "\n". Empty when every field is text.
    QByteArray GetEventData() const;
    // The insertion strings: index 0 the message (empty without one), then
    // the other fields; the empty text for an index not below the count.
    int EventStringCount() const;
    QString GetEventString(int index) const;

  private:
    void AddMatches();
    void Count();
    bool Current(int step);
    void Watch();
    QString Field(const char* name) const;
    QString Message() const { return Field("MESSAGE"); }
    QStringList EventStrings() const;
    bool IsAuditFailure() const;

    QString FLog = QStringLiteral("Application");
    QString FServer;
    QString FSource;
    TEventLogNotify FOnChange;
    sd_journal* FJournal = nullptr;
    std::unique_ptr<QSocketNotifier> FWatch;
    // The sequence the counted entries' numbers belong to.
    QString FSequenceId;
    std::int64_t FCount = 0;
    std::uint64_t FOldest = 0;
    std::uint64_t FNewest = 0;
    std::uint64_t FRecordNumber = 0;
    QDateTime FTime;
    mutable QString FMessageHandler;
};

}  // namespace kestrava
