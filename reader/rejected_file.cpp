// The rejected-records file: opened on the first rejected row, closed after
// every update interval of rejected rows and at the end of a read.
#include <algorithm>

#include "core/tools/paths.h"
#include "core/tools/text_buffer.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace msg = ReaderMessages;

namespace {

// Doubling the quote inside a value lets a rejected line be loaded again.
void AppendQuoted(QString& line, const QString& value, const QString& quote) {
    if (quote.isEmpty()) {
        line += value;
        return;
    }
    line += quote;
    if (value.contains(quote)) {
        QString inner = value;
        inner.replace(quote, quote + quote);
        line += inner;
    } else {
        line += value;
    }
    line += quote;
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
    QString line;
    RejectedLine(line);
    FTextRejectedFile->WriteLine(line);
    const std::int32_t sinceOpen = FBRejectedRecNo.load(std::memory_order_relaxed) + 1;
    FBRejectedRecNo.store(sinceOpen, std::memory_order_relaxed);
    if (sinceOpen == UpdateFrequency()) {
        FBRejectedRecNo.store(0, std::memory_order_relaxed);
        CloseRejectedFile();
    }
}

void TDataReader::RejectedLine(QString& line) const {
    const QString& quote = FConnection.RQuote;
    const QString& delimiter = FConnection.RDelimiter;
    const QString* const name = FConnection.RIncludeReaderName ? &FConnection.Description : nullptr;
    if (quote.size() > 1) {
        line.resize(0);
        if (name) {
            AppendQuoted(line, *name, quote);
            line += delimiter;
        }
        for (size_t i = 0; i < FReadData.size(); ++i) {
            if (i > 0) {
                line += delimiter;
            }
            AppendQuoted(line, FReadData[i].StrValue, quote);
        }
        return;
    }
    // A loader target takes this line for every row it holds, so it is
    // measured first and written in one pass into the reused buffer.
    const QChar q = quote.isEmpty() ? QChar() : quote.front();
    const qsizetype values = qsizetype(FReadData.size()) + (name ? 1 : 0);
    qsizetype size = values > 0 ? (values - 1) * delimiter.size() + values * 2 * quote.size() : 0;
    const auto measure = [&](const QString& v) {
        size += v.size() + (quote.isEmpty() ? 0 : std::count(v.cbegin(), v.cend(), q));
    };
    if (name) {
        measure(*name);
    }
    for (const auto& field : FReadData) {
        measure(field.StrValue);
    }
    line.resize(size);
    QChar* p = line.data();
    const auto put = [&p](const QString& text) {
        CopyChars(p, text.constData(), text.size());
        p += text.size();
    };
    const auto putQuoted = [&](const QString& value) {
        if (quote.isEmpty()) {
            put(value);
            return;
        }
        *p++ = q;
        if (std::find(value.cbegin(), value.cend(), q) != value.cend()) {
            for (const QChar c : value) {
                *p++ = c;
                if (c == q) {
                    *p++ = q;
                }
            }
        } else {
            put(value);
        }
        *p++ = q;
    };
    if (name) {
        putQuoted(*name);
        put(delimiter);
    }
    for (size_t i = 0; i < FReadData.size(); ++i) {
        if (i > 0) {
            put(delimiter);
        }
        putQuoted(FReadData[i].StrValue);
    }
}

void TDataReader::WriteRejectedLines(std::span<const QString> lines) {
    if (!WriteRejected || lines.empty()) {
        return;
    }
    if (!FTextRejectedFile) {
        OpenRejectedFile();
    }
    for (const QString& line : lines) {
        FTextRejectedFile->WriteLine(line);
    }
    FBRejectedRecNo.store(0, std::memory_order_relaxed);
    CloseRejectedFile();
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
