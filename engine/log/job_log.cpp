/*
 * Passes log entries to an event and on to a file that is opened on demand. Both forms of Write
 * meet in the one that takes an entry, and the merged bulk-copy lines go the same way, so they
 * reach the event too. The methods share writer_: null means that no file is open, and resetting
 * it is how the current file is given up. The free functions at the end prepare times and texts
 * for a log line.
 */
#include "engine/log/job_log.h"

#include <QFile>
#include <QFileInfo>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/date_time_text.h"
#include "reader/reader_error.h"
#include "reader/textio/zub_file_writer.h"

namespace kestrava {

namespace {

QString DefaultClock() {
    return FormatLogTime(rtl::Now());
}

}  // namespace

TJobLog::TJobLog() : clock_(DefaultClock) {}

// Defined here because the header only declares TZubFileWriter, and unique_ptr needs the complete
// type to delete it.
TJobLog::~TJobLog() = default;

void TJobLog::SetLogFile(const QString& value) {
    if (writeLog_) {
        writer_.reset();
    }
    logFile_ = value;
}

void TJobLog::Write(const TLogMessage& entry) {
    if (onWriteToLog_) {
        onWriteToLog_(entry);
    }
    if (writeLog_ && !writer_ && !logFile_.isEmpty()) {
        OpenWriter();
    }
    if (writer_) {
        writer_->WriteToLog(entry.Status, clock_(), entry.MessageText);
        // Every line reaches the file at once, so the log of a job that is
        // killed or crashes says how far it came.
        writer_->Flush();
    }
}

void TJobLog::Write(const QString& status, const QString& message) {
    glm_.Status = status;
    glm_.MessageText = message.trimmed();
    Write(glm_);
}

void TJobLog::Open() {
    if (!writeLog_) {
        return;
    }
    // Released first, because make_unique builds the new writer before the assignment drops the
    // old one, and a file still held by a writer counts as in use.
    writer_.reset();
    OpenWriter();
}

void TJobLog::Close() {
    if (writeLog_) {
        writer_.reset();
    }
}

void TJobLog::OpenWriter() {
    try {
        // If the constructor throws, writer_ stays null, so the next entry tries to open the file
        // again.
        writer_ =
            std::make_unique<TZubFileWriter>(logFile_, TZubFileEncoding::ftUTF8,
                                             QFileInfo::exists(logFile_), TFileAccess::OwnerOnly);
    } catch (const ReaderError& e) {
        throw EngineError(msg::CannotOpenLog(logFile_, e.Message()));
    }
    writer_->SetDelimiter(QStringLiteral("\t"));
}

void TJobLog::MergeBulkCopyErrors(const QString& errorFile) {
    QFile file(errorFile);
    if (!file.exists()) {
        return;
    }
    if (writeLog_ && writer_ && file.open(QIODevice::ReadOnly)) {
        const QByteArray content = file.readAll();
        file.close();
        for (QByteArray line : content.split('\n')) {
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            // The \r is cut before this test, so blank lines and the empty piece after the last \n
            // both drop out: "a\r\n\r\nb\n" gives the entries a and b.
            if (!line.isEmpty()) {
                Write(msg::kError, rtl::AnsiToString(line));
            }
        }
    }
    file.remove();
}

QString TJobLog::BulkCopyErrorFile(const QString& logFile) {
    // The extension is what follows the last "." of the last path element.
    const qsizetype slash = logFile.lastIndexOf(u'/');
    const qsizetype dot = logFile.lastIndexOf(u'.');
    // In /var/log.d/job the dot is at 8 and the slash at 10, so the name is kept whole. With
    // neither, both are -1 and it is kept too.
    const QString base = dot > slash ? logFile.left(dot) : logFile;
    return base + QStringLiteral("LD.log");
}

QString FormatLogTime(rtl::TDateTime moment) {
    return rtl::DateAndTimeToStr(moment);
}

QString LogExcerpt(const QString& value) {
    if (value.size() <= kLogExcerptLength) {
        return LogValue(value);
    }
    // Cut before escaping, so no escape such as \x1b is split; the result can be longer than the
    // limit.
    return LogValue(value.left(kLogExcerptLength)) +
           QStringLiteral("... (%1 characters)").arg(value.size());
}

QString LogValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        } else if (u == u'\r') {
            out += QStringLiteral("\\r");
        } else if (u == u'\n') {
            out += QStringLiteral("\\n");
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else {
            // Only 0x7F and codes below 0x20 come here, so two hex digits are enough: 0x1B gives
            // \x1b.
            out += QStringLiteral("\\x%1").arg(static_cast<unsigned>(u), 2, 16, QChar(u'0'));
        }
    }
    return out;
}

}  // namespace kestrava
