// TCommitOutcome: what a commit of the rows a reader handed on did, as the
// job driver tells a listener source (TDataReader::onCommitRows).
#pragma once

#include <cstdint>
#include <vector>

namespace kestrava {

struct TCommitOutcome {
    // False: the rows were rolled back.
    bool kept = false;
    // Rows the target refused only now, at the commit (rows it took ahead of
    // their outcome), by the reader's CurRecNo when each was handed on. They
    // are not in the table, kept or not.
    std::vector<std::int64_t> refused;
};

}  // namespace kestrava
