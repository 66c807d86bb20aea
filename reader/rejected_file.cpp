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
    line.resize(PutRejectedLine(line, 0));
    FTextRejectedFile->WriteLine(line);
    const std::int64_t sinceOpen = FBRejectedRecNo.load(std::memory_order_relaxed) + 1;
    FBRejectedRecNo.store(sinceOpen, std::memory_order_relaxed);
    if (sinceOpen == UpdateFrequency()) {
        FBRejectedRecNo.store(0, std::memory_order_relaxed);
        CloseRejectedFile();
    }
}

qsizetype TDataReader::PutRejectedLine(QString& text, qsizetype at) const {
    const QString& quote = FConnection.RQuote;
    const QString& delimiter = FConnection.RDelimiter;
    const QString* const name = FConnection.RIncludeReaderName ? &FConnection.Description : nullptr;
    if (quote.size() > 1) {
        QString line;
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
        text.resize(at);
        text += line;
        return text.size();
    }
    // A loader target takes this line for every row it holds, so it is
    // written in one pass into room for the worst case (every character a
    // doubled quote); `text` grows only when that room is missing.
    const qsizetype perChar = quote.isEmpty() ? 1 : 2;
    const qsizetype values = qsizetype(FReadData.size()) + (name ? 1 : 0);
    qsizetype room = values * (delimiter.size() + 2 * quote.size());
    if (name) {
        room += perChar * name->size();
    }
    for (const auto& field : FReadData) {
        room += perChar * field.StrValue.size();
    }
    if (text.size() < at + room) {
        text.resize(std::max(at + room, 2 * text.size()));
    }
    QChar* const begin = text.data();
    QChar* p = begin + at;
    const QChar q = quote.isEmpty() ? QChar() : quote.front();
    const auto put = [&p](const QString& value) {
        CopyChars(p, value.constData(), value.size());
        p += value.size();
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
    return p - begin;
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
