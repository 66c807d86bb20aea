// The progress snapshot that the reader fills and the progress event hands to
// the user interface. Everything but CurrentObject, Max and Position is text
// ready for display.
//
// A plain value. Thread safety: as any value type.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava {

struct TStatusInfo {
    bool CurrentObject = false;  // set when the reader starts a run
    QString Source;
    QString Target;
    QString Started;  // in the short date and long time of the format settings
    QString OperationType;
    QString TimeL;  // estimated time left
    QString Time;   // elapsed time
    QString RecSec;
    QString Records;
    QString Inserted;
    QString Updated;
    QString Deleted;
    QString Rejected;
    QString Filtered;
    QString Errors;
    std::int64_t Max = 0;       // upper end of the progress range
    std::int64_t Position = 0;  // current position in that range

    friend bool operator==(const TStatusInfo&, const TStatusInfo&) = default;
};

}  // namespace kestrava
