/*
 * Cuts a raw log line into its fields by position and maps a status text to a picture index;
 * neither function keeps state.
 */
#include "widgets/progress/log_line.h"

#include "engine/engine_messages.h"
#include "widgets/tools/image_lists.h"

namespace kestrava::shell {

TLogLine SplitLogLine(int no, const QString& line) {
    TLogLine out;
    out.No = no;
    const qsizetype first = line.indexOf(u'\t');
    if (first < 0) {
        out.Message = line;
        return out;
    }
    out.Status = line.left(first);
    const qsizetype second = line.indexOf(u'\t', first + 1);
    if (second < 0) {
        out.DateTime = line.mid(first + 1);
        return out;
    }
    // For "Warning\td\tm", first is 7 and second is 9, so the length is 9 - 7 - 1 = 1 and the date
    // is "d".
    out.DateTime = line.mid(first + 1, second - first - 1);
    out.Message = line.mid(second + 1);
    return out;
}

int LogStatusImage(const QString& status) {
    if (status == kestrava::msg::kWarning)
        return kLogImageWarning;
    if (status == kestrava::msg::kError)
        return kLogImageError;
    return kLogImageOK;
}

}  // namespace kestrava::shell
