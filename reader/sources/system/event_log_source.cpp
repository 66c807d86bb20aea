#include "reader/sources/system/event_log_source.h"

#include <array>
#include <memory>

#include "formats/eventlog/event_log.h"
#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/system/system_messages.h"
#include "reader/sources/system/wide_fields.h"

namespace kestrava {
namespace msg = ReaderMessages;

namespace {

enum Field { kLogName, kID, kType, kDateTime, kSource, kComputer, kUser, kCategory, kRecNo, kMessage };

const std::array<QString, 10> kFieldNames = {
    QStringLiteral("[LogName]"), QStringLiteral("[ID]"),       QStringLiteral("[Type]"),
    QStringLiteral("[DateTime]"), QStringLiteral("[Source]"),  QStringLiteral("[Computer]"),
    QStringLiteral("[User]"),     QStringLiteral("[Category]"), QStringLiteral("[RecNo]"),
    QStringLiteral("[Message]"),
};

}  // namespace

void RegisterEventLogRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::EventLog,
                      [] { return std::make_unique<TEventLogRowReader>(); });
}

void ReadEventLog(TDataReader& reader) {
    DefineWideFields(reader, kFieldNames);
    const TReaderConnection& c = reader.Connection();
    TEventLog log;
    log.SetLog(c.DataBase);
    log.SetServer(c.Server);
    log.Open();

    const std::int64_t count = log.GetEventCount();
    reader.ResetCounters();
    reader.FStatusInfo.Source = c.Server + QStringLiteral(":") + c.DataBase;
    reader.FStatusInfo.Max = count;
    reader.LogRecordCount(count);
    reader.WriteToLog(msg::kInformation, SystemMessages::SourceEventLog(reader.FStatusInfo.Source));

    TTrValues& row = reader.Row();
    row[kLogName].StrValue = c.DataBase;
    reader.SetFirstRecordInFile();
    for (bool more = log.ReadNewest(); more; more = log.ReadOlder()) {
        row[kID].StrValue = log.EventIDString();
        row[kType].StrValue = log.EventTypeString();
        const QDateTime t = log.EventTime();
        row[kDateTime].StrValue =
            t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString();
        row[kSource].StrValue = log.EventSource();
        row[kComputer].StrValue = log.EventComputer();
        row[kUser].StrValue = log.EventUser();
        row[kCategory].StrValue = log.EventCategory();
        row[kRecNo].StrValue = QString::number(log.EventRecordNumber());
        row[kMessage].StrValue = log.EventMessageText();
        for (TTrValue& v : row) {
            v.ValueIsNull = false;
        }
        ++reader.FStatusInfo.Position;
        reader.ProcessRecord();
        if (reader.Cancel()) {
            break;
        }
        if (!c.ReadAllData && reader.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader.LogRecordLimit(c.NoOfRecordsToRead);
            break;
        }
    }
}

}  // namespace kestrava
