/*
 * Reads one event log into the data reader, a row per entry from the newest to the oldest.
 * DefineEventLogFields lays out the columns; ReadEventLog calls it first, then opens the log, sets
 * the counters and status, and for each entry fills one array, hands it to TFixedFields::Put and
 * calls ProcessRecord. Cancel and the record limit are looked at after each record, so the entry
 * in hand is always delivered.
 */
#include "reader/sources/system/event_log_source.h"

#include <array>
#include <memory>

#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/fixed_fields.h"
#include "reader/sources/system/system_messages.h"
#include "services/eventlog/event_log.h"

namespace kestrava {
namespace msg = ReaderMessages;

namespace {

// Indexes both kEventLogFieldNames and the values array, so the order here has to match the names:
// kRecNo is 8, and the name at 8 is "[RecNo]".
enum EventLogField {
    kLogName,
    kID,
    kType,
    kDateTime,
    kSource,
    kComputer,
    kUserName,
    kCategory,
    kRecNo,
    kMessage
};

const std::array<QString, 10> kEventLogFieldNames = {
    QStringLiteral("[LogName]"),  QStringLiteral("[ID]"),       QStringLiteral("[Type]"),
    QStringLiteral("[DateTime]"), QStringLiteral("[Source]"),   QStringLiteral("[Computer]"),
    QStringLiteral("[User]"),     QStringLiteral("[Category]"), QStringLiteral("[RecNo]"),
    QStringLiteral("[Message]"),
};

}  // namespace

void RegisterEventLogRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::EventLog,
                      [] { return std::make_unique<TEventLogRowReader>(); });
}

void DefineEventLogFields(TDataReader& reader) {
    TFixedFields().Define(reader, kEventLogFieldNames, QStringLiteral("WIDESTRING"), 20);
}

void ReadEventLog(TDataReader& reader) {
    DefineEventLogFields(reader);
    TFixedFields fields;
    const TReaderConnection& c = reader.Connection();
    TEventLog log;
    log.SetLog(c.DataBase);
    log.SetServer(c.Server);
    log.Open();

    const std::int64_t count = log.GetEventCount();
    reader.ResetCounters();
    reader.SetStatusSource(c.Server + QStringLiteral(":") + c.DataBase);
    reader.SetProgressMax(count);
    reader.LogRecordCount(count);
    reader.WriteToLog(msg::kInformation, SystemMessages::SourceEventLog(reader.StatusInfo().Source));

    std::array<QString, kEventLogFieldNames.size()> values;
    // The same for each row, so it is set once; the loop overwrites the other nine values, and
    // nothing of the previous entry stays behind.
    values[kLogName] = c.DataBase;
    reader.SetFirstRecordInFile();
    for (bool more = log.ReadNewest(); more; more = log.ReadOlder()) {
        values[kID] = log.EventIDString();
        values[kType] = log.EventTypeString();
        const QDateTime t = log.EventTime();
        // An entry without a valid time gets an empty text.
        values[kDateTime] =
            t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString();
        values[kSource] = log.EventSource();
        values[kComputer] = log.EventComputer();
        values[kUserName] = log.EventUser();
        values[kCategory] = log.EventCategory();
        values[kRecNo] = QString::number(log.EventRecordNumber());
        values[kMessage] = log.EventMessageText();
        fields.Put(reader, values);
        reader.SetPosition(reader.StatusInfo().Position + 1);
        reader.ProcessRecord();
        if (reader.Cancel()) {
            break;
        }
        // The limit is cast to the signed 64-bit type of CurRecNo() so that both sides compare
        // alike.
        if (!c.ReadAllData && reader.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader.LogRecordLimit(c.NoOfRecordsToRead);
            break;
        }
    }
}

}  // namespace kestrava
