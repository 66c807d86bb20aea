// One log entry. Status holds "Information", "Warning" or "Error" and
// MessageText the message; the log file keeps only those two, the other
// fields serve callers that inspect the entry (validation fills FieldNo,
// FieldName and DataType).
//
// A plain value. Thread safety: as any value type.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava {

struct TLogMessage {
    QString Status;
    QString ObjectName;
    QString ObjectType;
    QString FunctionName;
    QString FunctionType;
    std::int32_t FieldNo = 0;
    QString FieldName;
    QString DataType;
    QString ValueBefore;
    QString ValueAfter;
    QString ExecutionResultType;
    QString ActionTaken;
    QString MessageText;

    friend bool operator==(const TLogMessage&, const TLogMessage&) = default;
};

}  // namespace kestrava
