/*
 * Presents the systemd journal as an event log. Open applies the matches for the log name and
 * source, counts the matching entries and starts the change watch; Close undoes all of it. The
 * read calls move the journal's single position, and the field getters answer for the entry it
 * stands on, so a read must come before them. Journal errors while opening, watching or reading
 * are thrown as EventLogError, while getters fall back to empty or default values.
 */
#include "services/eventlog/event_log.h"

#include <pwd.h>
#include <systemd/sd-journal.h>

#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "services/eventlog/eventlog_messages.h"

namespace kestrava {
namespace evmsg = EventLogMessages;

namespace {

QString ErrorText(int r) {
    return QString::fromLocal8Bit(std::strerror(-r));
}

// Where the current entry stands: its cursor's "s" part, the sequence, and
// "i" part, its number in it (hexadecimal).
struct Position {
    QString sequence;
    std::uint64_t number = 0;
};

// On failure the result keeps an empty sequence and number 0. A cursor starting "s=ab;i=1f" gives
// sequence ab and number 31; its other parts are skipped.
Position CurrentPosition(sd_journal* j) {
    Position position;
    char* cursor = nullptr;
    if (sd_journal_get_cursor(j, &cursor) < 0) {
        return position;
    }
    const QString text = QString::fromLatin1(cursor);
    std::free(cursor);
    for (const QString& part : text.split(u';')) {
        if (part.startsWith(QLatin1String("s="))) {
            position.sequence = part.mid(2);
        } else if (part.startsWith(QLatin1String("i="))) {
            position.number = part.mid(2).toULongLong(nullptr, 16);
        }
    }
    return position;
}

}  // namespace

TEventLog::TEventLog() = default;

TEventLog::~TEventLog() {
    Close();
}

// Matches are added only in Open, so an open log must be reopened for the new name to take effect.
// If that Open throws, the log stays closed and keeps the new name.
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

void TEventLog::SetSource(const QString& source) {
    const bool wasOpen = IsOpen();
    Close();
    FSource = source;
    if (wasOpen) {
        Open();
    }
}

void TEventLog::SetOnChangeEventLog(TEventLogNotify handler) {
    FOnChange = std::move(handler);
    Watch();
}

void TEventLog::Watch() {
    if (!FJournal || !FOnChange) {
        if (FWatch) {
            FWatch->setEnabled(false);
            // release() gives up ownership first, so that only the event loop deletes the
            // notifier.
            FWatch.release()->deleteLater();
        }
        return;
    }
    if (FWatch) {
        return;
    }
    const int fd = sd_journal_get_fd(FJournal);
    if (fd < 0) {
        throw EventLogError(evmsg::CannotRead(ErrorText(fd)));
    }
    FWatch = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(FWatch.get(), &QSocketNotifier::activated, [this] {
        // sd_journal_process must follow each wake-up to take in the pending change. Other
        // results, errors included, do not reach the handler. FCount and FNewest keep their values
        // from Open.
        const int change = sd_journal_process(FJournal);
        if ((change == SD_JOURNAL_APPEND || change == SD_JOURNAL_INVALIDATE) && FOnChange) {
            FOnChange(*this);
        }
    });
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
        throw EventLogError(evmsg::CannotOpen(
            FServer.isEmpty() ? evmsg::kLocalJournal : evmsg::JournalFolder(FServer),
            ErrorText(r)));
    }
    // Stored before the steps that may throw, so that Close in the catch block can free it.
    FJournal = j;
    try {
        AddMatches();
        Count();
        Watch();
    } catch (...) {
        Close();
        throw;
    }
}

void TEventLog::Close() {
    if (FWatch) {
        // Close may run inside the notifier's own signal, from the handler.
        FWatch->setEnabled(false);
        FWatch.release()->deleteLater();
    }
    if (FJournal) {
        sd_journal_close(FJournal);
        FJournal = nullptr;
    }
    // Count adds to FCount and takes 0 as the sign of the first entry, so a reopened log must
    // start from zero.
    FCount = 0;
    FOldest = 0;
    FNewest = 0;
    FRecordNumber = 0;
    FSequenceId.clear();
    FTime = QDateTime();
}

// In the journal, matches on one field are alternatives, matches on different fields must all
// hold, and a disjunction starts a new alternative group.
void TEventLog::AddMatches() {
    const auto add = [this](const QString& term) {
        const QByteArray bytes = term.toUtf8();
        const int r = sd_journal_add_match(FJournal, bytes.constData(), size_t(bytes.size()));
        if (r < 0) {
            throw EventLogError(evmsg::BadMatch(term, ErrorText(r)));
        }
    };
    const auto either = [this] { sd_journal_add_disjunction(FJournal); };
    const QString log = FLog.trimmed();
    if (log.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) {
        // Every entry.
    } else if (log.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0) {
        for (const char* t : {"_TRANSPORT=journal", "_TRANSPORT=syslog", "_TRANSPORT=stdout"}) {
            add(QString::fromLatin1(t));
        }
    } else if (log.compare(QLatin1String("Security"), Qt::CaseInsensitive) == 0) {
        add(QStringLiteral("SYSLOG_FACILITY=4"));
        add(QStringLiteral("SYSLOG_FACILITY=10"));
        either();
        add(QStringLiteral("_TRANSPORT=audit"));
    } else {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // Any other name is a list of matches: "_UID=0 PRIORITY=3 + _COMM=cron" means user 0 with
        // priority 3, or the command cron. A blank name adds nothing and so selects every entry.
        for (const QString& term : log.split(blanks, Qt::SkipEmptyParts)) {
            if (term == QLatin1String("+")) {
                either();
            } else {
                add(term);
            }
        }
    }
    if (!FSource.isEmpty()) {
        // The log's matches AND (either name field equals the source).
        sd_journal_add_conjunction(FJournal);
        add(QStringLiteral("SYSLOG_IDENTIFIER=") + FSource);
        either();
        add(QStringLiteral("_COMM=") + FSource);
    }
}

// Walks every matching entry, so its cost grows with the log. Numbers may have gaps: entries 10,
// 15 and 22 give FCount 3, FOldest 10 and FNewest 22. FSequenceId ends as the newest entry's
// sequence, where ReadEvent seeks.
void TEventLog::Count() {
    int r = sd_journal_seek_head(FJournal);
    while (r >= 0 && (r = sd_journal_next(FJournal)) > 0) {
        const Position p = CurrentPosition(FJournal);
        if (FCount == 0) {
            FOldest = p.number;
        }
        FNewest = p.number;
        FSequenceId = p.sequence;
        ++FCount;
    }
    if (r < 0) {
        throw EventLogError(evmsg::CannotRead(ErrorText(r)));
    }
}

// The tail is behind the last entry, so one step back lands on the newest. False means that
// nothing matches.
bool TEventLog::ReadNewest() {
    const int r = sd_journal_seek_tail(FJournal);
    if (r < 0) {
        throw EventLogError(evmsg::CannotRead(ErrorText(r)));
    }
    return Current(-1);
}

bool TEventLog::ReadOlder() {
    return Current(-1);
}

void TEventLog::ReadEvent(std::uint64_t n) {
    // A cursor of sequence and number alone is enough to seek by; the entry
    // found there must be n itself, not the next one the log holds.
    const QByteArray cursor = QStringLiteral("s=%1;i=%2").arg(FSequenceId).arg(n, 0, 16).toLatin1();
    // The empty test comes first, so a closed or empty log is never sought in. Seeking only sets a
    // place; Current(1) moves onto the entry. FRecordNumber differs from n when that entry is gone
    // or excluded by the matches.
    if (FSequenceId.isEmpty() || sd_journal_seek_cursor(FJournal, cursor.constData()) < 0 ||
        !Current(1) || FRecordNumber != n) {
        throw EventLogError(evmsg::NoRecord(n));
    }
}

// Only the sign of step counts: one entry back when negative, otherwise one forward. When there is
// no further entry it returns false, and FRecordNumber and FTime keep their previous values.
bool TEventLog::Current(int step) {
    const int r = step < 0 ? sd_journal_previous(FJournal) : sd_journal_next(FJournal);
    if (r < 0) {
        throw EventLogError(evmsg::CannotRead(ErrorText(r)));
    }
    if (r == 0) {
        return false;
    }
    FRecordNumber = CurrentPosition(FJournal).number;
    std::uint64_t usec = 0;
    FTime = sd_journal_get_realtime_usec(FJournal, &usec) >= 0
                ? QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000), Qt::LocalTime)
                : QDateTime();
    return true;
}

// The journal hands out "NAME=value" without a terminating NUL, so the length decides: "_UID=1000"
// has 9 bytes, the prefix 5, leaving "1000". A closed journal and an absent field both give a null
// string.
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
    return QString::fromUtf8(static_cast<const char*>(data) + prefix, qsizetype(length - prefix));
}

// Takes the last 8 hex digits of the 128-bit ID. A shorter or non-hex text gives 0, the same as no
// ID.
std::uint32_t TEventLog::EventID() const {
    const QString id = Field("MESSAGE_ID");
    bool ok = false;
    const std::uint32_t low = id.right(8).toUInt(&ok, 16);
    return id.size() >= 8 && ok ? low : 0u;
}

QString TEventLog::EventIDString() const {
    // The low 16 bits in decimal: 0x12345678 gives 0x5678, so "22136".
    return QString::number(EventID() & 0xFFFFu);
}

QString TEventLog::Customer() const {
    return QStringLiteral("%1").arg(EventID(), 32, 2, QLatin1Char('0'));
}

// Prefers the catalogue text and then notes the message ID in FMessageHandler, which stays empty
// when the plain message is returned instead.
QString TEventLog::EventMessageText() const {
    FMessageHandler.clear();
    char* text = nullptr;
    if (FJournal && sd_journal_get_catalog(FJournal, &text) >= 0 && text) {
        const QString catalogue = QString::fromUtf8(text);
        std::free(text);
        FMessageHandler = Field("MESSAGE_ID");
        return catalogue;
    }
    return Message();
}

namespace {

// A journal field that is not text: not UTF-8, or with control characters
// other than tab and line breaks.
bool IsBinary(QByteArrayView field) {
    for (const char c : field) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
        // character without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
            return true;
        }
    }
    return !QUtf8StringView(field).isValidUtf8();
}

}  // namespace

// Packs binary fields as name, newline, 8-byte little-endian size, value, newline. A size of 300
// is written as 2C 01 and six zero bytes.
QByteArray TEventLog::GetEventData() const {
    QList<QByteArray> fields;
    if (!FJournal) {
        return QByteArray();
    }
    const void* data = nullptr;
    size_t length = 0;
    // Enumeration state belongs to the journal handle and EventStrings uses it too, so each pass
    // must restart it.
    sd_journal_restart_data(FJournal);
    while (sd_journal_enumerate_data(FJournal, &data, &length) > 0) {
        const QByteArrayView field(static_cast<const char*>(data), qsizetype(length));
        const qsizetype equals = field.indexOf('=');
        if (equals > 0 && IsBinary(field.sliced(equals + 1))) {
            fields << field.toByteArray();
        }
    }
    std::sort(fields.begin(), fields.end());
    QByteArray out;
    for (const QByteArray& field : fields) {
        const qsizetype equals = field.indexOf('=');
        const QByteArrayView value = QByteArrayView(field).sliced(equals + 1);
        out += field.left(equals) + '\n';
        std::uint64_t size = std::uint64_t(value.size());
        for (int i = 0; i < 8; ++i, size >>= 8) {
            out += char(size & 0xFF);
        }
        out += value.toByteArray() + '\n';
    }
    return out;
}

// A message with neither marker counts as success.
bool TEventLog::IsAuditFailure() const {
    const QString text = Message();
    return text.contains(QLatin1String("res=failed")) || text.contains(QLatin1String("success=no"));
}

namespace {

// PRIORITY as a syslog level; -1 without a valid one.
int Priority(const QString& field) {
    bool ok = false;
    const int priority = field.toInt(&ok);
    return ok && priority >= 0 && priority <= 7 ? priority : -1;
}

}  // namespace

std::uint16_t TEventLog::EventType() const {
    const QString type = EventTypeString();
    return type == evmsg::kError            ? 1
           : type == evmsg::kWarning        ? 2
           : type == evmsg::kInformation    ? 4
           : type == evmsg::kAuditSuccess   ? 8
           : type == evmsg::kAuditFailure   ? 16
                                            : 0;
}

QString TEventLog::EventTypeString() const {
    // The audit test comes before PRIORITY here but after it in EventSeverity. A failed audit
    // entry with PRIORITY=6 is thus an audit failure by type and informational by severity.
    if (Field("_TRANSPORT") == QLatin1String("audit")) {
        return IsAuditFailure() ? evmsg::kAuditFailure : evmsg::kAuditSuccess;
    }
    const int priority = Priority(Field("PRIORITY"));
    if (priority < 0) {
        return QString();
    }
    return priority <= 3 ? evmsg::kError : priority == 4 ? evmsg::kWarning : evmsg::kInformation;
}

QString TEventLog::EventSeverity() const {
    const int priority = Priority(Field("PRIORITY"));
    if (priority >= 0) {
        return priority <= 3   ? evmsg::kError
               : priority == 4 ? evmsg::kWarning
                               : evmsg::kInformational;
    }
    if (Field("_TRANSPORT") == QLatin1String("audit")) {
        return IsAuditFailure() ? evmsg::kError : evmsg::kSuccess;
    }
    return QString();
}

std::optional<std::uint32_t> TEventLog::EventSID() const {
    bool ok = false;
    const std::uint32_t uid = Field("_UID").toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(uid) : std::nullopt;
}

QStringList TEventLog::EventStrings() const {
    QStringList fields;
    if (!FJournal) {
        return fields;
    }
    const void* data = nullptr;
    size_t length = 0;
    sd_journal_restart_data(FJournal);
    while (sd_journal_enumerate_data(FJournal, &data, &length) > 0) {
        const QByteArrayView bytes(static_cast<const char*>(data), qsizetype(length));
        const qsizetype equals = bytes.indexOf('=');
        if (equals > 0 && IsBinary(bytes.sliced(equals + 1))) {
            continue;  // binary data, not an insertion string
        }
        const QString field = QString::fromUtf8(bytes);
        if (!field.startsWith(QLatin1String("MESSAGE="))) {
            fields << field;
        }
    }
    std::sort(fields.begin(), fields.end());
    // The message is string 0 and the sorted fields follow, which is why the loop leaves MESSAGE
    // out. An open log thus gives at least one string, a closed one none.
    fields.prepend(Message());
    return fields;
}

int TEventLog::EventStringCount() const {
    return int(EventStrings().size());
}

// An index out of range, negative ones included, gives an empty string.
QString TEventLog::GetEventString(int index) const {
    return EventStrings().value(index);
}

QString TEventLog::EventSource() const {
    const QString identifier = Field("SYSLOG_IDENTIFIER");
    return identifier.isEmpty() ? Field("_COMM") : identifier;
}

QString TEventLog::EventUser() const {
    const QString uidText = Field("_UID");
    if (uidText.isEmpty()) {
        return evmsg::kNoUser;
    }
    bool ok = false;
    const uid_t uid = uidText.toUInt(&ok);
    if (!ok) {
        return evmsg::kUnresolvedUser;
    }
    passwd pw{};
    passwd* found = nullptr;
    // found->pw_name points into this buffer, so it must live until the name is copied. A failed
    // lookup, a buffer that is too small and an unknown uid all give the unresolved text.
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return evmsg::kUnresolvedUser;
    }
    return evmsg::kUserPrefix + QString::fromLocal8Bit(found->pw_name);
}

}  // namespace kestrava
