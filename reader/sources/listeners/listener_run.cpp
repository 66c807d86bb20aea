/*
 * Lays out the listener's row, then holds the reader's thread in a loop that reads no messages
 * itself but watches the abort flag and the record count between waits.
 */
#include "reader/sources/listeners/listener_run.h"

#include "reader/data_reader.h"

namespace kestrava::listeners {

void DefineListenerFields(TDataReader& reader, std::initializer_list<const char*> names) {
    reader.SetFieldCount(static_cast<std::int32_t>(names.size()));
    std::int32_t n = 0;
    for (const char* name : names) {
        // DefineField counts from 1, FieldDescs and Row() from 0: the first name is field 1 in
        // slot 0.
        ++n;
        reader.DefineField(n, QString::fromLatin1(name), QStringLiteral("STRING"));
        reader.FieldDescs[n - 1].Length = 100;
        reader.Row()[n - 1].StrValue.clear();
    }
    reader.BindSourceFields();
}

void RunPollingLoop(TDataReader& reader, const std::function<void()>& wait,
                    const std::function<void()>& progress, std::recursive_mutex* logLock) {
    const TReaderConnection& c = reader.Connection();
    for (;;) {
        wait();
        if (reader.AbortExecution) {
            break;
        }
        if (reader.onProgress) {
            progress();
        }
        // The progress handler may have set the flag; without this second look, another wait or
        // the limit line would follow.
        if (reader.AbortExecution) {
            break;
        }
        if (c.ReadAllTables) {
            continue;
        }
        // Tested once per pass, so the count may jump past the limit: 8, then 12 with a limit of
        // 10, still ends the loop.
        if (reader.CurRecNo() >= static_cast<std::int64_t>(c.NoOfTablesToRead)) {
            // Declared outside the if so that it lasts through the log call; without a mutex it
            // stays empty.
            std::unique_lock<std::recursive_mutex> lock;
            if (logLock != nullptr) {
                lock = std::unique_lock(*logLock);
            }
            reader.LogRecordLimit(c.NoOfTablesToRead);
            break;
        }
    }
}

}  // namespace kestrava::listeners
