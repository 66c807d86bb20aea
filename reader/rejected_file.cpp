// The rejected-records file: opened on the first rejected row, closed after
// every update interval of rejected rows and at the end of a read.
#include "core/tools/paths.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace msg = ReaderMessages;

namespace {

// Doubling the quote inside a value lets a rejected line be loaded again.
QString Quoted(const QString& value, const QString& quote) {
    if (quote.isEmpty()) {
        return value;
    }
    QString inner = value;
    inner.replace(quote, quote + quote);
    return quote + inner + quote;
}

}  // namespace

void TDataReader::SetRejectedFile(const QString& value) {
    if (FTextRejectedFile) {
        std::unique_ptr<TZubFileWriter> writer = std::move(FTextRejectedFile);
        writer->Flush();
    }
    FRejectedFile = UnquoteFileName(value);
}

void TDataReader::OpenRejectedFile() {
    if (!WriteRejected) {
        return;
    }
    FTextRejectedFile.reset();
    if (FRejectedFile.isEmpty()) {
        FRejectedFile = kestrava::DefaultRejectedFile();
    }
    try {
        auto writer =
            std::make_unique<TZubFileWriter>(FRejectedFile, TZubFileEncoding::ftUTF8, true);
        writer->SetQuote(FConnection.RQuote);
        writer->SetDelimiter(FConnection.RDelimiter);
        FTextRejectedFile = std::move(writer);
    } catch (const std::exception& e) {
        AbortExecution = true;
        throw ReaderError(msg::RejectedOpenError(FRejectedFile, QString::fromStdString(e.what())));
    }
}

void TDataReader::WriteRejectedRecord() {
    FRejectedRecords.store(RejectedRecords() + 1, std::memory_order_relaxed);
    if (!WriteRejected) {
        return;
    }
    if (!FTextRejectedFile) {
        OpenRejectedFile();
    }
    const QString& quote = FConnection.RQuote;
    const QString& delimiter = FConnection.RDelimiter;
    QString line;
    if (FConnection.RIncludeReaderName) {
        line += Quoted(FConnection.Description, quote) + delimiter;
    }
    for (size_t i = 0; i < FReadData.size(); ++i) {
        if (i > 0) {
            line += delimiter;
        }
        line += Quoted(FReadData[i].StrValue, quote);
    }
    FTextRejectedFile->WriteLine(line);
    const std::int32_t sinceOpen = FBRejectedRecNo.load(std::memory_order_relaxed) + 1;
    FBRejectedRecNo.store(sinceOpen, std::memory_order_relaxed);
    if (sinceOpen == UpdateFrequency()) {
        FBRejectedRecNo.store(0, std::memory_order_relaxed);
        CloseRejectedFile();
    }
}

void TDataReader::CloseRejectedFile() {
    if (!WriteRejected) {
        return;
    }
    if (FTextRejectedFile) {
        // Flushed here so that a failing write reaches the caller.
        std::unique_ptr<TZubFileWriter> writer = std::move(FTextRejectedFile);
        writer->Flush();
    }
}

}  // namespace kestrava
