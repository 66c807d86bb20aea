// The wizard's export run without widgets: TExportWriter writes the rows of a
// read into a delimited text file, RunExport drives the wizard's data reader
// over the source (one file, or one file per chosen table) into it, and the
// run's small helpers (default log and rejected file names, the export
// status lines) live here too, so the wizard's timer only wires them up.
//
// Export files: a byte-order mark and text encoding by the source's file
// encoding (ftAuto: UTF-8 without a mark; ftUTF8, ftUTF16LSB, ftUTF16MSB with
// theirs; any other value: the ANSI code page, with one Warning line
// counting the characters it could not hold). A header line of the field
// names, then one line per row, every value between the quote text with the
// quote doubled inside, joined by the delimiter; CR LF after every line.
//
// Threading: one thread (the wizard's), like the data reader it serves.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "core/events.h"
#include "core/kinds.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "core/status_info.h"

namespace kestrava {
class TDataReader;
class TZubFileWriter;
}  // namespace kestrava

namespace kestrava::wizard {

struct TExportFormat {
    // The export delimiter box's text; "TAB" stands for a tab.
    QString Delimiter;
    // The text qualifier; may be empty (then nothing is doubled).
    QString Quote;
    TZubFileEncoding Encoding = TZubFileEncoding::ftAuto;
    // False for sources whose first row is no header (Google spreadsheets).
    bool Header = true;
};

class TExportWriter {
  public:
    // `log` gets every line the writer logs; it must be set.
    explicit TExportWriter(TWriteToLog log);
    ~TExportWriter();

    TExportWriter(const TExportWriter&) = delete;
    TExportWriter& operator=(const TExportWriter&) = delete;

    const TWriteToLog& Log() const { return log_; }
    // Takes effect at the next opening.
    void SetFormat(const TExportFormat& format) { format_ = format; }
    const TExportFormat& Format() const { return format_; }

    // The current export file. Precondition: the file is closed.
    const QString& ExportFile() const { return file_; }
    void SetExportFile(const QString& fileName);

    // Starts a run: every file is replaced when the run first opens it, and
    // appended to when the run opens it again.
    void BeginRun();

    bool IsOpen() const { return writer_ != nullptr; }
    // A file could not be opened or written since BeginRun.
    bool Failed() const { return failed_; }

    // Opens the export file; an error (also an empty file name) is logged,
    // the writer stays closed and Failed() turns true.
    bool OpenExportFile();
    // Writes out and closes the file when it is open; a failing write is
    // logged and fails the run.
    void CloseExportFile();
    // When the file is closed: opens it and writes the header line (not
    // without fields, not when the format has none). Does nothing after a
    // failure.
    void WriteExportHeader(const TTrValues& fields);
    // WriteExportHeader with the row, then the row line. Does nothing after a
    // failure.
    void WriteExportRow(const TTrValues& row);
    // The reader moves to its next file or table: the next row opens the file
    // again and writes a header line before itself.
    void ExportSourceChanged() { CloseExportFile(); }
    // Closes the file and logs its totals: the Warning line of the characters
    // the code page could not hold (when there were any), "Export file: " and
    // "Records:" with `records`.
    void LogExportTotals(std::int64_t records);

  private:
    void WriteToLog(const char* status, const QString& text);
    void Fail(const QString& text);
    void WriteValues(const TTrValues& values, bool names);

    TWriteToLog log_;
    TExportFormat format_;
    QString file_;
    std::unique_ptr<TZubFileWriter> writer_;
    QSet<QString> opened_;
    qint64 replaced_ = 0;
    bool failed_ = false;
};

// What the wizard's export run reads and where it writes.
struct TExportRunSettings {
    // The source dialog's connection.
    TReaderConnection Source;
    // The chosen tables, when the source reads tables (entries as the
    // source's table list gives them).
    QStringList Tables;
    QString ExportFile;
    QString ExportDirectory;
    QString Delimiter;
    QString Quote;
};

enum class TExportResult {
    kCompleted,
    kStopped,  // the progress handler asked to stop
    kFailed,   // a file could not be written, or a read failed
};

// The export file of `table` in `directory`: the table name without double
// quotes, path separators and characters not allowed in file names made
// "_", and ".txt"; so the file always lies in `directory`. Empty when
// `directory` is empty.
QString ExportFileOfTable(const QString& directory, const QString& table);

// The export run: logs "Exporting Data", hooks the reader's events to
// `writer` (set-data, no-data, source-changed), `progress` and the writer's
// log, and reads: a Google spreadsheet into the export file without a
// header; a source that reads tables, one file per chosen table (the
// connection's Table and Tables set to the entry); any other source into the
// export file. After each read the file is closed and its totals logged. A
// file that cannot be opened stops the read and the run; a stop asked for by
// `progress` ends the run after the current read; a read that fails (the
// reader's error flag or result, or an exception, logged as an Error line)
// lets the others run and fails the run.
TExportResult RunExport(TDataReader& reader, TExportWriter& writer,
                        const TExportRunSettings& settings, TProgresEvent progress);

// The status lines of an export's progress report.
QStringList ExportProgressLines(const TStatusInfo& status, const QString& exportFile);

// The run's file names: an empty log file name with `createLog` becomes the
// common documents folder + "/Kornu/TollamX.log", an empty rejected file name
// with `writeRejected` that folder + "/Kornu/Rejected Records.tab".
struct TRunFileNames {
    bool CreateLog = true;
    QString LogFile;
    bool WriteRejected = false;
    QString RejectedFile;
};
void SetDefaultFileNames(TRunFileNames& names);

}  // namespace kestrava::wizard
