/*
 * Presents the systemd journal as an event log that is read from its newest entry back. Open takes
 * the local journal, or the folder in FServer, turns FLog into journal matches and then counts
 * what they let through. ReadNewest and ReadOlder move the one read position held in FJournal, and
 * the text methods read from the entry it stands on. So a log must be open, and a read must have
 * returned true, before those texts mean anything. Failures of the journal library while opening,
 * counting or moving are thrown as EventLogError.
 */
#include "formats/eventlog/event_log.h"

#include <pwd.h>
#include <systemd/sd-journal.h>

#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/eventlog/eventlog_messages.h"

namespace kestrava {
namespace msg = EventLogMessages;

namespace {

// The journal calls return a negated errno value, so the sign is turned back before strerror.
QString ErrorText(int r) {
    return QString::fromLocal8Bit(std::strerror(-r));
}

// The entry's sequence number, the cursor's "i" part (hexadecimal).
std::uint64_t SequenceNumber(sd_journal* j) {
    char* cursor = nullptr;
    if (sd_journal_get_cursor(j, &cursor) < 0) {
        return 0;
    }
    const QString text = QString::fromLatin1(cursor);
    std::free(cursor);
    for (const QString& part : text.split(u';')) {
        if (part.startsWith(QLatin1String("i="))) {
            return part.mid(2).toULongLong(nullptr, 16);
        }
    }
    return 0;
}

}  // namespace

TEventLog::TEventLog() = default;

TEventLog::~TEventLog() {
    Close();
}

// Matches are set only in Open, so an open log must be closed and opened again to take the new
// choice. If that Open throws, the new name stays and the log is closed.
void TEventLog::SetLog(const QString& log) {
    const bool wasOpen = IsOpen();
    Close();
    FLog = log;
    if (wasOpen) {
        Open();
    }
}

void TEventLog::SetServer(const QString& server) {
    const bool wasOpen = IsOpen();
    Close();
    FServer = server;
    if (wasOpen) {
        Open();
    }
}

void TEventLog::Open() {
    if (IsOpen()) {
        return;
    }
    sd_journal* j = nullptr;
    const int r = FServer.isEmpty()
                      ? sd_journal_open(&j, SD_JOURNAL_LOCAL_ONLY)
                      : sd_journal_open_directory(&j, FServer.toLocal8Bit().constData(), 0);
    if (r < 0) {
        throw EventLogError(msg::CannotOpen(
            FServer.isEmpty() ? msg::kLocalJournal : msg::JournalFolder(FServer), ErrorText(r)));
    }
    // The handle is stored first because both steps below use FJournal, and Close can then free it
    // if one throws. Matches come before the count, which would otherwise cover the whole journal.
    FJournal = j;
    try {
        AddMatches();
        Count();
    } catch (...) {
        Close();
        throw;
    }
}

void TEventLog::Close() {
    if (FJournal) {
        sd_journal_close(FJournal);
        FJournal = nullptr;
    }
    FCount = 0;
    FOldest = 0;
    FNewest = 0;
    FRecordNumber = 0;
    FTime = QDateTime();
}

// The journal joins matches on the same field with "or" and matches on different fields with
// "and"; a disjunction puts "or" between whole groups. "_TRANSPORT=syslog PRIORITY=5" thus needs
// both, while a lone "+" between them would accept either.
void TEventLog::AddMatches() {
    const auto add = [this](const QString& term) {
        const QByteArray bytes = term.toUtf8();
        const int r = sd_journal_add_match(FJournal, bytes.constData(), size_t(bytes.size()));
        if (r < 0) {
            throw EventLogError(msg::BadMatch(term, ErrorText(r)));
        }
    };
    const auto either = [this] { sd_journal_add_disjunction(FJournal); };
    const QString log = FLog.trimmed();
    if (log.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) {
        // With no match added, every entry passes.
        return;
    }
    if (log.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0) {
        for (const char* t : {"_TRANSPORT=journal", "_TRANSPORT=syslog", "_TRANSPORT=stdout"}) {
            add(QString::fromLatin1(t));
        }
        return;
    }
    if (log.compare(QLatin1String("Security"), Qt::CaseInsensitive) == 0) {
        add(QStringLiteral("SYSLOG_FACILITY=4"));
        add(QStringLiteral("SYSLOG_FACILITY=10"));
        // Without this, an entry would need one of the two facilities and the audit transport
        // together.
        either();
        add(QStringLiteral("_TRANSPORT=audit"));
        return;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& term : log.split(blanks, Qt::SkipEmptyParts)) {
        if (term == QLatin1String("+")) {
            either();
        } else {
            add(term);
        }
    }
}

// Walks every matching entry once, so opening takes time in proportion to their number. It leaves
// the position at the end; with no entries all three values stay 0.
void TEventLog::Count() {
    int r = sd_journal_seek_head(FJournal);
    while (r >= 0 && (r = sd_journal_next(FJournal)) > 0) {
        const std::uint64_t n = SequenceNumber(FJournal);
        if (FCount == 0) {
            FOldest = n;
        }
        FNewest = n;
        ++FCount;
    }
    if (r < 0) {
        throw EventLogError(msg::CannotRead(ErrorText(r)));
    }
}

bool TEventLog::ReadNewest() {
    const int r = sd_journal_seek_tail(FJournal);
    if (r < 0) {
        throw EventLogError(msg::CannotRead(ErrorText(r)));
    }
    // Seeking only sets the position; the step back is what lands on the last entry.
    return Current(-1);
}

bool TEventLog::ReadOlder() {
    return Current(-1);
}

bool TEventLog::Current(int step) {
    const int r = step < 0 ? sd_journal_previous(FJournal) : sd_journal_next(FJournal);
    if (r < 0) {
        throw EventLogError(msg::CannotRead(ErrorText(r)));
    }
    if (r == 0) {
        return false;
    }
    FRecordNumber = SequenceNumber(FJournal);
    std::uint64_t usec = 0;
    // The journal's time is in microseconds: 1,500,000 becomes 1,500 ms.
    FTime = sd_journal_get_realtime_usec(FJournal, &usec) >= 0
                ? QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000), Qt::LocalTime)
                : QDateTime();
    return true;
}

QString TEventLog::Field(const char* name) const {
    const void* data = nullptr;
    size_t length = 0;
    if (!FJournal || sd_journal_get_data(FJournal, name, &data, &length) < 0) {
        return QString();
    }
    const size_t prefix = std::strlen(name) + 1;  // "NAME="
    if (length < prefix) {
        return QString();
    }
    // The data is "NAME=value" with a length and no promised terminator. For "PRIORITY" the prefix
    // is 9, so "PRIORITY=5" yields "5".
    return QString::fromUtf8(static_cast<const char*>(data) + prefix, qsizetype(length - prefix));
}

// The number is the last four hexadecimal digits of MESSAGE_ID, at most 65535: an id ending in
// "1a2b" gives "6699". A missing or unreadable id gives "0".
QString TEventLog::EventIDString() const {
    const QString id = Field("MESSAGE_ID");
    bool ok = false;
    const unsigned low = id.right(4).toUInt(&ok, 16);
    return QString::number(id.size() >= 4 && ok ? low : 0u);
}

QString TEventLog::EventTypeString() const {
    if (Field("_TRANSPORT") == QLatin1String("audit")) {
        const QString text = EventMessageText();
        return text.contains(QLatin1String("res=failed")) || text.contains(QLatin1String("success=no"))
                   ? msg::kAuditFailure
                   : msg::kAuditSuccess;
    }
    bool ok = false;
    const int priority = Field("PRIORITY").toInt(&ok);
    if (!ok || priority < 0 || priority > 7) {
        return QString();
    }
    // Lower numbers are more severe: 0 to 3 are errors, 4 a warning, 5 to 7 information.
    return priority <= 3 ? msg::kError : priority == 4 ? msg::kWarning : msg::kInformation;
}

QString TEventLog::EventSource() const {
    const QString identifier = Field("SYSLOG_IDENTIFIER");
    return identifier.isEmpty() ? Field("_COMM") : identifier;
}

QString TEventLog::EventUser() const {
    const QString uidText = Field("_UID");
    if (uidText.isEmpty()) {
        return msg::kNoUser;
    }
    bool ok = false;
    const uid_t uid = uidText.toUInt(&ok);
    if (!ok) {
        return msg::kUnresolvedUser;
    }
    passwd pw {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A return of 0 with a null result means that no such user exists, so both are checked. The
    // name points into the buffer, which must live until it is copied.
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return msg::kUnresolvedUser;
    }
    return msg::kUserPrefix + QString::fromLocal8Bit(found->pw_name);
}

}  // namespace kestrava
