/*
 * Passes rows and finish calls along a chain of outputs, and log entries to an optional event.
 * SetData and SetInputs share one private forwarding step, so a derived class that overrides
 * SetData can still forward a row through SetInputs. Outputs and IParamerIds are public and may
 * change between rows, so they are checked again on every call.
 */
#include "core/row_processor.h"

#include <stdexcept>
#include <string>

namespace kestrava {

TTrO::TTrO() = default;
TTrO::~TTrO() = default;

void TTrO::SetData(const TTrValues& Value) {
    ForwardToOutputs(Value);
}

void TTrO::SetInputs(const TTrValues& Value) {
    ForwardToOutputs(Value);
}

bool TTrO::Prepare() {
    // Resets this processor alone; unlike Finish, the call is not passed on to Outputs.
    Rejected = false;
    Discarded = false;
    AbortExecution = false;
    return true;
}

void TTrO::Finish() {
    CheckOutputsSet();
    for (TTrO* output : Outputs) {
        output->Finish();
    }
}

void TTrO::UpdateMapObject() {}

void TTrO::SetonSetOutPuts(TSetOutPuts value) {
    FSetOutPuts = std::move(value);
}

void TTrO::SetonWriteToLog(TWriteToLog value) {
    FWriteToLog = std::move(value);
}

void TTrO::InternalWriteToLog(const TLogMessage& LogMessage) {
    if (FWriteToLog) {
        FWriteToLog(LogMessage);
    }
}

void TTrO::InternalSimpleWriteToLog(const QString& Status, const QString& LogMessage) {
    GLM.Status = Status;
    GLM.MessageText = LogMessage;
    InternalWriteToLog(GLM);
}

void TTrO::CheckOutputsSet() const {
    for (std::size_t i = 0; i < Outputs.size(); ++i) {
        if (Outputs[i] == nullptr) {
            throw std::invalid_argument("row processor output " + std::to_string(i) +
                                        " is not set");
        }
    }
}

void TTrO::ForwardToOutputs(const TTrValues& Value) {
    // Check the whole chain first so a short id list never forwards half a row.
    if (IParamerIds.size() < Outputs.size()) {
        throw std::out_of_range("row processor has " + std::to_string(Outputs.size()) +
                                " outputs but only " + std::to_string(IParamerIds.size()) +
                                " input parameter ids");
    }
    CheckOutputsSet();
    for (std::size_t i = 0; i < Outputs.size(); ++i) {
        // Set before the call because the output may read PID while it handles the row. With ids 7
        // and 9, output 0 sees 7 and output 1 sees 9; surplus ids are ignored.
        Outputs[i]->PID = IParamerIds[i];
        Outputs[i]->SetData(Value);
    }
}

}  // namespace kestrava
