// The event-log source of the data reader: one row per entry of the log
// Connection().DataBase of the journal of Connection().Server (empty: this
// machine's; otherwise a folder of journal files), newest first, with the
// ten fields "[LogName]", "[ID]", "[Type]", "[DateTime]", "[Source]",
// "[Computer]", "[User]", "[Category]", "[RecNo]" and "[Message]" as
// TEventLog (services/eventlog) gives them. A journal that cannot be opened
// or read ends the read with EventLogError.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include "reader/sources/row_reader.h"

namespace kestrava {

// Registers the row reader under TRowReaderId::EventLog.
void RegisterEventLogRowReader(TRowReaderRegistry& registry);

// Lays out the row of a log's entries.
void DefineEventLogFields(TDataReader& reader);
// The whole read of the log.
void ReadEventLog(TDataReader& reader);

class TEventLogRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadEventLog(reader); }
};

}  // namespace kestrava
