// TDataReader: the engine's one object for reading a source of any kind. It
// holds a copy of the source connection, the source fields and the row being
// read; ReadData walks the source's files, tables or messages, has the kind's
// row reader (reader/sources/row_reader.h) fill the row, and hands every
// record on through the record step (ProcessRecord) with progress reports,
// record limits, position flags, statistics lines and the rejected-records
// file.
//
// An owner creates a reader once, sets Connection, SourceFields, the flags,
// the rejected-file settings and the events, and calls ReadData as often as
// it needs. A read that fails without an exception (no connection, no table
// list, no file) writes its log lines and leaves ErrorSeen() true, so the
// owner fails its job instead of reporting success.
//
// Threading: used from the owner's thread. The record step may also run on a
// listener's request thread while that thread holds ZubMutex(); the counters
// and flags it shares are atomics. AbortExecution may be set from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/events.h"
#include "core/find_file.h"
#include "core/odbc_field_desc.h"
#include "core/reader_connection.h"
#include "core/row_processor.h"
#include "core/rows.h"
#include "core/status_info.h"
#include "platform/net/request_scope.h"
#include "platform/rtl/date_time.h"
#include "platform/script/variant.h"
#include "reader/commit_outcome.h"
#include "reader/rejected_rows.h"
#include "reader/sources/row_reader.h"
#include "reader/table_lists/table_lister.h"
#include "reader/textio/zub_file_reader.h"
#include "reader/textio/zub_file_writer.h"

namespace kestrava {

// The wildcard rule of table masks and the table search: "*" any run, "?"
// one character, every other character itself, letter case included; the
// whole name must match.
bool MatchesTableMask(const QString& name, const QString& mask);

// A source field's name as names are matched: trimmed, upper case, without
// one pair of enclosing brackets.
QString SourceFieldKey(const QString& name);

// What BindSourceFields throws under StopAtFieldNames: the names the source
// gave its fields. Not a std::exception, so no handler of a failure takes it.
struct TSourceFieldsNamed {
    QStringList Names;
};

class TDataReader : public TTrO {
  public:
    static constexpr std::int32_t kInitialUpdateFrequency = 600;
    static constexpr int kParameterCount = 11;

    // Row readers come from `registry`; the table lister from the factory
    // registered with SetTableListerFactory, if any.
    explicit TDataReader(TRowReaderRegistry& registry = TRowReaderRegistry::Global());
    // Disconnects, closes the rejected-records file and destroys every row
    // reader that was switched on.
    ~TDataReader() override;

    // --- Connection and source fields -----------------------------------

    const TReaderConnection& Connection() const { return FConnection; }
    // The reader's own copy; the loops and row readers write SourceFile,
    // Table, RecordNo and the position flags into it while they read.
    TReaderConnection& Connection() { return FConnection; }
    // Copies `value`, passes its texts through OnReplaceVariables (or expands
    // the common-documents macro in the file and server texts when that is
    // not set), decodes the delimiter names and derives the splitting of
    // text lines (Splitting).
    void SetConnection(const TReaderConnection& value);

    // The source fields, shared with the owner that set them.
    TFieldMaps& SourceFields() { return *FSourceFields; }
    const std::shared_ptr<TFieldMaps>& SharedSourceFields() const { return FSourceFields; }
    // Shares `value` (not a copy): names made unique here are seen by the
    // owner. Sizes the row to the list; FieldDescs keeps its length.
    void SetSourceFields(std::shared_ptr<TFieldMaps> value);
    // The owner handed a list of source fields (a job's SourceFields), which
    // sources with fields of their own follow by name; false until then and
    // after an empty one.
    bool SourceFieldsListed() const { return FSourceFieldsListed; }
    // Called by a row reader once it has named the fields of what it opened
    // (a table's or a select's columns, a fixed layout), before its first
    // row: each listed source field takes the source field of its name
    // (SourceFieldKey), and the row handed on follows the list, with the
    // source fields renamed to the source's names. A list that names the
    // source's first fields in their order leaves the row as the source has
    // it. Throws ReaderError naming the field and the source's fields when
    // the source lacks one. Nothing without a list.
    void BindSourceFields();
    // A delimited file's or a sheet's header row: a Warning for each listed
    // source field whose name is the header cell at another position, as
    // such fields are still read by position.
    void CompareHeader(const QStringList& header);

    // The row: one value per source field.
    TTrValues& Row() { return FReadData; }
    const TTrValues& Row() const { return FReadData; }
    // One description per source field (number, name, type, length), as the
    // row reader finds them when it opens a table or file.
    TODBCFieldDescs FieldDescs;
    // Gives the row, the source fields and FieldDescs length n; remaining
    // elements keep their contents, new ones are empty.
    void SetFieldCount(std::int32_t n);
    void ResetArrays();
    // Defines field n (from 1) of a fixed layout; the arrays hold at least n
    // elements.
    void DefineField(std::int32_t n, const QString& name, const QString& typeText);

    // --- Reading ----------------------------------------------------------

    // Reads the whole source. False only when a file source finds no file or a
    // table mask matches no table. Exceptions of row readers and events reach
    // the caller; a kind whose row reader is not built throws ReaderError
    // naming the kind.
    bool ReadData();
    // The proposed number of source fields for the current kind.
    std::int32_t EstimateNumberOfDelimiters();
    // A failure was met that did not raise (connect, table list, no file, no
    // matching table, a source file that would not open); cleared at the start
    // of every read. Owners fail their job when it is set.
    bool ErrorSeen() const { return FErrorSeen.load(); }
    // The tables (sheets) the metadata module lists for the connection, with
    // views; empty when there is no lister or it fails.
    QStringList ListSourceTables();

    // --- Record step (called by row readers) --------------------------------

    // Counts the row in Row(), reports progress when due, sets the position
    // flags, hands the row to onSetData and the outputs, and writes it to the
    // rejected-records file when the consumer rejected it.
    void ProcessRecord();
    // Counting and the periodic progress report alone.
    void updateProgress();
    // Computes the progress texts (records per second, records, rejected,
    // elapsed and estimated time left) and fires onProgress; row readers call
    // it once more when they end a table.
    void ProgressReport();
    // Fires onProgress with StatusInfo alone, as ProgressReport does (a set
    // abort flag stays set). Precondition: onProgress is set.
    void FireProgress();
    // While set, a periodic report that falls due in the record step is left
    // pending instead of fired: the listener whose request threads run the
    // step reports from its own thread (TakeDeferredProgress).
    void SetProgressDeferred(bool deferred) { FProgressDeferred = deferred; }
    // True once when a report was left pending since the last call.
    bool TakeDeferredProgress() { return FProgressPending.exchange(false); }
    // StatusInfo.Position from the text source's line reader, in 1/10000.
    void UpdateFilePosition();
    // Before each table or file: current record number, update counter and
    // rejected-file counter to 0, StatusInfo.Position to 0, MaxIsRecordCount
    // false.
    void ResetCounters();
    void SetFirstRecord();
    void SetFirstRecordInFile();
    void SetLastRecord();
    void SetMiddleRecord();
    // The consumer rejects the current row (call from onSetData).
    void SetRejectRecord() { FRecordRejected = true; }
    // The consumer rejected the row of the last record step.
    bool RecordRejected() const { return FRecordRejected; }
    // The consumer did not take the current row (its job was stopped): it is
    // neither loaded nor rejected, and a listener must not answer it as
    // kept (call from onSetData).
    void SetRecordDropped() { FRecordDropped = true; }
    bool RecordDropped() const { return FRecordDropped; }
    // The consumer rejects `n` rows it took earlier; they are counted here and
    // written to the rejected-records file with WriteRejectedLines.
    void AddRejectedRecords(std::int64_t n) {
        FRejectedRecords.fetch_add(n, std::memory_order_relaxed);
    }
    // "Read first N records/lines/messages".
    void LogRecordLimit(std::int64_t n);
    // "Data Source has: N Record(s)".
    void LogRecordCount(std::int64_t n);
    // "Cannot open source file <SourceFile> Or file name is empty  " + text.
    void LogSourceOpenError(const QString& text);
    // The Error line `text` for a failure a row reader caught and went on
    // from; the read then counts as failed (ErrorSeen).
    void LogCaughtError(const QString& text);

    // --- Progress of the current file or table (set by row readers) ---------

    // StatusInfo.Source: the file, server or address being read.
    void SetStatusSource(const QString& source) { FStatusInfo.Source = source; }
    // StatusInfo.Position, within the range StatusInfo.Max gives.
    void SetPosition(std::int64_t position) { FStatusInfo.Position = position; }
    // StatusInfo.Max as the range of Position and no record count: 10000
    // for the share of a file read, a number of records not known to be
    // exact, 0 unknown.
    void SetProgressMax(std::int64_t max) {
        FStatusInfo.Max = max;
        MaxIsRecordCount = false;
    }
    // StatusInfo.Max as the record count of the current table, counted
    // before its rows: the record at it is the last one (until
    // ResetCounters).
    void SetRecordCount(std::int64_t count) {
        FStatusInfo.Max = count;
        MaxIsRecordCount = true;
    }
    // The file, table or source being read is the last one of the read.
    void SetLastFile(bool last) { FLastFile = last; }

    // --- Text lines (the text, application and spreadsheet sources) ----------

    // How a text line is cut into fields: the delimiter and the quote with
    // their lengths, and the quote followed by the delimiter. SetConnection
    // derives them from the connection; a source may set its own for the
    // file it reads.
    struct TTextSplitting {
        QString Delimiter;
        std::int32_t DelimiterL = 0;
        QString Quote;
        std::int32_t QuoteL = 0;
        QString LFQuoteDelimiter;
        std::int32_t LQuoteDelimiter = 0;
    };
    const TTextSplitting& Splitting() const { return FSplitting; }
    // `quote` is taken as given (trimmed by the caller).
    void SetSplitting(const QString& delimiter, const QString& quote);
    // The text source's line reader while it reads a file, else null;
    // UpdateFilePosition reads its position.
    TzubFileReader* ImportFile() const { return FImportFile.get(); }
    void SetImportFile(std::unique_ptr<TzubFileReader> file) { FImportFile = std::move(file); }

    // --- Statements of the database sources ----------------------------------

    // The count statement of the current table ("select count(*) as rec_count
    // from " + the table) or of the select statement (wrapped as the derived
    // table "a"); writes the source line. The table is named as the kind's
    // row reader names it (TRowReader::TableInStatement).
    void GetCountStatement(QString& Statement);
    // "select * from " + the table, or SelectStatement unchanged; sets
    // StatusInfo.Source (the server, folder or file, ":" and the table or the
    // select statement) and, when CountNumberOfRecords is false, writes the
    // source line, so each table or statement gets one.
    void GetSelectStatement(QString& Statement);
    // Information "Source Table: " + Table, or "Source Select Statement: " +
    // SelectStatement.
    void LogSourceStatement();
    // The reader's log routine; every line of the reader and its row readers
    // goes through it.
    void WriteToLog(const QString& status, const QString& text);

    // Record counters are 64-bit: a text file may hold more than 2^31 lines.
    std::int64_t CurRecNo() const { return FCurRecNo.load(std::memory_order_relaxed); }
    void SetCurRecNo(std::int64_t n) { FCurRecNo.store(n, std::memory_order_relaxed); }
    std::int64_t Records() const { return FRecords.load(std::memory_order_relaxed); }
    std::int64_t RejectedRecords() const {
        return FRejectedRecords.load(std::memory_order_relaxed);
    }
    std::int32_t UpdateFrequency() const {
        return FUpdateFrequency.load(std::memory_order_relaxed);
    }
    // Records between progress reports, until the report adapts it again.
    void SetUpdateFrequency(std::int32_t n) {
        FUpdateFrequency.store(n, std::memory_order_relaxed);
    }
    const TStatusInfo& StatusInfo() const { return FStatusInfo; }
    // The figures the read starts from (the import driver copies its own
    // record in).
    void SetStatusInfo(const TStatusInfo& status) { FStatusInfo = status; }
    bool Cancel() const { return AbortExecution.load(); }

    // --- Rejected-records file ----------------------------------------------

    const QString& RejectedFile() const { return FRejectedFile; }
    // Closes the file if open, removes one quote at each end and expands the
    // common-documents macro.
    void SetRejectedFile(const QString& value);
    // Throws ReaderError("Cannot access(Create) file of rejected records" +
    // path + " " + cause) and sets AbortExecution when the file cannot be
    // opened.
    void OpenRejectedFile();
    void WriteRejectedRecord();
    // Writes the line WriteRejectedRecord would write for the current row
    // (without the line break) into `text` from position `at` (at most its
    // size), growing `text` when it lacks room, and returns where the line
    // ends; what follows there is not part of it.
    qsizetype PutRejectedLine(QString& text, qsizetype at) const;
    // Appends the current row's source fields to `rows`, so that its line
    // is made later, only if the row is rejected.
    void HoldRejectedRow(TRejectedRows& rows) const;
    // The line PutRejectedLine writes, for row `row` of `rows` as
    // HoldRejectedRow held it.
    QString RejectedLineOf(const TRejectedRows& rows, std::size_t row) const;
    // Writes lines of rows the consumer rejected after it took them (see
    // AddRejectedRecords, which counts them) and closes the file, so they also
    // reach it once the read has ended. Nothing without WriteRejected.
    void WriteRejectedLines(std::span<const QString> lines);
    void CloseRejectedFile();

    // --- Row readers (the per-kind switches) --------------------------------

    // The row reader of `kind`, created on first use and kept for later
    // reads. Throws ReaderError naming the kind when none is registered; a row
    // reader whose creation throws is not kept.
    TRowReader& RowReaderOf(TDataSourceType kind);
    bool IsPrepared(TRowReaderId id) const;
    // Disconnects and destroys the row reader when it exists.
    void SwitchOff(TRowReaderId id);
    // Closes the connections of every row reader that exists.
    void DisconnectAll();

    // --- Parameter slots of the system variables ------------------------------

    void SetParameter(int index, const QString& text);
    const QString& Parameter(int index) const { return FParameters[index]; }

    // The value callback for an interpreter program (script::GetValue):
    // serves WRITETOLOG with two arguments (status and text) and
    // GETSYSTEMVARIABLE with one (a system value's name, compared exactly;
    // unknown names give empty text). The identifier is compared in upper
    // case. False leaves every other name to the interpreter.
    bool InterpreterGetValue(const QString& identifier, std::span<const script::Variant> args,
                             script::Variant& value);

    // Time source of the read (local time); rtl::Now unless replaced.
    void SetClock(std::function<rtl::TDateTime()> clock) { FClock = std::move(clock); }
    rtl::TDateTime Now() const { return FClock(); }

    void UpdateMapObject() override;

    // --- The owner's settings (read by the row readers) ----------------------

    // A lookup or export: the end of a read logs no rejected, inserted,
    // updated, deleted or filtered counts.
    bool IsLookup = false;
    bool WriteReaderName = false;
    // An import job: its driver writes the inserted, updated, deleted and
    // filtered counts once the target has committed or rolled back, so the
    // end of a read leaves them out.
    bool JobWritesCounts = false;
    bool CountNumberOfRecords = false;
    bool KeepConnectionOpen = false;
    bool KeepFieldNames = false;
    // False for an owner that shows a source as it is (the editor's
    // preview): BindSourceFields leaves the row and the source fields the
    // source's own, as without a list.
    bool BindListedFields = true;
    // For a check that wants the source's field names only: BindSourceFields
    // throws them (TSourceFieldsNamed), before the first row is fetched.
    bool StopAtFieldNames = false;
    bool ReadFiles = false;  // copy of Connection().ReadFileContent
    // A preview: a source whose reading takes its data away (a message
    // queue) names its fields and reads nothing, so that the job still gets
    // every message.
    bool Previewing = false;
    bool WriteRejected = false;
    // Seconds a web request of the read may move less than a byte a second
    // before it ends with an error (a peer that stalls). The connect
    // time-out is the connection's TimeOut, else 30 seconds.
    std::int32_t LowSpeedTimeOut = 60;
    // The most bytes of a text file's line or quoted value, and of an XML
    // element's text, that a read holds unless the connection sets its own
    // (ValueSizeLimit); a longer one fails the read with an error naming its
    // line, before it costs memory several times its size.
    std::int64_t MaxValueSize = std::int64_t(64) << 20;
    // The bound in force: the connection's MaxValueSize (MiB) when it sets
    // one, else MaxValueSize.
    std::int64_t ValueSizeLimit() const {
        return FConnection.MaxValueSize > 0 ? std::int64_t(FConnection.MaxValueSize) << 20
                                            : MaxValueSize;
    }
    QString ApplicationSourceData;

    TSetDataEvent onSetData;
    TSetDataEvent onNoData;  // a file, table or source gave no record
    TProgresEvent onProgress;
    TOnChangeProperties onSourceChanged;  // before each file or table
    TOnChangeProperties onRowsEnd;        // after the last row, before the closing figures
    TOnReplaceVariables OnReplaceVariables;
    // Set by the job driver when its target can commit at any row: makes
    // every row handed on so far durable, or tells that they were rolled
    // back instead, and names the rows the target refused at it. The
    // listener sources answer a message only after it, and call it with the
    // lock under which they run the record step held.
    std::function<TCommitOutcome()> onCommitRows;

  private:
    void PrepareRun();
    // The loops; false for the early return when no file is found.
    bool FileLoop(TRowReader& rowReader, bool& result);
    bool FileSystemLoop(TRowReader& rowReader);
    void ReadTables(TRowReader& rowReader, bool& result);
    bool FindSourceFiles(QStringList& files);
    void LogSearchPath();
    // Reads one file, table or source and fires onNoData when it gave no
    // record.
    void ReadUnit(TRowReader& rowReader);
    void FireNoData();
    // The current table as the kind's row reader names it in a statement.
    QString TableInStatement() const;
    void FireSourceChanged();
    void RunEnd();
    void NoteError() { FErrorSeen = true; }
    // The limits of every web request made on the read's thread: its
    // time-outs, and a stop test that also gives onProgress a turn a few
    // times a second, so a host can stop a read whose request waits.
    net::TRequestLimits WebRequestLimits();

    TRowReaderRegistry& FRegistry;
    // The search for source files.
    TFindFile FFindBuffer;
    std::vector<std::pair<TRowReaderId, std::unique_ptr<TRowReader>>> FRowReaders;
    std::unique_ptr<TTableLister> FimpDM;

    // The row handed on when BindSourceFields reordered it.
    const TTrValues& BoundRow();

    TReaderConnection FConnection;
    std::shared_ptr<TFieldMaps> FSourceFields;
    TTrValues FReadData;
    // The owner's list as it was set, and per listed field the position of
    // its source field in FReadData; empty while the row goes on as read.
    TFieldMaps FListedFields;
    std::vector<std::size_t> FBinding;
    TTrValues FBoundRow;
    QStringList FParameters;

    std::atomic<std::int64_t> FCurRecNo{0};
    std::atomic<std::int64_t> FBRecNo{0};
    std::atomic<std::int64_t> FBRejectedRecNo{0};
    std::atomic<std::int64_t> FRecords{0};
    std::atomic<std::int64_t> FRejectedRecords{0};
    std::atomic<std::int32_t> FUpdateFrequency{kInitialUpdateFrequency};
    std::atomic<bool> FRecordRejected{false};
    std::atomic<bool> FRecordDropped{false};
    // SetLastRecord ran for the current record.
    std::atomic<bool> FLastMarked{false};
    std::atomic<bool> FErrorSeen{false};
    bool FSourceFieldsListed = false;
    std::atomic<bool> FProgressDeferred{false};
    std::atomic<bool> FProgressPending{false};
    std::chrono::steady_clock::time_point FLastRequestProgress;
    // The addresses whose password in clear the read has warned about.
    QStringList FClearPasswordsTold;
    rtl::TDateTime FTimeStart = 0;
    std::function<rtl::TDateTime()> FClock;

    QString FRejectedFile;
    std::unique_ptr<TZubFileWriter> FTextRejectedFile;

    TStatusInfo FStatusInfo;
    // StatusInfo's Max is the record count of the current table (set by row
    // readers that count first, cleared by ResetCounters): the record at Max
    // is then the last one.
    bool MaxIsRecordCount = false;
    // The file or table being read is the last one of the read.
    std::atomic<bool> FLastFile{false};
    TTextSplitting FSplitting;
    std::unique_ptr<TzubFileReader> FImportFile;
};

}  // namespace kestrava
