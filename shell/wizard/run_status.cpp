/*
 * Turns the state of an import run into plain text lines: a snapshot while it runs, and the
 * closing words once it has ended. Both builders send the job's counts through CountText and
 * return separate lines, leaving the joining to the caller. Nothing is kept between calls, so the
 * caller passes the whole state each time.
 */
#include "shell/wizard/run_status.h"

#include "platform/rtl/number_text.h"
#include "shell/wizard/wizard_messages.h"

namespace kestrava::wizard {

QString CountText(std::int64_t n) {
    // The count passes through a double, which holds whole numbers exactly up to 2^53.
    return rtl::FormatFloat(QStringLiteral("#,##0"), static_cast<double>(n));
}

QStringList ImportProgressLines(const TStatusInfo& s, const TJobFigures& c, bool stopped) {
    return {QStringLiteral("Source:   ") + s.Source,
            QStringLiteral("Target:   ") + s.Target,
            s.OperationType,
            QStringLiteral("Started:  ") + s.Started,
            QStringLiteral("Time:     ") + s.Time,
            QStringLiteral("Time Left: ") + (stopped ? QString() : s.TimeL),
            QStringLiteral("Rec/Sec:  ") + s.RecSec,
            QStringLiteral("Records:  ") + CountText(c.Read),
            QStringLiteral("Inserted:  ") + CountText(c.Inserted),
            QStringLiteral("Deleted:  ") + CountText(c.Deleted),
            QStringLiteral("Updated:  ") + CountText(c.Updated),
            QStringLiteral("Rejected:  ") + CountText(c.Rejected),
            QStringLiteral("Filtered:  ") + CountText(c.Filtered),
            QStringLiteral("Errors:   ") + s.Errors};
}

QStringList RunEndLines(TRunEnd end, const TJobFigures& c, const QString& error,
                        const QString& firstError) {
    namespace msg = messages;
    // The list is never empty, because the hint about the log file closes it for each kind of end.
    // A completed run with no rejected rows, no rollback and no first error gives two lines: the
    // completion message and that hint.
    QStringList lines;
    switch (end) {
        case TRunEnd::kCompleted:
            lines << QString::fromLatin1(msg::kExecutionCompleted);
            if (c.Rejected > 0)
                lines << msg::RowsRejected(CountText(c.Rejected), CountText(c.Read));
            break;
        case TRunEnd::kStopped:
            lines << msg::StoppedByUser(CountText(c.Read));
            break;
        case TRunEnd::kFailed:
            // The error itself stands above these lines.
            if (c.Rejected > 0)
                lines << msg::RowsRejected(CountText(c.Rejected), CountText(c.Read));
            break;
    }
    if (c.RolledBack > 0)
        lines << msg::RowsRolledBack(CountText(c.RolledBack));
    // A first error that the error itself already says is not said twice.
    if (end != TRunEnd::kStopped && !firstError.isEmpty() && !error.contains(firstError))
        lines << msg::FirstError(firstError);
    lines << QString::fromLatin1(msg::kCheckLogFile);
    return lines;
}

}  // namespace kestrava::wizard
