// TJobLog: the log of an import job. Every entry goes to the log event and,
// while writing is on and a file is named, as one line "status TAB date-time
// TAB message" (UTF-8, CR LF) to the log file. The file is opened by the
// first entry and appended to; it is never truncated. Every line is written
// through to the file as it is logged.
//
// The log also merges the error file that a bulk-copy client wrote next to
// it (the log name without its extension + "LD.log").
//
// Threading: one owner thread; the entries of a job are written in the thread
// that runs the job.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/events.h"
#include "core/log_message.h"
#include "engine/log/log_value.h"
#include "platform/rtl/date_time.h"

namespace kestrava {

class TZubFileWriter;

class TJobLog {
  public:
    // The text of the moment a line is written; replaceable for tests.
    using TClock = std::function<QString()>;

    TJobLog();
    ~TJobLog();

    TJobLog(const TJobLog&) = delete;
    TJobLog& operator=(const TJobLog&) = delete;

    const QString& LogFile() const { return logFile_; }
    // Closes an open file first (when writing is on); the next entry opens
    // the new one.
    void SetLogFile(const QString& value);
    bool WriteLog() const { return writeLog_; }
    void SetWriteLog(bool value) { writeLog_ = value; }
    void SetOnWriteToLog(TWriteToLog value) { onWriteToLog_ = std::move(value); }
    void SetClock(TClock clock) { clock_ = std::move(clock); }

    // Passes the entry to the event, then writes its line. Throws EngineError
    // "Cannot access(Create) log file ..." when the file cannot be opened;
    // the event has fired by then.
    void Write(const TLogMessage& entry);
    // An entry with `status` and the trimmed `message`; the other members of
    // the entry keep what the previous such entry left in them.
    void Write(const QString& status, const QString& message);

    // When writing is on: closes an open file and opens it again (appending).
    void Open();
    // When writing is on and the file is open: writes the buffer out and
    // closes it. A later entry opens it again.
    void Close();
    bool IsOpen() const { return writer_ != nullptr; }

    // When `errorFile` exists: writes each of its lines (ANSI text) as an
    // "Error" entry if writing is on and the log is open, then deletes the
    // file in any case. A missing file is skipped.
    void MergeBulkCopyErrors(const QString& errorFile);

    // The bulk-copy error file of a log file: the name without its extension
    // + "LD.log", in the same folder ("LD.log" for an empty name).
    static QString BulkCopyErrorFile(const QString& logFile);

  private:
    void OpenWriter();

    QString logFile_;
    bool writeLog_ = false;
    TWriteToLog onWriteToLog_;
    TClock clock_;
    std::unique_ptr<TZubFileWriter> writer_;
    TLogMessage glm_;
};

// A moment in the system's short date and long time form, as log lines and
// the job's start time show it.
QString FormatLogTime(rtl::TDateTime moment);

}  // namespace kestrava
