// A line of a job's log file, "status TAB date-time TAB message", as the log
// viewers show it, and the picture of its status in dmTools->ilLog. The
// progress window, the mapping editor's log page and the wizard's log page
// all read lines this way.
//
// Threading: any thread (plain functions of their arguments).
#pragma once

#include <QString>

namespace kestrava::shell {

struct TLogLine {
    int No = 0;
    QString Status;
    QString DateTime;
    QString Message;
};

// Splits at the first two TABs; the message keeps any further ones. A line
// without a TAB is all message (a continued message of the line before).
TLogLine SplitLogLine(int no, const QString& line);

// The index in dmTools->ilLog: "Warning" and "Error" have their own, any
// other status that of "Information".
int LogStatusImage(const QString& status);

}  // namespace kestrava::shell
