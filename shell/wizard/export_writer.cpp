/*
 * Turns the rows of a data reader into delimited text files and drives a whole export run.
 * RunExport hooks the reader's events to a TExportWriter, so a row arrives in WriteExportRow,
 * which opens the file on demand, writes the header line and then the row itself. The writer
 * remembers the files opened since BeginRun, and that set decides whether an opening replaces or
 * appends. A failure sets failed_, which blocks further openings until the next BeginRun and makes
 * the row handlers ask the reader to abort.
 */
#include "shell/wizard/export_writer.h"

#include <QFile>
#include <QFileInfo>

#include "core/tools/paths.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "reader/textio/zub_file_writer.h"
#include "shell/wizard/wizard_messages.h"

namespace kestrava::wizard {

namespace {

using E = TZubFileEncoding;

// The writer's encoding: ftAuto is UTF-8 (without a mark); every encoding
// but the Unicode ones writes the ANSI code page.
E WriterEncoding(E e) {
    switch (e) {
        case E::ftAuto:
        case E::ftUTF8:
            return E::ftUTF8;
        case E::ftUTF16LSB:
        case E::ftUTF16MSB:
            return e;
        default:
            return E::ftAsci;
    }
}

// Takes the format's own encoding, not the result of WriterEncoding: ftAuto and ftUTF8 both write
// UTF-8, and just the unmapped value tells whether a mark is due.
QByteArray ByteOrderMark(E e) {
    switch (e) {
        case E::ftUTF8:
            return QByteArray("\xEF\xBB\xBF");
        case E::ftUTF16LSB:
            return QByteArray("\xFF\xFE");
        case E::ftUTF16MSB:
            return QByteArray("\xFE\xFF");
        default:
            return {};
    }
}

// The comparison is exact: "TAB" becomes a tab, while any other text, also one of several
// characters, is the delimiter as it stands.
QString Delimiter(const QString& box) {
    return box == u"TAB" ? QStringLiteral("\t") : box;
}

// Removes the reader's events again when the run ends, so the reader never
// calls into a writer that is gone.
class HookedReader {
  public:
    explicit HookedReader(TDataReader& reader) : reader_(reader) {}
    // Runs on every way out of RunExport, exceptions included. Only the events are taken back; the
    // flags and the connection set on the reader stay.
    ~HookedReader() {
        reader_.onSetData = nullptr;
        reader_.onNoData = nullptr;
        reader_.onSourceChanged = nullptr;
        reader_.onProgress = nullptr;
        reader_.SetonWriteToLog(nullptr);
    }
    HookedReader(const HookedReader&) = delete;
    HookedReader& operator=(const HookedReader&) = delete;

  private:
    TDataReader& reader_;
};

}  // namespace

TExportWriter::TExportWriter(TWriteToLog log) : log_(std::move(log)) {}

TExportWriter::~TExportWriter() = default;

void TExportWriter::SetExportFile(const QString& fileName) {
    file_ = fileName;
}

void TExportWriter::BeginRun() {
    // Closing comes before the resets, because it can still add to replaced_ and set failed_; the
    // other way round the last run's leftovers would count in the new one.
    CloseExportFile();
    opened_.clear();
    replaced_ = 0;
    failed_ = false;
}

bool TExportWriter::OpenExportFile() {
    // Without this a file that cannot be opened would be tried again, and logged again, for each
    // further row.
    if (failed_) {
        return false;
    }
    CloseExportFile();
    if (file_.isEmpty()) {
        Fail(QString::fromLatin1(messages::kNoExportFile));
        return false;
    }
    // Goes by the file name since BeginRun: a table that is reopened after a source change is
    // appended to.
    const bool first = !opened_.contains(file_);
    try {
        const QFileInfo info(file_);
        // exists() follows links and is false for a link whose target is gone, so isSymLink() is
        // asked as well.
        if (first && (info.exists() || info.isSymLink())) {
            // Replaced, never written through: a link or a file linked
            // elsewhere keeps its other names' contents.
            QFile old(file_);
            if (!old.remove()) {
                throw rtl::Exception(old.errorString());
            }
        }
        const E encoding = WriterEncoding(format_.Encoding);
        writer_ = std::make_unique<TZubFileWriter>(file_, encoding, !first);
        writer_->SetNewLine(QStringLiteral("\r\n"));
        // A reopened file already starts with its mark; a second one would land in the middle of
        // the text.
        if (first) {
            writer_->WriteBytes(ByteOrderMark(format_.Encoding));
        }
        opened_.insert(file_);
        return true;
    } catch (const rtl::Exception& e) {
        // The writer may exist already when writing the mark throws. Dropping it keeps IsOpen()
        // false after a failed opening.
        writer_.reset();
        Fail(messages::CannotOpenExportFile(file_, e.message()));
        return false;
    }
}

void TExportWriter::CloseExportFile() {
    if (!writer_) {
        return;
    }
    // Read before the reset, which destroys the counter's owner, and added up because one read may
    // open its file several times.
    replaced_ += writer_->ReplacedCharacters();
    try {
        // Flushed here and not left to the reset, so that a failing last write is logged and fails
        // the run.
        writer_->Flush();
    } catch (const rtl::Exception& e) {
        Fail(e.message());
    }
    writer_.reset();
}

void TExportWriter::WriteExportHeader(const TTrValues& fields) {
    // An open file has had its header decision made, so there is at most one header line per
    // opening. The opening is tested last because OpenExportFile would close and reopen a file in
    // use.
    if (writer_ || failed_ || !OpenExportFile()) {
        return;
    }
    if (format_.Header && !fields.empty()) {
        WriteValues(fields, true);
    }
}

void TExportWriter::WriteExportRow(const TTrValues& row) {
    // The row doubles as the field list: its FieldName entries give the header when this call
    // opens the file.
    WriteExportHeader(row);
    // Tested again because the opening or the header line may just have failed and left no writer.
    if (writer_) {
        WriteValues(row, false);
    }
}

void TExportWriter::LogExportTotals(std::int64_t records) {
    // Must come first: closing adds the open file's replaced characters to the count logged below.
    CloseExportFile();
    if (replaced_ > 0) {
        WriteToLog(messages::kWarning,
                   messages::CharactersNotHeld(file_, replaced_, rtl::AnsiCodePage()));
    }
    // Starts the next table's count at zero, so its warning does not include this file's
    // characters.
    replaced_ = 0;
    WriteToLog(messages::kInformation, QLatin1String(messages::kExportFile) + file_);
    WriteToLog(messages::kInformation,
               QLatin1String(messages::kRecords) + QString::number(records));
}

void TExportWriter::WriteToLog(const char* status, const QString& text) {
    TLogMessage m;
    m.Status = QString::fromLatin1(status);
    m.MessageText = text;
    log_(m);
}

void TExportWriter::Fail(const QString& text) {
    failed_ = true;
    WriteToLog(messages::kError, text);
}

void TExportWriter::WriteValues(const TTrValues& values, bool names) {
    const QString delimiter = Delimiter(format_.Delimiter);
    const QString& quote = format_.Quote;
    QString line;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            line += delimiter;
        }
        QString value = names ? values[i].FieldName : values[i].StrValue;
        if (!quote.isEmpty()) {
            // With the quote " the value a"b becomes a""b and goes out as "a""b"; a reader takes
            // the pair for one quote.
            value.replace(quote, quote + quote);
        }
        line += quote + value + quote;
    }
    try {
        writer_->WriteLine(line);
    } catch (const rtl::Exception& e) {
        // Dropped directly, not through CloseExportFile, which would flush the failed file again
        // and could log a second error.
        writer_.reset();
        Fail(e.message());
    }
}

QString ExportFileOfTable(const QString& directory, const QString& table) {
    QString name = table;
    // Quotes go first and leave no trace, so "main"."orders" gives main.orders and not
    // _main_._orders_.
    name.remove(u'"');
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?<>|").contains(c)) {
            c = u'_';
        }
    }
    QString folder = UnquoteFileName(directory);
    if (folder.isEmpty()) {
        // The empty name travels on to OpenExportFile, which logs that no export file is set and
        // fails the run.
        return {};
    }
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder + name + QStringLiteral(".txt");
}

TExportResult RunExport(TDataReader& reader, TExportWriter& writer,
                        const TExportRunSettings& settings, TProgresEvent progress) {
    // Declared before any event is set, so the events are removed even when something below
    // throws.
    const HookedReader hooked(reader);
    reader.CountNumberOfRecords = true;
    reader.WriteReaderName = false;
    reader.IsLookup = true;
    // The header names the columns as the source does, not the reader's
    // bracketed upper-case field names.
    reader.KeepFieldNames = true;
    reader.SetonWriteToLog(writer.Log());
    reader.onSetData = [&reader, &writer](const TTrValues& row) {
        writer.WriteExportRow(row);
        if (writer.Failed()) {
            // The handler returns nothing, so this flag is how a failed write ends the read.
            reader.AbortExecution = true;
        }
    };
    // Called for a source without rows: its file is still created and holds the header line alone.
    reader.onNoData = [&reader, &writer](const TTrValues& fields) {
        writer.WriteExportHeader(fields);
        if (writer.Failed()) {
            reader.AbortExecution = true;
        }
    };
    reader.onSourceChanged = [&writer] { writer.ExportSourceChanged(); };
    reader.onProgress = std::move(progress);

    writer.BeginRun();
    TLogMessage start;
    start.Status = QString::fromLatin1(messages::kInformation);
    start.MessageText = QString::fromLatin1(messages::kExportingData);
    writer.Log()(start);

    const TReaderConnection& source = settings.Source;
    const bool google = source.ConnectionType == TDataSourceType::dsGoogleSpreadsheet;
    writer.SetFormat({settings.Delimiter, settings.Quote, source.FileEncoding, !google});

    bool readFailed = false;
    // One read into `file`; false ends the run.
    auto read = [&](const TReaderConnection& connection, const QString& file) {
        writer.CloseExportFile();
        writer.SetExportFile(file);
        reader.SetConnection(connection);
        reader.ResetArrays();
        if (google) {
            reader.SetFieldCount(reader.EstimateNumberOfDelimiters());
        }
        bool ok = false;
        try {
            ok = reader.ReadData();
        } catch (const std::exception& e) {
            // A table that cannot be read fails the run; the next is read.
            writer.LogExportTotals(reader.Records());
            TLogMessage error;
            error.Status = QString::fromLatin1(messages::kError);
            error.MessageText = QString::fromStdString(e.what());
            writer.Log()(error);
            readFailed = true;
            return true;
        }
        // Must precede the check below: it closes the file, and a failing flush there turns
        // Failed() true.
        writer.LogExportTotals(reader.Records());
        // Returns before readFailed is touched, so a read cut short by a stop is not counted as a
        // failed one.
        if (writer.Failed() || reader.AbortExecution) {
            return false;
        }
        readFailed = readFailed || !ok || reader.ErrorSeen();
        return true;
    };

    const QString exportFile = UnquoteFileName(settings.ExportFile);
    // Without chosen tables even a table source falls through to the single export file.
    if (!google && source.IsTable && !settings.Tables.isEmpty()) {
        for (const QString& table : settings.Tables) {
            TReaderConnection connection = source;
            connection.Table = table;
            connection.Tables = table;
            if (!read(connection, ExportFileOfTable(settings.ExportDirectory, table))) {
                break;
            }
        }
    } else {
        read(source, exportFile);
    }
    writer.CloseExportFile();
    // Tested before AbortExecution, because a writer failure sets that flag too and would
    // otherwise be reported as a stop.
    if (writer.Failed() || readFailed) {
        return TExportResult::kFailed;
    }
    if (reader.AbortExecution) {
        return TExportResult::kStopped;
    }
    return TExportResult::kCompleted;
}

QStringList ExportProgressLines(const TStatusInfo& status, const QString& exportFile) {
    using namespace messages;
    return {QString::fromLatin1(kExportingData),
            QLatin1String(kStatusSource) + status.Source,
            QLatin1String(kStatusStarted) + status.Started,
            QLatin1String(kStatusTime) + status.Time,
            QLatin1String(kStatusRecSec) + status.RecSec,
            QLatin1String(kStatusRecords) + status.Records,
            QLatin1String(kStatusTargetFile) + exportFile};
}

void SetDefaultFileNames(TRunFileNames& names) {
    if (names.CreateLog && names.LogFile.isEmpty()) {
        names.LogFile = CommonDocumentsDir() + QLatin1String(messages::kDefaultLogFile);
    }
    if (names.WriteRejected && names.RejectedFile.isEmpty()) {
        names.RejectedFile = CommonDocumentsDir() + QLatin1String(messages::kDefaultRejectedFile);
    }
}

}  // namespace kestrava::wizard
