// The callbacks through which the reader, the import driver, the target
// modules and the user interface talk. Each is a plain callable; an empty one
// is never called, so every caller tests it first.
//
// A callback runs on the thread of the caller (the thread of the read or the
// import); receivers that touch the user interface must be on its thread.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/field_defs.h"
#include "core/log_message.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "core/status_info.h"
#include "core/writer_connection.h"

namespace kestrava {

// Hands a processed record and its rejected flag to the next stage.
using TSetOutPuts = std::function<void(const TTrValues& Outputs, bool Rejected)>;
// Saves a script.
using TSaveToDbEvent = std::function<void(const QStringList& Script)>;
// Log sink of the reader, the target modules and the import driver.
using TWriteToLog = std::function<void(const TLogMessage& LogMessage)>;
// Hands one output line to the host (Application target).
using TWriteData = std::function<void(const QString& Data)>;
// Rejects the current record.
using TRejectRecord = std::function<void()>;
// Tells that the source changed (next file or table).
using TOnChangeProperties = std::function<void()>;
// Reads a host or package variable.
using TOnGetVariable = std::function<QString(const QString& VariableName)>;
// Sets a host or package variable.
using TOnSetVariable =
    std::function<void(const QString& VariableName, const QString& VariableValue)>;
// Replaces variables in a text.
using TOnReplaceVariables = std::function<QString(const QString& Value)>;
// Writes the current row.
using TWriteDataRow = std::function<void()>;
// One load step of a target module; false stops.
using TLoadData = std::function<bool()>;
// Delivers one source record.
using TSetData = std::function<void(const TTrValues& Value)>;
// Saves into a stream.
using TSaveToStreamEvent = std::function<void(QIODevice& Stream)>;
// Lets the host adjust the source settings.
using TGetRConnection = std::function<void(TReaderConnection& Connection)>;
// Delivers one source record (the reader's data and no-data events).
using TSetDataEvent = std::function<void(const TTrValues& Value)>;
// Delivers one record; the receiver sets Abort to ask the sender to stop.
using TSetDataAEvent = std::function<void(const TTrValues& Value, bool& Abort)>;
// Lets the host adjust the target settings.
using TGetWConnection = std::function<void(TWriterConnection& Connection)>;
// One validation or assignment step of a target field; false: the step failed.
using TValidateField = std::function<bool(TZUBFieldDef& F)>;
using TValidateFields = std::vector<TValidateField>;
// Progress report; the receiver sets StopLoad to ask the run to stop.
using TProgresEvent = std::function<void(TStatusInfo& Value, bool& StopLoad)>;
// Shows one mapped record in the preview; setting StopLoad ends the preview
// after this record.
using TPreviewEvent = std::function<void(const TZUBFieldDefs& Data, bool& StopLoad, bool Rejected,
                                         std::int64_t RecNo, std::int32_t Step)>;

}  // namespace kestrava
