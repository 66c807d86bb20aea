// TJobFigures: what an import job has counted, as the driver keeps it and
// the wizard shows it.
//
// Threading: a plain value.
#pragma once

#include <cstdint>

namespace kestrava {

// Records read from the source, and rows inserted, updated, deleted,
// rejected and filtered out. A row the job ended in before it reached one of
// these (a stop, a log that could not be written) does not count as read.
struct TJobFigures {
    std::int64_t Read = 0;
    std::int64_t Inserted = 0;
    std::int64_t Updated = 0;
    std::int64_t Deleted = 0;
    std::int64_t Rejected = 0;
    std::int64_t Filtered = 0;
    // Loaded, then undone by the rollback that ended the job.
    std::int64_t RolledBack = 0;
    // Kept out of the table by a lost connection; committed without an
    // answer, so in the table or not.
    std::int64_t NotLoaded = 0;
    std::int64_t UnknownOutcome = 0;
};

}  // namespace kestrava
