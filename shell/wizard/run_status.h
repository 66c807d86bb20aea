// The Progress page's text of an import run: the status lines, with the
// counts as the job itself keeps them (the reader's figures lag behind the
// rows the job has judged), and the closing words that say what the run
// came to.
//
// Threading: plain functions over values.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/status_info.h"
#include "engine/driver/job_figures.h"

namespace kestrava::wizard {

// `n` with thousands separators, as the page and the log show counts.
QString CountText(std::int64_t n);

// The status lines of an import. `stopped`: the user asked to stop, so no
// time is left to count down.
QStringList ImportProgressLines(const TStatusInfo& status, const TJobFigures& counts, bool stopped);

enum class TRunEnd { kCompleted, kStopped, kFailed };

// The closing lines: what happened, in words (for a failed run they follow
// the error). `firstError` is the job's first Error line (empty when it had
// none), `error` what the job failed with.
QStringList RunEndLines(TRunEnd end, const TJobFigures& counts, const QString& error,
                        const QString& firstError);

}  // namespace kestrava::wizard
