// TTrO is the base of row processors: objects that receive rows, may pass
// them on to a chain of further processors, share one abort flag and write
// log entries through one event. The data reader derives from it.
//
// The chain (Outputs with IParamerIds) is set by the owner; a processor does
// not own the processors it forwards to, and they must outlive its use of
// them.
//
// Thread safety: a processor is used by one thread at a time, except
// AbortExecution, which any thread may set or test.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/events.h"
#include "core/log_message.h"
#include "core/rows.h"

namespace kestrava {

class TTrO {
  public:
    // MapObject is none; every other member starts zero, empty or false.
    TTrO();
    virtual ~TTrO();

    TTrO(const TTrO&) = delete;
    TTrO& operator=(const TTrO&) = delete;

    // Hands Value to every output in order; output i gets PID :=
    // IParamerIds[i] just before its SetData. Throws std::out_of_range before
    // any output is called when IParamerIds is shorter than Outputs, and
    // std::invalid_argument when an output is null. An exception of an output
    // stops the loop and passes to the caller.
    virtual void SetData(const TTrValues& Value);
    // The same steps as SetData, never overridden.
    void SetInputs(const TTrValues& Value);
    // Clears Rejected, Discarded and AbortExecution; true.
    virtual bool Prepare();
    // Calls Finish of every output, in order; std::invalid_argument before any
    // call when an output is null.
    virtual void Finish();
    // Does nothing here.
    virtual void UpdateMapObject();

    const TSetOutPuts& onSetOutPuts() const { return FSetOutPuts; }
    void SetonSetOutPuts(TSetOutPuts value);
    bool WriteToRejected() const { return FWriteToRejected; }
    const TWriteToLog& onWriteToLog() const { return FWriteToLog; }
    void SetonWriteToLog(TWriteToLog value);
    TTrValues& OutputData() { return FOutputData; }
    const TTrValues& OutputData() const { return FOutputData; }

    TSetData FSetData;  // row event of the processor
    std::int32_t ObjectID = 0;
    bool Rejected = false;                    // the current row was rejected
    bool Discarded = false;                   // the current row was discarded
    std::atomic<bool> AbortExecution{false};  // the processing is to stop
    TTrValues FOutputData;
    std::vector<TTrO*> Outputs;  // the following processors, in order
    std::vector<std::int32_t> OParamerIds;
    std::vector<std::int32_t> IParamerIds;  // entry i belongs to output i
    // Parameter id given to this processor by the one before it.
    std::int32_t PID = 0;
    void* MapObject = nullptr;  // object the processor maps to
    TLogMessage GLM;            // reusable log entry

  protected:
    // Calls onWriteToLog with LogMessage when it is set.
    void InternalWriteToLog(const TLogMessage& LogMessage);
    // Sets GLM's Status and MessageText and writes GLM; its other fields keep
    // what they hold, even when no log event is set.
    void InternalSimpleWriteToLog(const QString& Status, const QString& LogMessage);

    TWriteToLog FWriteToLog;
    bool FWriteToRejected = false;
    TSetOutPuts FSetOutPuts;

  private:
    void CheckOutputsSet() const;
    void ForwardToOutputs(const TTrValues& Value);
};

}  // namespace kestrava
